// A tensor: a shape, an element type and host memory, as MNN's class interface offers it.
//
// Host tensors made with Tensor::create own their memory. Session tensors belong to their
// session; their shape follows resizeTensor/resizeSession and their host pointer is valid
// after a successful resize (inputs) or run (outputs).
#ifndef VORX_MNN_TENSOR_HPP
#define VORX_MNN_TENSOR_HPP

#include <cstddef>
#include <vector>

#include <MNN/HalideRuntime.h>

namespace vorx::rt {
struct TensorState;
}

namespace MNN {

class Tensor {
public:
    // Memory order of the dimensions: NHWC, NCHW, or NCHW with channels packed by four.
    enum DimensionType { TENSORFLOW = 0, CAFFE = 1, CAFFE_C4 = 2 };
    enum HandleDataType { HANDLE_NONE = 0, HANDLE_STRING = 1 };
    enum MapType { MAP_TENSOR_WRITE = 0, MAP_TENSOR_READ = 1 };

    // A new host tensor of `shape` (given in the order of `dimType`). Without `data` it allocates
    // and owns uninitialised memory; with `data` it wraps the caller's memory. Null when the
    // memory cannot be allocated or the shape is invalid (a negative extent).
    static Tensor* create(const std::vector<int>& shape, halide_type_t type, void* data = nullptr,
                          DimensionType dimType = TENSORFLOW);
    template <typename T>
    static Tensor* create(const std::vector<int>& shape, void* data = nullptr, DimensionType dimType = TENSORFLOW) {
        return create(shape, halide_type_of<T>(), data, dimType);
    }
    static void destroy(Tensor* tensor);

    Tensor(const Tensor&) = delete;
    Tensor& operator=(const Tensor&) = delete;
    ~Tensor();

    // Copies between a session tensor and a host tensor. False when this tensor is itself a
    // host tensor, or when element types or element counts do not agree.
    bool copyFromHostTensor(const Tensor* hostTensor);
    bool copyToHostTensor(Tensor* hostTensor) const;

    const halide_buffer_t& buffer() const { return mBuffer; }
    halide_buffer_t& buffer() { return mBuffer; }

    DimensionType getDimensionType() const;
    halide_type_t getType() const { return mBuffer.type; }

    template <typename T> T* host() const { return reinterpret_cast<T*>(mBuffer.host); }

    int dimensions() const { return mBuffer.dimensions; }
    std::vector<int> shape() const;
    int length(int index) const;
    int elementSize() const;
    size_t usize() const;
    int size() const;

    // The CPU has no pending work: returns 0 at once.
    int wait(MapType mapType, bool finish);

private:
    Tensor();
    friend struct vorx::rt::TensorState;

    halide_buffer_t mBuffer{};
    vorx::rt::TensorState* mState = nullptr;
};

} // namespace MNN

#endif // VORX_MNN_TENSOR_HPP
