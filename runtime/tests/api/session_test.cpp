// MNN::Interpreter and sessions: look-ups and their order, resizing and its failures, outputs
// (declared, saved, or every unread tensor), backends and thread counts, release.
#include <gtest/gtest.h>

#include <MNN/Interpreter.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "support/model_builder.hpp"

namespace vorx::rt::testing {
namespace {

using NetPtr = std::unique_ptr<MNN::Interpreter, void (*)(MNN::Interpreter*)>;

// Wraps createFromBuffer in a unique_ptr whose deleter is Interpreter::destroy, so the interpreter
// is released on every exit from a test, including a failed ASSERT. A buffer that does not load
// leaves a null NetPtr, which callers check with ASSERT_TRUE.
NetPtr load(const std::vector<uint8_t>& file) {
    return NetPtr(MNN::Interpreter::createFromBuffer(file.data(), file.size()), MNN::Interpreter::destroy);
}

// Inputs x1 [1,2], x [1,2] and Y [-1,2]; outputs "sum" = x1 + x and "Y" itself.
std::vector<uint8_t> three_inputs() {
    // The inputs are declared as x1, x, Y but listed in byte order as Y, x, x1. 'Y' (0x59) sorts
    // below 'x' (0x78), and "x" sorts before "x1" because it is its prefix. Y's batch of -1 is an
    // open extent that the session settles.
    ModelBuilder b;
    b.input("x1", {1, 2});
    b.input("x", {1, 2});
    b.input("Y", {-1, 2});
    b.binary("sum", binary_op::kAdd, "x1", "x");
    b.output("sum");
    b.output("Y");
    // These two strings are read back unchanged by bizCode() and uuid() in the first test.
    ModelBuilder::NetOptions options;
    options.biz_code = "biz";
    options.uuid = "id-1";
    return b.finish(options);
}

// Writes values.size() floats straight into host memory. The tensor must already hold at least
// that many floats, which for a resized input means after resizeSession.
void fill(MNN::Tensor* t, std::initializer_list<float> values) {
    std::memcpy(t->host<float>(), values.begin(), values.size() * sizeof(float));
}

// Both name maps iterate in byte order of the names, whatever order the builder declared them in.
TEST(Interpreter, ListsInputsAndOutputsInByteOrder) {
    NetPtr net = load(three_inputs());
    ASSERT_TRUE(net);
    EXPECT_STREQ(net->bizCode(), "biz");
    EXPECT_STREQ(net->uuid(), "id-1");
    MNN::Session* s = net->createSession(MNN::ScheduleConfig{});
    ASSERT_NE(s, nullptr);
    std::vector<std::string> names;
    for (const auto& [name, t] : net->getSessionInputAll(s)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Y", "x", "x1"}));
    names.clear();
    for (const auto& [name, t] : net->getSessionOutputAll(s)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Y", "sum"}));
    // A null name gives the same tensor as "Y", the first input in byte order.
    EXPECT_EQ(net->getSessionInput(s, nullptr), net->getSessionInput(s, "Y"));
    EXPECT_EQ(net->getSessionInput(s, "nope"), nullptr);
    EXPECT_EQ(net->getSessionOutput(s, "nope"), nullptr);
    // A null session yields nullptr rather than a tensor.
    EXPECT_EQ(net->getSessionInput(nullptr, "x"), nullptr);
    // An output that is also an input is the same tensor.
    EXPECT_EQ(net->getSessionOutput(s, "Y"), net->getSessionInput(s, "Y"));
}

// Y opens with batch 1 and is later resized to 3 rows. The output map taken before the resize must
// hold the same tensor pointers afterwards.
TEST(Interpreter, BatchOfMinusOneIsOneAndAddressesStayAcrossResizes) {
    NetPtr net = load(three_inputs());
    MNN::Session* s = net->createSession(MNN::ScheduleConfig{});
    MNN::Tensor* y = net->getSessionInput(s, "Y");
    EXPECT_EQ(y->shape(), (std::vector<int>{1, 2}));
    ASSERT_EQ(net->runSession(s), MNN::NO_ERROR);
    const auto before = net->getSessionOutputAll(s);
    // The fills must follow resizeSession, because Y's memory for 3x2 floats exists only once the
    // session has been resized.
    net->resizeTensor(y, {3, 2});
    net->resizeSession(s);
    fill(y, {1, 2, 3, 4, 5, 6});
    fill(net->getSessionInput(s, "x"), {1, 2});
    fill(net->getSessionInput(s, "x1"), {10, 20});
    ASSERT_EQ(net->runSession(s), MNN::NO_ERROR);
    EXPECT_EQ(net->getSessionOutputAll(s), before);
    MNN::Tensor* sum = net->getSessionOutput(s, "sum");
    // sum = x1 + x elementwise: 10 + 1 = 11 and 20 + 2 = 22.
    EXPECT_EQ(sum->host<float>()[0], 11.0f);
    EXPECT_EQ(sum->host<float>()[1], 22.0f);
    EXPECT_EQ(net->getSessionOutput(s, "Y")->shape(), (std::vector<int>{3, 2}));
    // Y is its own output, so element 5 is the last value written by fill.
    EXPECT_EQ(net->getSessionOutput(s, "Y")->host<float>()[5], 6.0f);
}

// x [1,2,-1,-1] -> y: the session needs a resize before it can run.
std::vector<uint8_t> open_extents() {
    ModelBuilder b;
    b.input("x", {1, 2, -1, -1});
    b.relu6("y", "x");
    b.output("y");
    return b.finish();
}

TEST(Session, UnknownExtentsNeedAResize) {
    NetPtr net = load(open_extents());
    MNN::Session* s = net->createSession(MNN::ScheduleConfig{});
    ASSERT_NE(s, nullptr);
    // Before any resize, the open extents make the run fail with COMPUTE_SIZE_ERROR instead of
    // running on unknown sizes.
    EXPECT_EQ(net->runSession(s), MNN::COMPUTE_SIZE_ERROR);
    net->resizeSession(s);  // still -1: refused
    EXPECT_EQ(net->runSession(s), MNN::COMPUTE_SIZE_ERROR);
    // Once every extent is known the resize succeeds. ReLU6 is elementwise, so y takes x's
    // [1,2,3,4].
    net->resizeTensor(net->getSessionInput(s, "x"), 1, 2, 3, 4);
    net->resizeSession(s);
    EXPECT_EQ(net->runSession(s), MNN::NO_ERROR);
    EXPECT_EQ(net->getSessionOutput(s, "y")->shape(), (std::vector<int>{1, 2, 3, 4}));
}

// y = x [1,4] * c [4]. Growing x to [1,5] makes the last extents 5 and 4, which cannot broadcast.
TEST(Session, FailedResizeKeepsOutputExtentsAndRefusesToRun) {
    ModelBuilder b;
    b.input("x", {1, 4});
    b.constant("c", {4}, {1, 2, 3, 4});
    b.binary("y", binary_op::kMul, "x", "c");
    b.output("y");
    NetPtr net = load(b.finish());
    MNN::Session* s = net->createSession(MNN::ScheduleConfig{});
    ASSERT_EQ(net->runSession(s), MNN::NO_ERROR);
    net->resizeTensor(net->getSessionInput(s, "x"), {1, 5});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The broadcast message must go to stderr only; stdout stays empty.
    net->resizeSession(s);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Broad cast error, dim1 = 5, dim2 = 4"), std::string::npos);
    // After the failed resize, runs are refused and y keeps the extents of the last good plan,
    // [1,4].
    EXPECT_EQ(net->runSession(s), MNN::COMPUTE_SIZE_ERROR);
    EXPECT_EQ(net->getSessionOutput(s, "y")->shape(), (std::vector<int>{1, 4}));
    // The input can still be filled: its memory follows its extents.
    EXPECT_NE(net->getSessionInput(s, "x")->host<float>(), nullptr);
    // [3,4] broadcasts against c's [4], so a later good resize recovers the session and y becomes
    // [3,4].
    net->resizeTensor(net->getSessionInput(s, "x"), {3, 4});
    net->resizeSession(s);
    EXPECT_EQ(net->runSession(s), MNN::NO_ERROR);
    EXPECT_EQ(net->getSessionOutput(s, "y")->shape(), (std::vector<int>{3, 4}));
}

// Every backend type except AUTO falls back to the CPU (type 0) with a single stderr line. AUTO
// falls back silently. The low-precision and high-power options do not stop the session from being
// created.
TEST(Session, OtherBackendsFallBackToTheCpuWithANoticeOnStderr) {
    NetPtr net = load(open_extents());
    for (const MNNForwardType type : {MNN_FORWARD_OPENCL, MNN_FORWARD_METAL, MNN_FORWARD_VULKAN, MNN_FORWARD_AUTO}) {
        MNN::ScheduleConfig config;
        config.type = type;
        MNN::BackendConfig backend;
        backend.precision = MNN::BackendConfig::Precision_Low_BF16;
        backend.power = MNN::BackendConfig::Power_High;
        // The pointer refers to this iteration's stack BackendConfig, which is still alive when
        // createSession reads it.
        config.backendConfig = &backend;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_NE(net->createSession(config), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (type == MNN_FORWARD_AUTO) {
            EXPECT_EQ(err, "");
        } else {
            // The type is printed as its integer value through std::to_string.
            EXPECT_EQ(err, "Can't Find type=" + std::to_string(type) + " backend, use 0 instead\n");
        }
    }
}

TEST(Session, ThreadCountsOutOfRangeAreClamped) {
    NetPtr net = load(three_inputs());
    // -3 and 0 lie below the accepted range and 64 above it. Each must still give a session that
    // runs.
    for (const int threads : {-3, 0, 1, 64}) {
        MNN::ScheduleConfig config;
        config.numThread = threads;
        MNN::Session* s = net->createSession(config);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(net->runSession(s), MNN::NO_ERROR);
    }
}

// The kernels flush subnormals to zero, but the caller's own arithmetic after creating,
// resizing and running a session must still see them (an option of the smallest float is
// positive, not zero).
TEST(Session, CallerKeepsSubnormalsAfterCreateResizeAndRun) {
    // A fresh interpreter is used for each thread count, so the 4-thread case does not reuse state
    // from the 1-thread run.
    for (const int threads : {1, 4}) {
        NetPtr net = load(open_extents());
        MNN::ScheduleConfig config;
        config.numThread = threads;
        MNN::Session* s = net->createSession(config);
        ASSERT_NE(s, nullptr);
        net->resizeTensor(net->getSessionInput(s, "x"), 1, 2, 3, 4);
        net->resizeSession(s);
        ASSERT_EQ(net->runSession(s), MNN::NO_ERROR);
        // volatile forces these values to be loaded at run time, so the arithmetic below runs
        // under the calling thread's floating-point mode rather than being folded by the compiler.
        volatile float tiny = std::numeric_limits<float>::denorm_min();
        volatile float half = 0.5f;
        EXPECT_GT(tiny, 0.0f) << threads << " threads";
        // Doubling denorm_min is exact and still subnormal. Under flush-to-zero the product would
        // come out as 0.
        EXPECT_EQ(tiny * 2.0f, 2.0f * std::numeric_limits<float>::denorm_min()) << threads << " threads";
        // min() * 0.5 is subnormal. The right-hand side is a constant division, so the two agree
        // only if the multiply was not flushed.
        EXPECT_EQ(std::numeric_limits<float>::min() * half, std::numeric_limits<float>::min() / 2.0f)
            << threads << " threads";
    }
}

// The first release of a session returns true. A second release of the same pointer returns false.
TEST(Session, ReleaseOnce) {
    NetPtr net = load(three_inputs());
    MNN::Session* s = net->createSession(MNN::ScheduleConfig{});
    EXPECT_TRUE(net->releaseSession(s));
    EXPECT_FALSE(net->releaseSession(s));
}

// conv -> x*s -> hard-swish: the chain is fused unless an intermediate is asked for.
std::vector<uint8_t> fused_chain(bool declare_outputs) {
    // c = 2x + 1 from a 1x1 convolution, m = c * -1 using scalar s, then hard-swish, with layout
    // converts at both ends. With declare_outputs false, no output is declared.
    ModelBuilder b;
    b.input("x", {1, 1, 2, 2});
    b.convert("x4", "x", kNchw, kNc4hw4);
    ConvOptions o;
    o.out_channels = 1;
    o.in_channels = 1;
    o.weight = {2.0f};
    o.bias = {1.0f};
    b.conv("c", op_type::kConvolution, "x4", o);
    b.constant("s", {}, {-1.0f});
    b.binary("m", binary_op::kMul, "c", "s");
    b.unary("h", unary_op::kHardSwish, "m");
    b.convert("y", "h", kNc4hw4, kNchw);
    if (declare_outputs) b.output("y");
    return b.finish();
}

// saveTensors makes "m" readable even though it lies inside the fused chain. The unknown name
// "missing" is reported on stderr, but the session is still created.
TEST(Session, SavedTensorsAreOutputsEvenInsideAFusedChain) {
    NetPtr net = load(fused_chain(true));
    MNN::ScheduleConfig config;
    config.saveTensors = {"m", "missing"};
    ::testing::internal::CaptureStderr();
    MNN::Session* s = net->createSession(config);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Bad outputname: missing"), std::string::npos);
    ASSERT_NE(s, nullptr);
    fill(net->getSessionInput(s, "x"), {0.0f, 1.0f, -2.0f, 0.5f});
    ASSERT_EQ(net->runSession(s), MNN::NO_ERROR);
    const float* m = net->getSessionOutput(s, "m")->host<float>();
    const float* y = net->getSessionOutput(s, "y")->host<float>();
    // x = 0, 1, -2, 0.5 gives c = 1, 3, -3, 2 and m = -1, -3, 3, -2.
    const float want_m[] = {-1.0f, -3.0f, 3.0f, -2.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(m[i], want_m[i]);
        // hard-swish(m) = m * clamp(m + 3, 0, 6) / 6. For example, m = -1 gives -1 * 2 / 6 = -1/3.
        EXPECT_FLOAT_EQ(y[i], want_m[i] * std::min(std::max(want_m[i] + 3.0f, 0.0f), 6.0f) / 6.0f);
    }
}

// With no declared outputs, tensors that no op reads become outputs. x4, c, s, m and h each feed a
// later op, so only y remains.
TEST(Session, WithoutDeclaredOutputsEveryUnreadTensorIsOne) {
    NetPtr net = load(fused_chain(false));
    MNN::Session* s = net->createSession(MNN::ScheduleConfig{});
    ASSERT_NE(s, nullptr);
    std::vector<std::string> names;
    for (const auto& [name, t] : net->getSessionOutputAll(s)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"y"}));
}

TEST(Session, SubPathSessionsAreRefused) {
    NetPtr net = load(three_inputs());
    MNN::ScheduleConfig config;
    config.path.outputs = {"sum"};
    ::testing::internal::CaptureStderr();
    // stderr is captured only to keep the refusal message out of the log; its text is read back
    // and discarded unchecked.
    EXPECT_EQ(net->createSession(config), nullptr);
    ::testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace vorx::rt::testing
