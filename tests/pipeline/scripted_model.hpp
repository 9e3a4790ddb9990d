// Test doubles for the model seam: a model that answers each run through a scripted function
// and keeps every input it was given, and small image and array helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/nd_array.hpp"
#include "engine/model.hpp"
#include "image/image.hpp"

namespace vorx::test {

class ScriptedModel : public Model {
public:
    using Script = std::function<Result<NdArray, OcrError>(const NdArray& input)>;
    explicit ScriptedModel(Script script) : script_(std::move(script)) {}

    Result<NdArray, OcrError> run(NdArray input) override {
        inputs.push_back(std::move(input));
        return script_(inputs.back());
    }

    std::vector<NdArray> inputs;

private:
    Script script_;
};

// An array of the given shape and row-major values (which must match).
inline NdArray make_array(std::vector<size_t> shape, std::vector<float> values) {
    return std::move(NdArray::from_shape_vec(std::move(shape), std::move(values))).value();
}

// A width x height 8-bit RGB image of one colour.
inline Image solid_rgb(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    Image image{width, height, PixelFormat::Rgb8, {}};
    image.data.reserve(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        image.data.push_back(r);
        image.data.push_back(g);
        image.data.push_back(b);
    }
    return image;
}

} // namespace vorx::test
