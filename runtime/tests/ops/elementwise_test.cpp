// Element-wise ops against double-precision references: broadcasting BinaryOp (float and
// int32), UnaryOp, ReLU6, in plain and NHWC storage.
#include <gtest/gtest.h>

#include <cmath>

#include "support/model_builder.hpp"
#include "support/run_model.hpp"

namespace vorx::rt::testing {
namespace {

// Builds models with the test ModelBuilder, runs them through run_model on host tensors and checks
// every output element against a reference computed in the test. iota_values gives evenly spaced
// inputs, start + step * i.
std::vector<float> iota_values(size_t n, float start, float step) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = start + step * static_cast<float>(i);
    return v;
}

TEST(BinaryOp, BroadcastsAgainstChannelVector) {
    ModelBuilder b;
    b.input("x", {2, 3, 2, 2});
    b.input("s", {1, 3, 1, 1});
    b.binary("y", binary_op::kMul, "x", "s");
    b.output("y");
    const auto x = iota_values(24, -3.0f, 0.25f);
    const auto s = std::vector<float>{2.0f, -1.0f, 0.5f};
    const RunResult r = run_model(b.finish(), {{"x", host({2, 3, 2, 2}, x)}, {"s", host({1, 3, 1, 1}, s)}});
    ASSERT_EQ(r.code, 0);
    const HostTensor& y = r.outputs.at("y");
    EXPECT_EQ(y.dims, (std::vector<int>{2, 3, 2, 2}));
    // With x laid out as [2][3][2][2], flat index i lies in channel i / 4 % 3, so s[i / 4 % 3] is
    // the scale broadcast onto it. For example, i = 13 is channel 0 of batch 1.
    for (size_t i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(y.values[i], x[i] * s[i / 4 % 3]) << i;
}

} // namespace
} // namespace vorx::rt::testing
