// Small images for the image tests: any pixel format filled from a list of sample values.
#pragma once

#include <cstring>
#include <vector>

#include "image/image.hpp"

namespace vorx::testing {

// An image of `format` whose samples, in row-major order, are `samples` converted to the
// format's sample type.
template <class S>
Image image_of(PixelFormat format, uint32_t width, uint32_t height, const std::vector<S>& samples) {
    Image image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.data.resize(samples.size() * sizeof(S));
    std::memcpy(image.data.data(), samples.data(), image.data.size());
    return image;
}

// Sample `index` of an image as S.
template <class S> S sample_at(const Image& image, size_t index) {
    S v;
    std::memcpy(&v, image.data.data() + index * sizeof(S), sizeof(S));
    return v;
}

} // namespace vorx::testing
