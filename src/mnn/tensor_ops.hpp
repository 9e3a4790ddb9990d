// The tensor operations of the model runtime over the flat MNN functions: null pointers, zero
// flags and error codes become MnnError values with fixed messages, names become NUL-terminated
// texts, and dimension lists are copied out of the flat functions' short-lived storage.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "mnn/mnn_c.h"
#include "mnn/mnn_error.hpp"

namespace vorx {

struct HostTensorDeleter {
    void operator()(MNN_Tensor* tensor) const { MNN_Tensor_destroy(tensor); }
};
// A host tensor made by create_host_tensor, destroyed when it goes out of scope.
using HostTensor = std::unique_ptr<MNN_Tensor, HostTensorDeleter>;

// Runs the session; a non-zero MNN code gives SessionRun "Error code: {code}".
Result<void, MnnError> run_session(const MNN_Interpreter* interpreter, MNN_Session* session);

// A new 32-bit float NCHW host tensor of `dims`. MNN failing to make it (it could not allocate
// the memory) is a fatal stop: "Failed to create host tensor".
HostTensor create_host_tensor(std::span<const int32_t> dims);

// Copies the host tensor's data into the session tensor, or gives TensorCopy.
Result<void, MnnError> copy_from_host_tensor(MNN_Tensor* tensor, const MNN_Tensor* host);
// Copies the session tensor's data into the host tensor, or gives TensorCopy.
Result<void, MnnError> copy_to_host_tensor(const MNN_Tensor* tensor, MNN_Tensor* host);

// The tensor's dimensions, empty when it has none.
std::vector<int32_t> tensor_shape(const MNN_Tensor* tensor);

// "nul byte found in provided data at position: {offset}" when `text` holds a NUL byte (the
// offset of the first one): such a text cannot be passed on as a C string.
std::optional<std::string> nul_byte_error(std::string_view text);

// The session's input (output) of that name, or TensorAccess: "Invalid name: ..." for a name
// holding a NUL byte, "Tensor '{}' not found" ("Output tensor '{}' not found") when the session
// has none of that name.
Result<MNN_Tensor*, MnnError> get_session_input(MNN_Interpreter* interpreter, const MNN_Session* session,
                                                std::string_view name);
Result<MNN_Tensor*, MnnError> get_session_output(MNN_Interpreter* interpreter, const MNN_Session* session,
                                                 std::string_view name);

// The tensor's host memory as 32-bit floats, as many as the product of its dimensions. Empty
// when the tensor has no host memory or no dimensions, and when a dimension is zero or negative
// or the product overflows (a malformed model): the view never reaches past the buffer.
// Valid while the tensor lives.
std::span<const float> tensor_host_data(const MNN_Tensor* tensor);
// The same view, writable: for filling a host tensor the caller owns.
std::span<float> tensor_host_buffer(MNN_Tensor* tensor);

} // namespace vorx
