// The fused element-wise operations, one vectorised pass over the data per operation.
#include "post_ops.hpp"

#include <algorithm>
#include <cmath>

#include "vector_exp.hpp"

namespace vorx::rt::kernels {

// No default branch: a kind value outside the six enumerators falls out of the switch and returns
// false.
bool post_op_kind_known(PostOp::Kind kind) {
    switch (kind) {
    case PostOp::Kind::Relu:
    case PostOp::Kind::Clip:
    case PostOp::Kind::HardSwish:
    case PostOp::Kind::Linear:
    case PostOp::Kind::Sigmoid:
    case PostOp::Kind::Swish:
        return true;
    }
    return false;
}

namespace {

// Each operation is its own full pass over the data; VORX_SIMD_CLONES builds per-instruction-set
// copies of this function.
VORX_SIMD_CLONES void apply_one(const PostOp& op, float* data, std::size_t count) {
    const float a = op.alpha;
    const float b = op.beta;
    switch (op.kind) {
    case PostOp::Kind::Relu:
        VORX_SIMD_LOOP()
        for (std::size_t i = 0; i < count; ++i) data[i] = std::max(data[i], 0.0f);
        break;
    case PostOp::Kind::Clip:
        VORX_SIMD_LOOP()
        for (std::size_t i = 0; i < count; ++i) data[i] = std::min(std::max(data[i], a), b);
        break;
    case PostOp::Kind::HardSwish:
        VORX_SIMD_LOOP()
        for (std::size_t i = 0; i < count; ++i) {
            const float x = data[i];
            // x times relu6(x + 3) / 6: x = 1 gives 4 / 6 = 0.667, x <= -3 gives 0 and x >= 3
            // gives x.
            data[i] = x * std::min(std::max(x + 3.0f, 0.0f), 6.0f) / 6.0f;
        }
        break;
    case PostOp::Kind::Linear:
        VORX_SIMD_LOOP()
        for (std::size_t i = 0; i < count; ++i) data[i] = a * data[i] + b;
        break;
    case PostOp::Kind::Sigmoid:
        VORX_SIMD_LOOP()
        for (std::size_t i = 0; i < count; ++i) data[i] = 1.0f / (1.0f + vector_exp(-data[i]));
        break;
    case PostOp::Kind::Swish:
        VORX_SIMD_LOOP()
        for (std::size_t i = 0; i < count; ++i) {
            const float x = data[i];
            data[i] = x * (1.0f / (1.0f + vector_exp(-x)));
        }
        break;
    }
}

} // namespace

void apply_post_ops(std::span<const PostOp> ops, float* data, std::size_t count) {
    for (const PostOp& op : ops) apply_one(op, data, count);
}

void apply_post_ops_parallel(std::span<const PostOp> ops, float* data, std::size_t count) {
    // Without operations the parallel region is skipped.
    if (ops.empty()) return;
    constexpr std::size_t kChunk = 4096;
    // Rounded up: 10000 values give 3 chunks, the last one 10000 - 8192 = 1808 values long.
    const std::size_t chunks = (count + kChunk - 1) / kChunk;
#pragma omp parallel for schedule(static)
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t begin = c * kChunk;
        apply_post_ops(ops, data + begin, std::min(kChunk, count - begin));
    }
}

void flush_subnormals(std::span<float> values) {
    for (float& v : values) {
        // copysign keeps the sign, so -1e-40 becomes -0.0.
        if (std::fpclassify(v) == FP_SUBNORMAL) v = std::copysign(0.0f, v);
    }
}

} // namespace vorx::rt::kernels
