// The leading affine post-op folded into a layer's weights and bias.
#include "affine_fold.hpp"

#include <algorithm>
#include <cmath>

#include "post_ops.hpp"

namespace vorx::rt::kernels {

namespace {

bool same_parameters(const PostOp& a, const PostOp& b) { return a.alpha == b.alpha && a.beta == b.beta; }

} // namespace

// Folds post_ops[0] into the weights and bias (w' = alpha*w, b' = alpha*b + beta) and then drops
// it from the chain. In any other case, all three vectors are left as they were.
void fold_leading_affine(std::vector<float>& weight, std::vector<float>& bias,
                         std::vector<PostOp>& post_ops) {
    if (post_ops.empty() || post_ops[0].kind != PostOp::Kind::Linear) return;
    const PostOp first = post_ops[0];
    // A clash is a later Linear op whose alpha or beta differs from the first one's.
    const bool clashes = std::any_of(post_ops.begin() + 1, post_ops.end(), [&](const PostOp& op) {
        return op.kind == PostOp::Kind::Linear && !same_parameters(op, first);
    });
    // Nothing is folded when no later Linear differs, when alpha is zero, or when either parameter
    // is not finite.
    if (!clashes || first.alpha == 0.0f || !std::isfinite(first.alpha) || !std::isfinite(first.beta)) return;

    // The results go into copies so that a non-finite product leaves the inputs unchanged. For
    // example, alpha 2 and beta 1 turn weight 0.5 into 1 and bias 3 into 7.
    std::vector<float> w(weight.size()), b(bias.size());
    for (std::size_t i = 0; i < weight.size(); ++i) w[i] = first.alpha * weight[i];
    for (std::size_t i = 0; i < bias.size(); ++i) b[i] = first.alpha * bias[i] + first.beta;
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!std::all_of(w.begin(), w.end(), finite) || !std::all_of(b.begin(), b.end(), finite)) return;
    flush_subnormals(w);
    flush_subnormals(b);
    weight = std::move(w);
    bias = std::move(b);
    // The affine op is now inside the weights and must not run again.
    post_ops.erase(post_ops.begin());
}

} // namespace vorx::rt::kernels
