// MNN::Tensor: host tensors, dimension types, and copies between host and session tensors
// (layout conversion, and refusal instead of overrun on mismatch).
#include <gtest/gtest.h>

#include <MNN/Interpreter.hpp>

#include <memory>

#include "support/model_builder.hpp"

namespace vorx::rt::testing {
namespace {

using TensorPtr = std::unique_ptr<MNN::Tensor, void (*)(MNN::Tensor*)>;
// Passing a null data pointer makes the tensor allocate its own host memory, which Tensor::destroy
// frees through TensorPtr.
TensorPtr make(const std::vector<int>& dims, halide_type_t type, MNN::Tensor::DimensionType dim_type) {
    return TensorPtr(MNN::Tensor::create(dims, type, nullptr, dim_type), MNN::Tensor::destroy);
}

TEST(HostTensor, CreateDefaultsToNhwcAndOwnsAlignedMemory) {
    TensorPtr t(MNN::Tensor::create<float>({1, 4, 5, 3}), MNN::Tensor::destroy);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getDimensionType(), MNN::Tensor::TENSORFLOW);
    EXPECT_EQ(t->shape(), (std::vector<int>{1, 4, 5, 3}));
    // 1*4*5*3 = 60 elements, or 240 bytes at 4 bytes per float.
    EXPECT_EQ(t->elementSize(), 60);
    EXPECT_EQ(t->size(), 240);
    EXPECT_EQ(t->dimensions(), 4);
    EXPECT_EQ(t->length(3), 3);
    // The stride of dim 0 is the product of the later extents: 4*5*3 = 60.
    EXPECT_EQ(t->buffer().dim[0].stride, 60);
    // The host address must be a multiple of 64.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t->host<float>()) % 64, 0u);
    // A host tensor needs no sync, so wait returns 0.
    EXPECT_EQ(t->wait(MNN::Tensor::MAP_TENSOR_READ, true), 0);
}

TEST(HostTensor, ScalarsEmptyAndInvalidShapes) {
    // A scalar with no extents counts as one element and gets memory. An extent of 0 gives an
    // empty tensor with a null host pointer.
    TensorPtr scalar = make({}, halide_type_of<int32_t>(), MNN::Tensor::CAFFE);
    ASSERT_TRUE(scalar);
    EXPECT_NE(scalar->host<int32_t>(), nullptr);
    EXPECT_EQ(scalar->elementSize(), 1);
    TensorPtr empty = make({2, 0, 3}, halide_type_of<float>(), MNN::Tensor::CAFFE);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->host<float>(), nullptr);
    EXPECT_EQ(MNN::Tensor::create<float>({2, -1}), nullptr);
    // 65536^3 = 2^48 elements is more than an int count can hold, so creation returns nullptr, as
    // it does for the -1 extent.
    EXPECT_EQ(MNN::Tensor::create<float>({65536, 65536, 65536}), nullptr);
}

TEST(HostTensor, CaffeC4ReportsCaffe) {
    TensorPtr t = make({1, 3, 2, 2}, halide_type_of<float>(), MNN::Tensor::CAFFE_C4);
    // The C4 variant is reported as plain CAFFE.
    EXPECT_EQ(t->getDimensionType(), MNN::Tensor::CAFFE);
}

// A session whose input x [1,3,2,2] is its output through a ReLU6 clamp to [-100, 100].
struct Passthrough {
    // The bounds of [-100, 100] let the test values 0 to 11 pass through unchanged, so what goes
    // in comes out.
    std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)> net{nullptr, MNN::Interpreter::destroy};
    MNN::Session* session = nullptr;
    MNN::Tensor* in = nullptr;
    MNN::Tensor* out = nullptr;

    // Nothing here is checked. Tests ASSERT on in before relying on the session.
    Passthrough() {
        ModelBuilder b;
        b.input("x", {1, 3, 2, 2});
        b.relu6("y", "x", -100.0f, 100.0f);
        b.output("y");
        const std::vector<uint8_t> file = b.finish();
        net.reset(MNN::Interpreter::createFromBuffer(file.data(), file.size()));
        session = net->createSession(MNN::ScheduleConfig{});
        in = net->getSessionInput(session, "x");
        out = net->getSessionOutput(session, "y");
    }
};

