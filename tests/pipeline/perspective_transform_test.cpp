// The perspective solve, its least-squares fallback and the inverse.
#include "pipeline/perspective_transform.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace vorx {
namespace {

// Maps (x, y) through t, dividing by the homogeneous coordinate.
Point apply(const Transform3& t, double x, double y) {
    // The bottom row t[6], t[7], t[8] gives the homogeneous divisor w; for an affine transform w
    // is 1.
    const double w = t[6] * x + t[7] * y + t[8];
    return {static_cast<float>((t[0] * x + t[1] * y + t[2]) / w), static_cast<float>((t[3] * x + t[4] * y + t[5]) / w)};
}

// Row i reads (i + 1) x[(i + 3) % 8] = 2 (i + 1), so every unknown is 2. The diagonal is all zero,
// so no column can be solved without exchanging rows.
TEST(LuSolve8, SolvesWithRowExchanges) {
    // A permuted diagonal: every column needs a row exchange.
    Matrix8 a{};
    for (int i = 0; i < 8; ++i) a[i][(i + 3) % 8] = i + 1.0;
    Vector8 b;
    for (int i = 0; i < 8; ++i) b[i] = 2.0 * (i + 1.0);
    const auto x = lu_solve8(a, b);
    ASSERT_TRUE(x.has_value());
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ((*x)[i], 2.0);
}

TEST(LuSolve8, ReportsAZeroPivot) {
    Matrix8 a{};
    // Row 7 and column 7 stay zero, so elimination meets a zero pivot and returns no solution.
    for (int i = 0; i < 7; ++i) a[i][i] = 1.0;  // the last column is all zero
    EXPECT_FALSE(lu_solve8(a, Vector8{}).has_value());
}

// A 40 x 20 box at (10, 20) needs only a shift by (-10, -20), held in t[2] and t[5] of the
// row-major matrix.
TEST(SolvePerspectiveTransform, AxisAlignedBoxIsATranslation) {
    const Box box{Point{10, 20}, {50, 20}, {50, 40}, {10, 40}};
    const Transform3 t = solve_perspective_transform(box, 40, 20);
    const Transform3 expected{1, 0, -10, 0, 1, -20, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(t[i], expected[i], 1e-12) << i;
}

// The corners map in order top-left, top-right, bottom-right, bottom-left onto the 80 x 24 output
// rectangle. The 1e-4 tolerance covers the float cast in apply.
TEST(SolvePerspectiveTransform, MapsTheCornersOfATiltedQuadrilateral) {
    const Box box{Point{12.5f, 3}, {90, 17}, {86, 40.25f}, {8, 28}};
    const Transform3 t = solve_perspective_transform(box, 80, 24);
    const Point expected[4] = {{0, 0}, {80, 0}, {80, 24}, {0, 24}};
    for (int i = 0; i < 4; ++i) {
        const Point p = apply(t, box[i].x, box[i].y);
        EXPECT_NEAR(p.x, expected[i].x, 1e-4);
        EXPECT_NEAR(p.y, expected[i].y, 1e-4);
    }
}

TEST(SolvePerspectiveTransform, DegenerateBoxFallsBackToAUnitSingularVector) {
    // All corners in one point: the exact system is singular.
    const Box box{Point{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    const Transform3 t = solve_perspective_transform(box, 0, 0);
    double norm = 0.0;
    for (double v : t) norm += v * v;
    // The fallback fixes only the Euclidean length of all nine entries; the test does not check
    // their values.
    EXPECT_NEAR(std::sqrt(norm), 1.0, 1e-9);
}

// Scaling by 2 and 4 with a shift of (4, 8) inverts to scaling by 0.5 and 0.25 with a shift of (-4
// / 2, -8 / 4) = (-2, -2).
TEST(InvertTransform, InvertsByTheAdjugate) {
    const Transform3 t{2, 0, 4, 0, 4, 8, 0, 0, 1};
    const auto inv = invert_transform(t);
    ASSERT_TRUE(inv.ok());
    const Transform3 expected{0.5, 0, -2, 0, 0.25, -2, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ((*inv)[i], expected[i]) << i;
}

TEST(InvertTransform, SingularMatrixIsAnImageError) {
    // The second row is twice the first, so the determinant is 0.
    const auto inv = invert_transform(Transform3{1, 2, 3, 2, 4, 6, 0, 0, 1});
    ASSERT_FALSE(inv.ok());
    EXPECT_EQ(inv.error(), OcrError::image("Matrix is not invertible"));
    EXPECT_EQ(inv.error().to_string(), "Image processing error: Matrix is not invertible");
}

// A NaN entry makes the determinant NaN, which is not reported as singular, so the result is ok
// and may hold NaN entries.
TEST(InvertTransform, NanDeterminantGoesOn) {
    EXPECT_TRUE(invert_transform(Transform3{NAN, 0, 0, 0, 1, 0, 0, 0, 1}).ok());
}

} // namespace
} // namespace vorx
