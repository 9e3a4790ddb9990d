// MNN::Tensor: host tensors and session tensors, and the copies between them.
#include <MNN/Tensor.hpp>

#include <cstring>

#include "api/tensor_state.hpp"
#include "core/dims.hpp"
#include "core/notice.hpp"
#include "ops/walk.hpp"

namespace vorx::rt {

// Both allocations are nothrow. If the state cannot be allocated, the tensor is freed, so a caller
// never sees a tensor without state. The new tensor has no dimensions and a null host pointer.
MNN::Tensor* TensorState::new_tensor(halide_type_t type, MNN::Tensor::DimensionType dim_type, Session* session) {
    auto* t = new (std::nothrow) MNN::Tensor();
    if (t == nullptr) return nullptr;
    t->mState = new (std::nothrow) TensorState();
    if (t->mState == nullptr) {
        delete t;
        return nullptr;
    }
    t->mState->dim_type = dim_type;
    t->mState->session = session;
    t->mBuffer.type = type;
    return t;
}

// Dense strides are built from the innermost axis outward. An extent of 0 counts as 1, so strides
// stay nonzero, and they are capped at INT32_MAX. Extents {2, 3, 4} give strides {12, 4, 1}, and
// {2, 0, 4} give {4, 4, 1}.
void TensorState::set_dims(MNN::Tensor& t, std::span<const int> extents) {
    std::vector<halide_dimension_t>& dims = t.mState->dims;
    dims.assign(extents.size(), halide_dimension_t{});
    int64_t stride = 1;
    for (size_t i = extents.size(); i-- > 0;) {
        dims[i].extent = extents[i];
        dims[i].stride = static_cast<int32_t>(std::min<int64_t>(stride, INT32_MAX));
        stride *= std::max(extents[i], 1);
        stride = std::min<int64_t>(stride, INT32_MAX);
    }
    t.mBuffer.dimensions = static_cast<int32_t>(dims.size());
    // Reassigning dims may move its storage, so buffer.dim is set again on every call. An empty
    // shape leaves it null.
    t.mBuffer.dim = dims.empty() ? nullptr : dims.data();
}

int64_t TensorState::count(const MNN::Tensor& t) {
    std::vector<int32_t> extents;
    for (const halide_dimension_t& d : t.mState->dims) extents.push_back(d.extent);
    return element_count(extents);
}

namespace {

bool is_nhwc(MNN::Tensor::DimensionType t) { return t == MNN::Tensor::TENSORFLOW; }

// Copies the elements of `from` into `to`. The two may differ in dimension type (NHWC on one
// side, NCHW on the other), in which case their extents must be each other's reordering.
// A tensor's memory always holds its extents' elements: session tensors lose their host
// pointer when their extents change, until the session is planned again.
bool copy_elements(const MNN::Tensor& from, MNN::Tensor& to) {
    if (from.getType() != to.getType()) {
        notice("Input type not match session's tensor");
        return false;
    }
    // A negative count means an invalid shape, and differing counts mean the shapes cannot
    // correspond, so both cases fail before any byte moves.
    const int64_t count = TensorState::count(from);
    if (count < 0 || count != TensorState::count(to)) return false;
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(from.getType().bytes());
    // Zero elements succeed without touching memory, even when both host pointers are null.
    if (count == 0) return true;
    // A session tensor whose extents changed has no host pointer until the session is planned
    // again, so the copy fails.
    if (from.host<void>() == nullptr || to.host<void>() == nullptr) return false;

    const std::vector<int> src = from.shape();
    const std::vector<int> dst = to.shape();
    // Layouts are reordered only for rank 3 or more. Tensors of rank 2 or less are copied byte for
    // byte even across layouts.
    const bool reorder = is_nhwc(TensorState::of(from).dim_type) != is_nhwc(TensorState::of(to).dim_type) && src.size() >= 3;
    if (!reorder) {
        std::memcpy(to.host<void>(), from.host<void>(), bytes);
        return true;
    }
    // Only 4-byte element types can be reordered; any other type returns false.
    if (from.getType().bytes() != 4) return false;
    // Axis j of the destination is axis perm[j] of the source.
    const size_t rank = src.size();
    std::vector<size_t> perm(rank);
    const bool to_nhwc = is_nhwc(TensorState::of(to).dim_type);
    for (size_t j = 0; j < rank; ++j) {
        // For rank 4, copying into NHWC gives perm {0, 2, 3, 1} and copying into NCHW gives {0, 3,
        // 1, 2}.
        if (to_nhwc) perm[j] = j == 0 ? 0 : j == rank - 1 ? 1 : j + 1;
        else perm[j] = j == 0 ? 0 : j == 1 ? rank - 1 : j - 1;
    }
    // These are each shape's dense strides in its own order. For example, NCHW {1, 3, 2, 2} has
    // strides {12, 4, 2, 1}.
    std::vector<int64_t> src_stride(rank), dst_stride(rank);
    for (int64_t s = 1, d = 1, i = static_cast<int64_t>(rank) - 1; i >= 0; --i) {
        src_stride[i] = s;
        dst_stride[i] = d;
        s *= src[i];
        d *= dst[i];
    }
    Walk<2> walk;
    for (size_t j = 0; j < rank; ++j) {
        // Every destination extent must equal its permuted source extent. NCHW {1, 3, 4, 5} into
        // NHWC {1, 4, 5, 3} passes, while {1, 5, 4, 3} fails before anything is written.
        if (dst[j] != src[perm[j]]) return false;
        walk.add(dst[j], {dst_stride[j], src_stride[perm[j]]});
    }
    walk.collapse();
    walk_copy(walk, from.host<void>(), to.host<void>());
    return true;
}

} // namespace
} // namespace vorx::rt

