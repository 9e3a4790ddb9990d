// ConvLayer::create: picks the implementation of a layer.
#include "conv_direct.hpp"

namespace vorx::rt::kernels {

std::unique_ptr<ConvLayer> ConvLayer::create(const ConvSpec& spec, std::vector<float> weight,
                                             std::vector<float> bias,
                                             std::vector<PostOp> post_ops, std::string* error) {
    return create_direct_conv(spec, std::move(weight), std::move(bias), std::move(post_ops),
                              error);
}

} // namespace vorx::rt::kernels
