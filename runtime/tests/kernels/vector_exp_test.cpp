// vector_exp against the double-precision exponential, and its edges.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "vector_exp.hpp"

namespace vorx::rt::kernels {
namespace {

// Units in the last place of `got` from the exact value.
double ulps(float got, double exact) {
    const float nearest = static_cast<float>(exact);
    const double ulp = std::nextafter(nearest, std::numeric_limits<float>::infinity()) - nearest;
    return std::abs(got - exact) / ulp;
}

TEST(VectorExp, WithinOneUlpOverTheNormalRange) {
    // Every normal result: e^x from FLT_MIN to FLT_MAX, in a vectorised loop as the callers use it.
    std::vector<float> x, y;
    for (float v = -87.33f; v < 88.72f; v += 7.3e-4f) x.push_back(v);
    y.resize(x.size());
    VORX_SIMD_LOOP()
    for (size_t i = 0; i < x.size(); ++i) y[i] = vector_exp(x[i]);
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, ulps(y[i], std::exp(double{x[i]})));
    EXPECT_LT(worst, 1.0);
}

TEST(VectorExp, Edges) {
    EXPECT_EQ(vector_exp(0.0f), 1.0f);
    EXPECT_EQ(vector_exp(-100.0f), 0.0f);  // would be subnormal or less
    EXPECT_EQ(vector_exp(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(vector_exp(89.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(vector_exp(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(vector_exp(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_LT(ulps(vector_exp(88.72f), std::exp(double{88.72f})), 1.0);  // just below FLT_MAX
}

} // namespace
} // namespace vorx::rt::kernels
