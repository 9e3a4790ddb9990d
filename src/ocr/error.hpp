// OcrError: the library's one error type, with a display text for users and a debug text
// (variant name and payload) for the command line's "Error: " line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/nd_array.hpp"
#include "mnn/mnn_error.hpp"

namespace vorx {

class OcrError {
public:
    enum class Kind : uint8_t { Mnn, ImageError, InvalidInputShape, Preprocess, ShapeError, OutputError };

    // An MnnError or a ShapeError converts unchanged into the Mnn or ShapeError variant.
    OcrError(MnnError error) : OcrError(Kind::Mnn, std::move(error)) {}
    OcrError(ShapeError error) : OcrError(Kind::ShapeError, error) {}

    static OcrError image(std::string message) { return OcrError(Kind::ImageError, std::move(message)); }
    static OcrError preprocess(std::string message) { return OcrError(Kind::Preprocess, std::move(message)); }
    static OcrError output(std::string message) { return OcrError(Kind::OutputError, std::move(message)); }
    static OcrError invalid_input_shape() { return OcrError(Kind::InvalidInputShape, std::monostate{}); }

    Kind kind() const { return kind_; }
    std::string_view kind_name() const;
    // The message of ImageError, Preprocess and OutputError; empty for the other variants.
    const std::string& message() const;
    // The wrapped errors, the source of Mnn and ShapeError; null for the other variants.
    const MnnError* mnn() const { return std::get_if<MnnError>(&payload_); }
    const ShapeError* shape_error() const { return std::get_if<ShapeError>(&payload_); }

    // "MNN error: {}", "Image processing error: {}", "Invalid input shape", "Preprocess error: {}",
    // "Shape error: {}", "Output error: {}".
    std::string to_string() const;
    // InvalidInputShape alone; otherwise Kind(payload debug text), e.g. Preprocess("...").
    std::string debug_string() const;

    bool operator==(const OcrError&) const = default;

private:
    using Payload = std::variant<std::monostate, MnnError, ShapeError, std::string>;
    // The payload is built in place: moving a whole variant in trips GCC's uninitialised-use
    // analysis under the sanitizers.
    template <class P>
    OcrError(Kind kind, P payload) : kind_(kind), payload_(std::in_place_type<P>, std::move(payload)) {}

    Kind kind_;
    Payload payload_;
};

} // namespace vorx
