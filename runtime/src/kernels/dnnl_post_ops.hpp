// Translation of a layer's fused operations into oneDNN post-ops, for the leading operations
// whose oneDNN meaning is exactly the layer's; the rest run in the runtime's own epilogue.
#pragma once

#include <cstddef>
#include <span>

#include <dnnl.hpp>

#include "conv.hpp"

namespace vorx::rt::kernels {

// How many of the leading `ops` oneDNN computes with the same meaning.
std::size_t dnnl_fusable_prefix(std::span<const PostOp> ops);

// oneDNN post-ops for `ops`, all of which are fusable.
dnnl::post_ops make_dnnl_post_ops(std::span<const PostOp> ops);

} // namespace vorx::rt::kernels
