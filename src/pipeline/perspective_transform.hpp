// The perspective transform that maps a text box onto an upright W x H rectangle: an exact
// 8 x 8 solve with a least-squares fallback, and the inverse the warp samples through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/result.hpp"
#include "ocr/error.hpp"
#include "pipeline/types.hpp"

namespace vorx {

// A 3 x 3 matrix in row order: t00, t01, t02, t10, ..., t22.
using Transform3 = std::array<double, 9>;

using Matrix8 = std::array<std::array<double, 8>, 8>;
using Vector8 = std::array<double, 8>;

// Solves a * q = b by LU decomposition with partial pivoting (the first row of largest
// magnitude on a tie; a column without a non-zero candidate is left as it is). Empty when a
// diagonal entry of the upper factor is exactly zero.
std::optional<Vector8> lu_solve8(const Matrix8& a, const Vector8& b);

// The transform taking the box's corners to (0, 0), (W, 0), (W, H), (0, H). The exact solve
// is used when its residual is below 1e-8; otherwise the singular vector of the smallest
// singular value of the least-squares system. Never fails.
Transform3 solve_perspective_transform(const Box& box, int32_t width, int32_t height);

// The inverse by the adjugate; ImageError "Matrix is not invertible" when the determinant is
// exactly zero (a NaN determinant goes on).
Result<Transform3, OcrError> invert_transform(const Transform3& t);

} // namespace vorx
