// Orientation classifier: preprocessing, softmax and class choice; rotation by class.
#include "pipeline/orientation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "image/ops.hpp"
#include "pipeline/stopwatch.hpp"

namespace vorx {

namespace {

// True when the row already holds class probabilities: every value in [0, 1], summing to 1
// within float rounding. Classifier networks usually end in a softmax layer.
bool is_distribution(std::span<const float> scores) {
    float sum = 0.0f;
    for (float v : scores) {
        if (!(v >= 0.0f && v <= 1.0f)) return false;
        sum += v;
    }
    return std::fabs(sum - 1.0f) <= 1e-3f;
}

// Softmax in 32-bit floats: the largest value skipping NaN, exponentials summed in order.
std::vector<float> softmax(std::span<const float> scores) {
    float largest = -std::numeric_limits<float>::infinity();
    for (float v : scores) {
        if (v > largest) largest = v;  // NaN never replaces
    }
    float sum = -0.0f;
    for (float v : scores) sum += std::exp(v - largest);
    std::vector<float> p;
    p.reserve(scores.size());
    for (float v : scores) p.push_back(std::exp(v - largest) / sum);
    return p;
}

} // namespace

Result<OrientationResult, OcrError> choose_orientation(std::span<const float> scores) {
    const size_t n = scores.size();
    if (n == 0) return Err(OcrError::output("No class found"));

    // A softmax over probabilities would squash them (two classes could never score above
    // 0.73), so only raw scores are converted.
    const std::vector<float> probabilities =
        is_distribution(scores) ? std::vector<float>(scores.begin(), scores.end()) : softmax(scores);

    size_t best = 0;
    float best_p = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const float p = probabilities[i];
        if (std::isnan(p)) return Err(OcrError::output("classifier output holds a NaN probability"));
        if (i == 0 || p >= best_p) {
            best = i;
            best_p = p;
        }
    }

    OrientationResult result;
    result.score = best_p;
    if (n == 2) {
        result.class_id = best == 1 ? 2 : 0;
    } else {
        result.class_id = best < 4 ? static_cast<uint8_t>(best) : 0;
    }
    return result;
}

Result<OrientationResult, OcrError> classify(OrientationClassifier& classifier, const Image& image) {
    const Stopwatch clock;
    if (!classifier.runner) return Err(OcrError::preprocess("orientation classifier has no model"));
    const int32_t width = classifier.config.input_width;
    const int32_t height = classifier.config.input_height;
    // The resized image and the float input tensor (12 bytes per pixel) must both fit the budget.
    const uint64_t bytes_per_pixel = std::max<uint64_t>(3 * sizeof(float), pixel_bytes(image.format));
    if (width <= 0 || height <= 0 || !fits_image_budget(uint64_t(width), uint64_t(height), bytes_per_pixel)) {
        return Err(OcrError::preprocess("orientation classifier input size " + std::to_string(width) + "x" +
                                        std::to_string(height) + " is out of range"));
    }
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);

    Image resized = resize_triangle(image, w, h);
    if (resized.format != PixelFormat::Rgb8) resized = to_rgb8(resized);
    const size_t plane = static_cast<size_t>(w) * h;
    std::vector<float> input(3 * plane);
    const uint8_t* px = resized.data.data();
    for (size_t i = 0; i < plane; ++i, px += 3) {
        input[i] = static_cast<float>(px[0]) / 255.0f;
        input[plane + i] = static_cast<float>(px[1]) / 255.0f;
        input[2 * plane + i] = static_cast<float>(px[2]) / 255.0f;
    }
    auto tensor = NdArray::from_shape_vec({1, 3, h, w}, std::move(input));
    if (!tensor) return Err(OcrError::preprocess(tensor.error().to_string()));

    VORX_TRY_ASSIGN(const NdArray output, classifier.runner->run(std::move(*tensor)));
    if (output.ndim() != 2) {
        return Err(OcrError::output("Invalid output shape: " +
                                    ShapeError{ShapeError::Kind::IncompatibleShape}.debug_string()));
    }
    if (output.dim(0) == 0) return Err(OcrError::output("classifier output has no row"));

    VORX_TRY_ASSIGN(OrientationResult result, choose_orientation(output.data().subspan(0, output.dim(1))));
    result.seconds = clock.seconds();
    return result;
}

Image rotate_by_orientation(const Image& image, uint8_t class_id) {
    switch (class_id) {
    case 1: return rotate90_ccw(image);
    case 2: return rotate180(image);
    default: return rotate90_cw(image);
    }
}

} // namespace vorx
