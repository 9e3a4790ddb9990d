// Max and average pooling over NHWC tensors.
#include "ops/pool_kernel.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/parallel.hpp"

namespace vorx::rt {
namespace {

// Describes one output position's window along one axis.
struct Window {
    int32_t begin, end;  // in-range input positions
    int32_t padded;      // extent of the window within the padded input
};

// For example, in=5, kernel=3, stride=2, pad_begin=pad_end=1 and i=0 give start -1 and stop 2, so
// begin 0, end 2, padded 3. With pad_end=0 and i=2, start 3 and stop 6 give begin 3, end 5, padded
// 2, because the window is clipped to the padded input.
Window window(const PoolAxis& a, int32_t i) {
    const int64_t start = int64_t{i} * a.stride - a.pad_begin;
    const int64_t stop = start + a.kernel;
    const int64_t padded_begin = std::max<int64_t>(start, -a.pad_begin);
    const int64_t padded_end = std::min<int64_t>(stop, int64_t{a.in} + a.pad_end);
    return {static_cast<int32_t>(std::clamp<int64_t>(start, 0, a.in)),
            static_cast<int32_t>(std::clamp<int64_t>(stop, 0, a.in)),
            static_cast<int32_t>(std::max<int64_t>(padded_end - padded_begin, 0))};
}

} // namespace

void run_pool(const PoolGeometry& g, const float* src, float* dst) {
    const int64_t c = g.channels;
    // There is one task per (image, output row). The second argument counts element visits across
    // the whole pool.
    const int64_t rows = int64_t{g.batch} * g.y.out;
    parallel_for(rows, rows * g.x.out * c * g.y.kernel * g.x.kernel, [&](int64_t r) {
        const int64_t n = r / g.y.out;
        const Window wy = window(g.y, static_cast<int32_t>(r % g.y.out));
        // Each task has its own accumulator, which is reused for every output column of its row.
        std::vector<float> acc(static_cast<size_t>(c));
        for (int32_t ox = 0; ox < g.x.out; ++ox) {
            const Window wx = window(g.x, ox);
            float* out = dst + (r * g.x.out + ox) * c;
            // Max starts from the lowest float, so any element replaces it. A window with no
            // in-range elements leaves that value for max, or 0 for average.
            std::fill(acc.begin(), acc.end(), g.average ? 0.0f : std::numeric_limits<float>::lowest());
            for (int32_t iy = wy.begin; iy < wy.end; ++iy) {
                // Index into NHWC storage: image n, input row iy, then ix times the channel count.
                const float* row = src + ((n * g.y.in + iy) * g.x.in) * c;
                for (int32_t ix = wx.begin; ix < wx.end; ++ix) {
                    const float* px = row + int64_t{ix} * c;
                    if (g.average) {
                        for (int64_t k = 0; k < c; ++k) acc[k] += px[k];
                    } else {
                        for (int64_t k = 0; k < c; ++k) acc[k] = std::max(acc[k], px[k]);
                    }
                }
            }
            if (g.average) {
                // With count_padding, padded cells count as zeros. In the i=0 example above, the
                // in-range sum is divided by 3 rather than 2.
                const int64_t count = g.count_padding ? int64_t{wy.padded} * wx.padded
                                                      : int64_t{wy.end - wy.begin} * (wx.end - wx.begin);
                // An empty window gives 0 instead of dividing by zero.
                const float scale = count > 0 ? 1.0f / static_cast<float>(count) : 0.0f;
                for (int64_t k = 0; k < c; ++k) out[k] = acc[k] * scale;
            } else {
                std::copy(acc.begin(), acc.end(), out);
            }
        }
    });
}

namespace {
constexpr int64_t kSpan = 4096;  // pixels per task of a global pool
constexpr int64_t kBlock = 64;   // channels per task
} // namespace

// Ceiling of plane / kSpan, never below 1: a plane of 10000 gives 3 spans, and an empty plane
// gives 1.
int64_t global_pool_spans(int64_t plane) { return std::max<int64_t>(1, (plane + kSpan - 1) / kSpan); }

void run_global_pool(bool average, int32_t batch, int64_t plane, int32_t channels, const float* src, float* dst,
                     double* partials) {
    const int64_t spans = global_pool_spans(plane);
    const int64_t blocks = (channels + kBlock - 1) / kBlock;
    // Partial sums (or maxima) of every span and block of channels, one task each.
    parallel_for(int64_t{batch} * spans * blocks, int64_t{batch} * plane * channels, [&](int64_t task) {
        const int64_t n = task / (spans * blocks);
        const int64_t span = task / blocks % spans;
        const int64_t c0 = task % blocks * kBlock;
        const int64_t width = std::min<int64_t>(kBlock, channels - c0);
        const int64_t p0 = span * kSpan, p1 = std::min(plane, p0 + kSpan);
        const float* base = src + n * plane * channels + c0;
        // partials is laid out as [batch][spans][channels]; each task fills its own width-wide
        // slice, so no two tasks write the same value.
        double* out = partials + (n * spans + span) * channels + c0;
        if (average) {
            // width never exceeds kBlock, so the fixed-size array on the stack is enough.
            double sum[kBlock] = {};
            for (int64_t p = p0; p < p1; ++p) {
                const float* px = base + p * channels;
                for (int64_t k = 0; k < width; ++k) sum[k] += px[k];
            }
            std::copy(sum, sum + width, out);
        } else {
            float best[kBlock];
            // An empty span (plane 0) writes the lowest float for max, or 0 for average.
            std::fill(best, best + width, std::numeric_limits<float>::lowest());
            for (int64_t p = p0; p < p1; ++p) {
                const float* px = base + p * channels;
                for (int64_t k = 0; k < width; ++k) best[k] = std::max(best[k], px[k]);
            }
            std::copy(best, best + width, out);
        }
    });
    // The spans combined in order.
    const float scale = plane > 0 ? 1.0f / static_cast<float>(plane) : 0.0f;
    // Partials are combined on the calling thread in span order, so the sum's order is set by the
    // span count alone, not by how tasks were scheduled.
    for (int64_t n = 0; n < batch; ++n) {
        for (int64_t c = 0; c < channels; ++c) {
            const double* part = partials + n * spans * channels + c;
            double v = part[0];
            for (int64_t s = 1; s < spans; ++s) v = average ? v + part[s * channels] : std::max(v, part[s * channels]);
            // The double total is narrowed to float before it is scaled.
            dst[n * channels + c] = average ? static_cast<float>(v) * scale : static_cast<float>(v);
        }
    }
}

} // namespace vorx::rt
