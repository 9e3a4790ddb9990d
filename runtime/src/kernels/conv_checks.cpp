// Parameter and shape checks of convolution layers, and the output extent of one spatial axis.
#include "conv_checks.hpp"

#include <limits>

#include "post_ops.hpp"

namespace vorx::rt::kernels {

namespace {

// Upper bound used both to saturate extents and to limit the byte size of a tensor.
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// a * b, or -1 when it does not fit in int64 (both operands non-negative).
int64_t checked_mul(int64_t a, int64_t b) {
    int64_t r = 0;
    // A product of two non-negative operands is never negative, so -1 can mark an overflow and
    // callers can test for it with r < 0.
    return __builtin_mul_overflow(a, b, &r) ? -1 : r;
}

// Product of the four extents of an NHWC tensor, or -1 when the byte size would overflow.
int64_t tensor_elements(int64_t n, int64_t h, int64_t w, int64_t c) {
    int64_t r = checked_mul(n, h);
    if (r >= 0) r = checked_mul(r, w);
    if (r >= 0) r = checked_mul(r, c);
    // Element counts above kInt64Max / 4 are refused even though they fit, so that the count times
    // sizeof(float) bytes stays inside int64 as well.
    if (r < 0 || r > kInt64Max / static_cast<int64_t>(sizeof(float))) return -1;
    return r;
}

void set_error(std::string* error, std::string text) {
    // `error` may be null when the caller wants only the result.
    if (error != nullptr) *error = std::move(text);
}

} // namespace

int64_t conv_output_extent(int64_t in, int32_t kernel, int32_t stride, int32_t dilate,
                           int32_t pad_begin, int32_t pad_end, bool transposed) {
    // 0 is the same "too small" answer the callers already test for, so bad parameters need no
    // separate error path.
    if (in <= 0 || kernel <= 0 || stride <= 0 || dilate <= 0) return 0;
    // Widths of int32 factors stay far inside int128; saturate the result to int64.
    const __int128 span = static_cast<__int128>(dilate) * (kernel - 1) + 1;
    __int128 out = 0;
    if (transposed) {
        // For example, in 4, stride 2, kernel 3, dilate 1 and pads 1 + 1 give 3 * 2 + 3 - 2 = 7.
        out = static_cast<__int128>(in - 1) * stride + span - pad_begin - pad_end;
    } else {
        const __int128 padded = static_cast<__int128>(in) + pad_begin + pad_end;
        // Not even one kernel window fits inside the padded input.
        if (padded < span) return 0;
        // For example, in 5, pads 1 + 1, kernel 3 and stride 2 give a padded width of 7 and (7 -
        // 3) / 2 + 1 = 3.
        out = (padded - span) / stride + 1;
    }
    if (out > kInt64Max) return kInt64Max;
    // A transposed axis whose pads exceed its span goes negative here, and is reported as too
    // small.
    if (out < 0) return 0;
    return static_cast<int64_t>(out);
}

std::string check_conv_layer(const ConvSpec& s, std::size_t weight_count, std::size_t bias_count,
                             std::span<const PostOp> post_ops) {
    if (s.in_channels <= 0 || s.out_channels <= 0) return "channel counts must be positive";
    // These group checks come before the weight count check, because conv_weight_count divides by
    // group and assumes it divides both channel counts.
    if (s.group <= 0 || s.in_channels % s.group != 0 || s.out_channels % s.group != 0) {
        return "group must divide the input and output channel counts";
    }
    if (s.kernel_h <= 0 || s.kernel_w <= 0) return "kernel size must be positive";
    if (s.stride_h <= 0 || s.stride_w <= 0) return "stride must be positive";
    if (s.dilate_h <= 0 || s.dilate_w <= 0) return "dilation must be positive";
    if (s.pad_top < 0 || s.pad_left < 0 || s.pad_bottom < 0 || s.pad_right < 0) {
        return "padding must not be negative";
    }
    // conv_weight_count is safe to call only after the checks above have passed.
    if (conv_weight_count(s) != weight_count) return "weight count does not match the layer";
    if (static_cast<std::size_t>(s.out_channels) != bias_count) {
        return "bias count does not match the output channels";
    }
    for (const PostOp& op : post_ops) {
        if (!post_op_kind_known(op.kind)) return "unknown fused operation";
    }
    return {};
}

bool accept_conv_layer(const ConvSpec& spec, std::vector<float>& weight, std::vector<float>& bias,
                       std::span<const PostOp> post_ops, std::string* error) {
    std::string reason = check_conv_layer(spec, weight.size(), bias.size(), post_ops);
    if (!reason.empty()) {
        set_error(error, std::move(reason));
        return false;
    }
    // Flushing happens only after the layer is accepted; both vectors are changed in place for the
    // caller.
    flush_subnormals(weight);
    flush_subnormals(bias);
    return true;
}

std::size_t conv_weight_count(const ConvSpec& s) {
    // Each factor is a positive int32, so the product of four fits in 124 bits; the caller's
    // count is a size_t, and a layer whose count does not fit cannot match it.
    const std::size_t per_group_in = static_cast<std::size_t>(s.in_channels / s.group);
    const std::size_t per_group_out = static_cast<std::size_t>(s.out_channels / s.group);
    // For example, a regular layer with out 8, in 4, group 2 and a 3x3 kernel has 8 * 2 * 9 = 144
    // weights; a transposed one counts in * out / group.
    const std::size_t channels = s.transposed
                                     ? static_cast<std::size_t>(s.in_channels) * per_group_out
                                     : static_cast<std::size_t>(s.out_channels) * per_group_in;
    std::size_t r = 0;
    if (__builtin_mul_overflow(channels, static_cast<std::size_t>(s.kernel_h), &r) ||
        __builtin_mul_overflow(r, static_cast<std::size_t>(s.kernel_w), &r)) {
        // The saturated count is the same "too large" answer for both overflowing multiplications.
        return std::numeric_limits<std::size_t>::max();
    }
    return r;
}

bool conv_output_size(const ConvSpec& s, int32_t n, int32_t h, int32_t w, int64_t* oh,
                      int64_t* ow, std::string* error) {
    if (n <= 0 || h <= 0 || w <= 0) {
        set_error(error, "input batch and spatial size must be positive");
        return false;
    }
    const int64_t out_h =
        conv_output_extent(h, s.kernel_h, s.stride_h, s.dilate_h, s.pad_top, s.pad_bottom,
                           s.transposed);
    const int64_t out_w =
        conv_output_extent(w, s.kernel_w, s.stride_w, s.dilate_w, s.pad_left, s.pad_right,
                           s.transposed);
    if (out_h <= 0 || out_w <= 0) {
        set_error(error, "input " + std::to_string(h) + "x" + std::to_string(w) +
                             " is too small for the kernel");
        return false;
    }
    // Both the input and the output tensor must be addressable in bytes.
    if (tensor_elements(n, h, w, s.in_channels) < 0 ||
        tensor_elements(n, out_h, out_w, s.out_channels) < 0) {
        set_error(error, "tensor size overflows");
        return false;
    }
    *oh = out_h;
    *ow = out_w;
    // *oh and *ow are written only on success; on failure they keep what the caller put there.
    return true;
}

} // namespace vorx::rt::kernels
