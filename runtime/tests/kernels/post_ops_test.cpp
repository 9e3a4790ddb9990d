// The runtime's own forms of the fused element-wise operations.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "post_ops.hpp"

namespace vorx::rt::kernels {
namespace {

// One check: `ops` applied in order to the single value `in` must give `want`.
struct PostOpCase {
    const char* name;
    std::vector<PostOp> ops;
    float in, want;
};

// Each case runs apply_post_ops on one float, and EXPECT_FLOAT_EQ allows a few units in the last
// place. "order matters" takes -5 through ReLU to 0 and then subtracts 1, giving -1, where the
// reverse order would give 0. "hard sigmoid chain" gives 6/6+0.5 = 1.5, which clips to 1.
TEST(PostOps, ComputeTheirDefinitions) {
    using K = PostOp::Kind;
    const PostOpCase cases[] = {
        {"relu negative", {{K::Relu}}, -2.5f, 0.0f},
        {"relu positive", {{K::Relu}}, 2.5f, 2.5f},
        {"clip below", {{K::Clip, -1.0f, 2.0f}}, -3.0f, -1.0f},
        {"clip inside", {{K::Clip, -1.0f, 2.0f}}, 0.5f, 0.5f},
        {"clip above", {{K::Clip, -1.0f, 2.0f}}, 7.0f, 2.0f},
        {"clip inverted bounds", {{K::Clip, 2.0f, -1.0f}}, 0.0f, -1.0f},
        {"hardswish low", {{K::HardSwish}}, -4.0f, 0.0f},
        {"hardswish middle", {{K::HardSwish}}, 1.0f, 4.0f / 6.0f},
        {"hardswish high", {{K::HardSwish}}, 5.0f, 5.0f},
        {"linear", {{K::Linear, 2.0f, -0.5f}}, 3.0f, 5.5f},
        {"sigmoid zero", {{K::Sigmoid}}, 0.0f, 0.5f},
        {"sigmoid far negative", {{K::Sigmoid}}, -200.0f, 0.0f},
        {"swish two", {{K::Swish}}, 2.0f, 2.0f / (1.0f + std::exp(-2.0f))},
        {"swish far negative", {{K::Swish}}, -200.0f, 0.0f},
        {"hard sigmoid chain", {{K::Linear, 1.0f / 6.0f, 0.5f}, {K::Clip, 0.0f, 1.0f}}, 6.0f, 1.0f},
        {"order matters", {{K::Relu}, {K::Linear, 1.0f, -1.0f}}, -5.0f, -1.0f},
    };
    for (const PostOpCase& c : cases) {
        float v = c.in;
        apply_post_ops(c.ops, &v, 1);
        EXPECT_FLOAT_EQ(v, c.want) << c.name;
    }
}

TEST(PostOps, NaNStaysNaN) {
    using K = PostOp::Kind;
    for (K kind : {K::Relu, K::Clip, K::HardSwish, K::Linear, K::Sigmoid, K::Swish}) {
        float v = std::numeric_limits<float>::quiet_NaN();
        // Every kind gets alpha 0 and beta 1. Even Linear, computing 0*NaN+1, must stay NaN rather
        // than become 1.
        const PostOp op{kind, 0.0f, 1.0f};
        apply_post_ops({&op, 1}, &v, 1);
        EXPECT_TRUE(std::isnan(v)) << static_cast<int>(kind);
    }
}

TEST(FlushSubnormals, ZeroesOnlySubnormals) {
    // -tiny*100 is still far below the smallest normal, so it is flushed too, and the flush must
    // keep its sign as negative zero. The smallest normal and ordinary values must be left
    // unchanged.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float smallest_normal = std::numeric_limits<float>::min();
    std::vector<float> v{tiny, -tiny * 100, smallest_normal, -1.5f, 0.0f};
    flush_subnormals(v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_TRUE(std::signbit(v[1]));
    EXPECT_EQ(v[2], smallest_normal);
    EXPECT_EQ(v[3], -1.5f);
    EXPECT_EQ(v[4], 0.0f);
}

} // namespace
} // namespace vorx::rt::kernels
