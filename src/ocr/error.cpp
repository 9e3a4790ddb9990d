// Display and debug texts of OcrError.
#include "ocr/error.hpp"

#include "common/debug_quote.hpp"

namespace vorx {

// Gives the variant name that prefixes debug_string. The return after the switch covers a kind_
// outside the enumerators.
std::string_view OcrError::kind_name() const {
    switch (kind_) {
    case Kind::Mnn: return "Mnn";
    case Kind::ImageError: return "ImageError";
    case Kind::InvalidInputShape: return "InvalidInputShape";
    case Kind::Preprocess: return "Preprocess";
    case Kind::ShapeError: return "ShapeError";
    case Kind::OutputError: return "OutputError";
    }
    return "OutputError";
}

// Returns a reference, so the fallback is a function-local static that outlives the call. Only the
// ImageError, Preprocess and OutputError payloads hold a string.
const std::string& OcrError::message() const {
    static const std::string empty;
    const auto* text = std::get_if<std::string>(&payload_);
    return text ? *text : empty;
}

std::string OcrError::to_string() const {
    switch (kind_) {
    // mnn() and shape_error() are dereferenced unchecked. The Mnn and ShapeError kinds are built
    // only by the constructors that store that payload.
    case Kind::Mnn: return "MNN error: " + mnn()->to_string();
    case Kind::ImageError: return "Image processing error: " + message();
    case Kind::InvalidInputShape: return "Invalid input shape";
    case Kind::Preprocess: return "Preprocess error: " + message();
    case Kind::ShapeError: return "Shape error: " + shape_error()->to_string();
    case Kind::OutputError: return "Output error: " + message();
    }
    return {};
}

// Text payloads go through debug_quote. Wrapped errors put their own debug text inside the
// parentheses.
std::string OcrError::debug_string() const {
    std::string out(kind_name());
    switch (kind_) {
    case Kind::InvalidInputShape: return out;
    case Kind::Mnn: return out + "(" + mnn()->debug_string() + ")";
    case Kind::ShapeError: return out + "(" + shape_error()->debug_string() + ")";
    case Kind::ImageError:
    case Kind::Preprocess:
    case Kind::OutputError: return out + "(" + debug_quote(message()) + ")";
    }
    return out;
}

} // namespace vorx
