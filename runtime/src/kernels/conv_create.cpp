// ConvLayer::create: 3x3 stride-1 layers take the Winograd kernel where the CPU runs it; every
// other layer takes the oneDNN path, which falls back to the direct loops per input shape where
// oneDNN has no fast form for it.
#include "dnnl_conv.hpp"
#include "winograd.hpp"

namespace vorx::rt::kernels {

std::unique_ptr<ConvLayer> ConvLayer::create(const ConvSpec& spec, std::vector<float> weight,
                                             std::vector<float> bias,
                                             std::vector<PostOp> post_ops, std::string* error) {
    try {
        if (winograd_suits(spec)) {
            static const SimdIsa isa = best_simd_isa();
            if (isa != SimdIsa::None) {
                return create_winograd_conv(spec, std::move(weight), std::move(bias), std::move(post_ops), isa, error);
            }
        }
        return create_dnnl_conv(spec, std::move(weight), std::move(bias), std::move(post_ops),
                                error);
    } catch (const std::bad_alloc&) {
        if (error != nullptr) *error = "out of memory";
        return nullptr;
    }
}

} // namespace vorx::rt::kernels
