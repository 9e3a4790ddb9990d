// What lies behind an MNN::Tensor: its extents (halide dimensions in the tensor's own order),
// its dimension type, its memory and, for a session tensor, the session it belongs to.
#pragma once

#include <span>
#include <vector>

#include <MNN/Tensor.hpp>

#include "core/aligned_buffer.hpp"

namespace vorx::rt {

class Session;

struct TensorState {
    std::vector<halide_dimension_t> dims;
    MNN::Tensor::DimensionType dim_type = MNN::Tensor::CAFFE;
    AlignedBuffer memory;       // unless the tensor wraps the caller's memory
    Session* session = nullptr; // null for host tensors

    static MNN::Tensor* new_tensor(halide_type_t type, MNN::Tensor::DimensionType dim_type, Session* session);
    static TensorState& of(const MNN::Tensor& t) { return *t.mState; }

    // Replaces the extents (dense strides).
    static void set_dims(MNN::Tensor& t, std::span<const int> extents);
    static void set_host(MNN::Tensor& t, void* host) { t.mBuffer.host = static_cast<uint8_t*>(host); }

    // Element count of the extents, or -1 when an extent is negative or the count too large.
    static int64_t count(const MNN::Tensor& t);
};

} // namespace vorx::rt
