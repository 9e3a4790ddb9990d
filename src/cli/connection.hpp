// One daemon connection: check the peer, read the two-line request, recognise the image, write
// the reply.
#pragma once

#include <sys/types.h>

#include <functional>

#include "cli/io_error.hpp"
#include "cli/request_io.hpp"
#include "common/result.hpp"
#include "ocr/error.hpp"
#include "ocr/records.hpp"

namespace vorx::cli {

// Recognises one image with the daemon's engine and the one-shot options.
using Recognizer = std::function<Result<OcrResponse, OcrError>(const ImageSource&)>;

// Serves the connection `fd`. A peer that is not user `owner` is refused at once, without a
// reply. A request cut short gets no reply; a recognise error is answered with "ERROR: " and its
// display text; rows with format_reply of the request's word. The error of a refused peer, a
// failed read or a failed reply write is returned (the daemon logs it and goes on).
Result<void, IoError> handle_connection(int fd, const Recognizer& recognize, const DaemonLimits& limits,
                                        uid_t owner);

} // namespace vorx::cli