TEST(SessionTensor, NhwcHostIsConvertedBothWays) {
    Passthrough p;
    ASSERT_NE(p.in, nullptr);
    TensorPtr nhwc = make({1, 2, 2, 3}, halide_type_of<float>(), MNN::Tensor::TENSORFLOW);
    // Index i = (h * 2 + w) * 3 + c in NHWC order.
    for (int i = 0; i < 12; ++i) nhwc->host<float>()[i] = static_cast<float>(i);  // [h][w][c]
    ASSERT_TRUE(p.in->copyFromHostTensor(nhwc.get()));
    // The session tensor holds NCHW: element (c, h, w) = (h * 2 + w) * 3 + c.
    for (int c = 0; c < 3; ++c)
        for (int hw = 0; hw < 4; ++hw) EXPECT_EQ(p.in->host<float>()[c * 4 + hw], static_cast<float>(hw * 3 + c));
    ASSERT_EQ(p.net->runSession(p.session), MNN::NO_ERROR);
    TensorPtr back = make({1, 2, 2, 3}, halide_type_of<float>(), MNN::Tensor::TENSORFLOW);
    ASSERT_TRUE(p.out->copyToHostTensor(back.get()));
    // NCHW is converted back to NHWC on the way out, so the round trip through the identity clamp
    // restores 0 to 11 in order.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(back->host<float>()[i], static_cast<float>(i));
}

TEST(SessionTensor, MismatchedCopiesAreRefused) {
    Passthrough p;
    // Each host tensor here differs from x [1,3,2,2] in one way: int32 type; 6 or 24 elements
    // instead of 12; or NHWC [1,2,3,2], which reads as NCHW [1,2,2,3].
    TensorPtr ints = make({1, 3, 2, 2}, halide_type_of<int32_t>(), MNN::Tensor::CAFFE);
    TensorPtr small = make({1, 3, 2, 1}, halide_type_of<float>(), MNN::Tensor::CAFFE);
    TensorPtr big = make({1, 3, 2, 4}, halide_type_of<float>(), MNN::Tensor::CAFFE);
    TensorPtr swapped = make({1, 2, 3, 2}, halide_type_of<float>(), MNN::Tensor::TENSORFLOW);
    TensorPtr host = make({1, 3, 2, 2}, halide_type_of<float>(), MNN::Tensor::CAFFE);
    EXPECT_FALSE(p.in->copyFromHostTensor(ints.get()));
    EXPECT_FALSE(p.in->copyFromHostTensor(small.get()));
    EXPECT_FALSE(p.in->copyFromHostTensor(big.get()));
    EXPECT_FALSE(p.in->copyFromHostTensor(swapped.get()));
    EXPECT_FALSE(p.in->copyFromHostTensor(nullptr));
    EXPECT_FALSE(p.out->copyToHostTensor(small.get()));
    EXPECT_FALSE(host->copyFromHostTensor(host.get()));  // a host tensor has no session
    EXPECT_FALSE(host->copyToHostTensor(host.get()));
    // A float CAFFE tensor of matching shape is accepted, so the refusals above come from the
    // mismatches alone.
    EXPECT_TRUE(p.in->copyFromHostTensor(host.get()));
}

TEST(SessionTensor, ResizedInputHasNoMemoryUntilTheSessionIsResized) {
    Passthrough p;
    // resizeTensor changes the shape at once, but the memory is planned only by resizeSession.
    // Until then copies and runs are refused.
    p.net->resizeTensor(p.in, 1, 3, 4, 4);
    EXPECT_EQ(p.in->shape(), (std::vector<int>{1, 3, 4, 4}));
    EXPECT_EQ(p.in->host<float>(), nullptr);
    TensorPtr host = make({1, 3, 4, 4}, halide_type_of<float>(), MNN::Tensor::CAFFE);
    EXPECT_FALSE(p.in->copyFromHostTensor(host.get()));
    EXPECT_EQ(p.net->runSession(p.session), MNN::COMPUTE_SIZE_ERROR);
    p.net->resizeSession(p.session);
    EXPECT_TRUE(p.in->copyFromHostTensor(host.get()));
    EXPECT_EQ(p.net->runSession(p.session), MNN::NO_ERROR);
    EXPECT_EQ(p.out->shape(), (std::vector<int>{1, 3, 4, 4}));
}

} // namespace
} // namespace vorx::rt::testing
