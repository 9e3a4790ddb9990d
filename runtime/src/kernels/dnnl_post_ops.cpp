// PostOp to oneDNN eltwise post-op. oneDNN 2.6's meanings: relu(alpha) is a leaky relu with
// slope alpha; clip(alpha, beta) bounds to [alpha, beta] only when alpha <= beta; hardswish and
// logistic ignore alpha and beta; linear is alpha * x + beta; swish is x * sigmoid(alpha * x).
// Its jit kernels keep one set of parameters per kind: a second post-op of a kind already in
// the chain computes with the first one's alpha and beta, so such a post-op ends the prefix.
#include "dnnl_post_ops.hpp"

#include "post_ops.hpp"

namespace vorx::rt::kernels {

namespace {

// oneDNN keeps a short fixed-capacity list of post-ops; the networks use at most three.
constexpr std::size_t kMaxFused = 8;

bool fusable(const PostOp& op) {
    if (op.kind == PostOp::Kind::Clip) return op.alpha <= op.beta;  // also false for NaN bounds
    return post_op_kind_known(op.kind);
}

// True when an earlier op of the same kind has other parameters (NaN never matches).
bool clashes_with_earlier(std::span<const PostOp> earlier, const PostOp& op) {
    for (const PostOp& e : earlier) {
        if (e.kind == op.kind && !(e.alpha == op.alpha && e.beta == op.beta)) return true;
    }
    return false;
}

} // namespace

std::size_t dnnl_fusable_prefix(std::span<const PostOp> ops) {
    std::size_t n = 0;
    while (n < ops.size() && n < kMaxFused && fusable(ops[n]) && !clashes_with_earlier(ops.first(n), ops[n])) ++n;
    return n;
}

dnnl::post_ops make_dnnl_post_ops(std::span<const PostOp> ops) {
    using dnnl::algorithm;
    dnnl::post_ops result;
    for (const PostOp& op : ops) {
        switch (op.kind) {
        case PostOp::Kind::Relu:
            result.append_eltwise(1.0f, algorithm::eltwise_relu, 0.0f, 0.0f);
            break;
        case PostOp::Kind::Clip:
            result.append_eltwise(1.0f, algorithm::eltwise_clip, op.alpha, op.beta);
            break;
        case PostOp::Kind::HardSwish:
            result.append_eltwise(1.0f, algorithm::eltwise_hardswish, 0.0f, 0.0f);
            break;
        case PostOp::Kind::Linear:
            result.append_eltwise(1.0f, algorithm::eltwise_linear, op.alpha, op.beta);
            break;
        case PostOp::Kind::Sigmoid:
            result.append_eltwise(1.0f, algorithm::eltwise_logistic, 0.0f, 0.0f);
            break;
        case PostOp::Kind::Swish:
            result.append_eltwise(1.0f, algorithm::eltwise_swish, 1.0f, 0.0f);
            break;
        }
    }
    return result;
}

} // namespace vorx::rt::kernels