namespace MNN {

using vorx::rt::TensorState;

Tensor::Tensor() = default;

Tensor::~Tensor() { delete mState; }

Tensor* Tensor::create(const std::vector<int>& shape, halide_type_t type, void* data, DimensionType dimType) {
    const int64_t count = vorx::rt::element_count(shape);
    // Null is returned for a negative extent, a rank above kMaxRank, or a type whose bits give 0
    // bytes.
    if (count < 0 || shape.size() > vorx::rt::kMaxRank || type.bytes() <= 0) return nullptr;
    Tensor* t = TensorState::new_tensor(type, dimType, nullptr);
    if (t == nullptr) return nullptr;
    TensorState::set_dims(*t, shape);
    if (data != nullptr) {
        // Wrapped memory is not owned and its size is not checked. The caller must keep it alive
        // and large enough for the shape.
        TensorState::set_host(*t, data);
    } else {
        // A scalar holds one element; an empty tensor has no memory.
        const size_t bytes = static_cast<size_t>(shape.empty() ? 1 : count) * static_cast<size_t>(type.bytes());
        // A shape with a zero extent asks for 0 bytes. allocate accepts that, and the host pointer
        // stays null.
        if (!t->mState->memory.allocate(bytes)) {
            delete t;
            return nullptr;
        }
        TensorState::set_host(*t, t->mState->memory.data());
    }
    return t;
}

void Tensor::destroy(Tensor* tensor) { delete tensor; }

bool Tensor::copyFromHostTensor(const Tensor* hostTensor) {
    // Only a session tensor may receive a copy, so host-to-host copies return false.
    if (mState->session == nullptr || hostTensor == nullptr) return false;
    return vorx::rt::copy_elements(*hostTensor, *this);
}

bool Tensor::copyToHostTensor(Tensor* hostTensor) const {
    if (mState->session == nullptr || hostTensor == nullptr) return false;
    return vorx::rt::copy_elements(*this, *hostTensor);
}

Tensor::DimensionType Tensor::getDimensionType() const {
    // CAFFE_C4 is reported as CAFFE; only TENSORFLOW is kept apart.
    return mState->dim_type == TENSORFLOW ? TENSORFLOW : CAFFE;
}

std::vector<int> Tensor::shape() const {
    std::vector<int> s;
    for (const halide_dimension_t& d : mState->dims) s.push_back(d.extent);
    return s;
}

int Tensor::length(int index) const {
    // An index outside the rank gives 0 instead of failing.
    return index >= 0 && static_cast<size_t>(index) < mState->dims.size() ? mState->dims[index].extent : 0;
}

int Tensor::elementSize() const {
    const int64_t count = TensorState::count(*this);
    // An invalid shape, counted as -1, is reported as 0 elements.
    return count < 0 ? 0 : static_cast<int>(count);
}

size_t Tensor::usize() const {
    return static_cast<size_t>(elementSize()) * static_cast<size_t>(getType().bytes());
}

int Tensor::size() const {
    const size_t bytes = usize();
    // The byte size saturates at INT32_MAX. usize gives the full size_t value.
    return bytes > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(bytes);
}

int Tensor::wait(MapType, bool) { return 0; }

} // namespace MNN
