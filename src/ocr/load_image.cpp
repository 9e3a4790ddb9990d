// Loading the recognise call's image.
#include "ocr/load_image.hpp"

#include "image/decode/load_image.hpp"

namespace vorx {

// The loader is chosen by kind, and the other field is ignored. A DecodeError keeps only its
// message text, as an ImageError.
Result<Image, OcrError> load_image(const ImageSource& source) {
    Result<Image, DecodeError> image =
        source.kind == ImageSource::Kind::Path ? load_image_file(source.path) : decode_image_bytes(source.bytes);
    if (!image) return Err(OcrError::image(image.take_error().message));
    return std::move(image).value();
}

} // namespace vorx
