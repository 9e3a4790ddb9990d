// Resizing to an exact size with a separable triangle filter: one weight table per axis, a
// vertical pass over whole rows into a float row, then a horizontal pass into the result row.
// Large images are resized in chunks of rows on the thread team.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "common/parallel.hpp"
#include "image/image.hpp"
#include "image/ops.hpp"
#include "image/samples.hpp"

namespace vorx {
namespace {

using image_detail::dispatch_format;
using image_detail::load_sample;

// For each output index: the first source index of its window and its normalised weights.
struct AxisWeights {
    std::vector<uint32_t> first;   // per output index
    std::vector<size_t> offset;    // per output index, into `weights`; one extra entry at the end
    std::vector<float> weights;
    size_t count(size_t i) const { return offset[i + 1] - offset[i]; }
    const float* at(size_t i) const { return weights.data() + offset[i]; }
};

float triangle(float x) {
    const float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

// The antialiased triangle filter in single precision: when shrinking, the kernel widens by the
// ratio, so every source pixel contributes; output i samples around (i + 0.5) x ratio - 0.5.
AxisWeights axis_weights(uint32_t in, uint32_t out) {
    AxisWeights table;
    table.first.resize(out);
    table.offset.resize(static_cast<size_t>(out) + 1);
    const float ratio = static_cast<float>(in) / static_cast<float>(out);
    const float scale = std::max(ratio, 1.0f);
    const float support = 1.0f * scale;
    const auto last = static_cast<int64_t>(in);
    table.weights.reserve(static_cast<size_t>(out) * (static_cast<size_t>(2.0f * support) + 2));
    for (uint32_t i = 0; i < out; ++i) {
        const float centre = (static_cast<float>(i) + 0.5f) * ratio;
        const int64_t left = std::clamp(static_cast<int64_t>(std::floor(centre - support)), int64_t{0}, last - 1);
        const int64_t right = std::clamp(static_cast<int64_t>(std::ceil(centre + support)), left + 1, last);
        const float sample = centre - 0.5f;
        const size_t begin = table.weights.size();
        float sum = 0.0f;
        for (int64_t j = left; j < right; ++j) {
            const float w = triangle((static_cast<float>(j) - sample) / scale);
            table.weights.push_back(w);
            sum += w;
        }
        for (size_t k = begin; k < table.weights.size(); ++k) table.weights[k] /= sum;
        table.first[i] = static_cast<uint32_t>(left);
        table.offset[i] = begin;
    }
    table.offset[out] = table.weights.size();
    return table;
}

// Clamps to the sample type's range and rounds to nearest (half away from zero); float samples
// keep their fraction and their range is 0 to 1. NaN gives 0 for integer samples.
template <class S> S store_value(float v) {
    if constexpr (std::is_same_v<S, float>) {
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    } else {
        constexpr float top = static_cast<float>(std::numeric_limits<S>::max());
        if (!(v > 0.0f)) return 0;
        if (v >= top) return std::numeric_limits<S>::max();
        const auto whole = static_cast<uint32_t>(v);
        return static_cast<S>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
    }
}

// Output rows [first_row, end_row); `column_sums` holds one source row of floats.
template <class S, uint32_t C>
void resize_rows(const Image& src, Image& dst, const AxisWeights& rows, const AxisWeights& cols, size_t first_row,
                 size_t end_row, float* column_sums) {
    const size_t src_row_samples = static_cast<size_t>(src.width) * C;
    const size_t dst_row_samples = static_cast<size_t>(dst.width) * C;
    const uint8_t* src_base = src.data.data();
    uint8_t* dst_base = dst.data.data();
    for (size_t y = first_row; y < end_row; ++y) {
        // Vertical pass: the weighted sum of the window's source rows, whole rows at a time.
        std::fill(column_sums, column_sums + src_row_samples, 0.0f);
        const float* wy = rows.at(y);
        for (size_t k = 0; k < rows.count(y); ++k) {
            const float w = wy[k];
            const size_t row_start = (static_cast<size_t>(rows.first[y]) + k) * src_row_samples;
            for (size_t s = 0; s < src_row_samples; ++s)
                column_sums[s] += w * static_cast<float>(load_sample<S>(src_base, row_start + s));
        }
        // Horizontal pass over the float row into the result row.
        uint8_t* out_row = dst_base + y * dst_row_samples * sizeof(S);
        for (uint32_t x = 0; x < dst.width; ++x) {
            float acc[C] = {};
            const float* wx = cols.at(x);
            const float* in = column_sums + static_cast<size_t>(cols.first[x]) * C;
            for (size_t k = 0; k < cols.count(x); ++k, in += C)
                for (uint32_t c = 0; c < C; ++c) acc[c] += wx[k] * in[c];
            for (uint32_t c = 0; c < C; ++c) {
                const S v = store_value<S>(acc[c]);
                std::memcpy(out_row + (static_cast<size_t>(x) * C + c) * sizeof(S), &v, sizeof(S));
            }
        }
    }
}

// Below this many bytes of output a resize runs on the calling thread alone.
constexpr size_t kParallelBytes = size_t{1} << 17;

} // namespace

Image resize_triangle(const Image& image, uint32_t width, uint32_t height) {
    if (image.width == width && image.height == height) return image;
    Image out;
    out.width = width;
    out.height = height;
    out.format = image.format;
    out.data.assign(out.row_bytes() * height, 0);
    if (image.empty() || out.empty()) return out;
    const AxisWeights rows = axis_weights(image.height, height);
    const AxisWeights cols = axis_weights(image.width, width);
    // Rows are independent: chunks of them run on the thread team, each with its own float row.
    const size_t src_row_samples = static_cast<size_t>(image.width) * channel_count(image.format);
    const size_t chunks =
        out.data.size() < kParallelBytes ? 1 : std::min<size_t>(height, static_cast<size_t>(parallel_threads()));
    std::vector<float> column_sums(chunks * src_row_samples);
    dispatch_format(image.format, [&]<class S, uint32_t C>() {
        parallel_for(chunks, [&](size_t chunk) {
            const RowRange range = chunk_rows(height, chunks, chunk);
            resize_rows<S, C>(image, out, rows, cols, range.begin, range.end,
                              column_sums.data() + chunk * src_row_samples);
        });
    });
    return out;
}

} // namespace vorx
