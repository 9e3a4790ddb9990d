// Depth-to-space move of the kernel taps of a non-overlapping transposed convolution.
#include "tap_scatter.hpp"

#include <algorithm>

#include "post_ops.hpp"

namespace vorx::rt::kernels {

void scatter_taps(const float* taps, int64_t n, int64_t h, int64_t w, int32_t kh, int32_t kw,
                  int64_t channels, std::span<const PostOp> post_ops, float* dst) {
    const int64_t ow = w * kw;
    const int64_t oh = h * kh;
    // The kw taps of one input pixel are adjacent in the output row too: one stretch of `run`
    // values per input pixel, kh * kw * channels apart in `taps`.
    const int64_t run = kw * channels;
    const int64_t step = kh * run;
#pragma omp parallel for collapse(2) schedule(static)
    for (int64_t b = 0; b < n; ++b) {
        for (int64_t y = 0; y < h; ++y) {
            for (int64_t ky = 0; ky < kh; ++ky) {
                float* row = dst + ((b * oh + y * kh + ky) * ow) * channels;
                const float* from = taps + ((b * h + y) * w * kh + ky) * run;
                if (run == 2) {  // the last layer of the detection network: one channel, two taps
                    for (int64_t x = 0; x < w; ++x) {
                        row[2 * x] = from[x * step];
                        row[2 * x + 1] = from[x * step + 1];
                    }
                } else {
                    for (int64_t x = 0; x < w; ++x) std::copy(from + x * step, from + x * step + run, row + x * run);
                }
                apply_post_ops(post_ops, row, static_cast<std::size_t>(ow * channels));
            }
        }
    }
}

} // namespace vorx::rt::kernels
