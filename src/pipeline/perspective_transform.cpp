// Perspective transform solve: exact LU first, SVD of the normal matrix as the fallback.
#include "pipeline/perspective_transform.hpp"

#include <cmath>
#include <utility>

#include <Eigen/SVD>

namespace vorx {

// LU in place: the multipliers are stored below the diagonal as the unit lower factor, and the
// upper factor sits on and above it. `row_of` follows every row swap so that `b` can be permuted
// the same way before substitution.
std::optional<Vector8> lu_solve8(const Matrix8& a, const Vector8& b) {
    Matrix8 lu = a;
    std::array<int, 8> row_of{0, 1, 2, 3, 4, 5, 6, 7};  // the permutation applied to b
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        // Partial pivoting scans this column from the diagonal down for the largest magnitude; the
        // strict `>` keeps the first row on a tie.
        double largest = std::fabs(lu[col][col]);
        for (int r = col + 1; r < 8; ++r) {
            const double magnitude = std::fabs(lu[r][col]);
            if (magnitude > largest) {
                largest = magnitude;
                pivot = r;
            }
        }
        if (largest == 0.0) continue;  // nothing to eliminate; the solve reports the zero pivot
        if (pivot != col) {
            std::swap(lu[pivot], lu[col]);
            // Swapping the origin index along with the row keeps `row_of[r]` naming the row of `b`
            // that now sits at position r.
            std::swap(row_of[pivot], row_of[col]);
        }
        const double diag = lu[col][col];
        for (int r = col + 1; r < 8; ++r) {
            const double factor = lu[r][col] / diag;
            // The multiplier goes into the entry it has just zeroed, which builds the lower factor
            // used in forward substitution.
            lu[r][col] = factor;
            for (int c = col + 1; c < 8; ++c) lu[r][c] -= factor * lu[col][c];
        }
    }

    Vector8 x;
    // Applies the recorded permutation to `b` before the forward pass.
    for (int r = 0; r < 8; ++r) x[r] = b[row_of[r]];
    for (int r = 1; r < 8; ++r) {  // unit lower factor
        for (int c = 0; c < r; ++c) x[r] -= lu[r][c] * x[c];
    }
    for (int r = 7; r >= 0; --r) {  // upper factor
        // A zero pivot, from a skipped column or from exact cancellation, returns empty instead of
        // dividing, which sends the caller to the least-squares path.
        if (lu[r][r] == 0.0) return std::nullopt;
        for (int c = r + 1; c < 8; ++c) x[r] -= lu[r][c] * x[c];
        x[r] /= lu[r][r];
    }
    return x;
}

namespace {

// The singular vector of N = M^T M belonging to its smallest singular value.
Transform3 least_squares_transform(const Matrix8& a, const Vector8& b) {
    // The augmented matrix [A | -b] satisfies M * (q, 1) = A q - b, so the vector minimising |M t|
    // gives q up to scale.
    Eigen::Matrix<double, 8, 9> m;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) m(r, c) = a[r][c];
        m(r, 8) = -b[r];
    }
    const Eigen::Matrix<double, 9, 9> n = m.transpose() * m;
    // JacobiSVD orders the singular values decreasingly, the columns of U with them.
    const Eigen::JacobiSVD<Eigen::Matrix<double, 9, 9>> svd(n, Eigen::ComputeFullU);
    Transform3 t;
    // The last column of U is the unit vector of the smallest singular value. Here t has length 1,
    // whereas the exact branch sets t22 to 1.
    for (int i = 0; i < 9; ++i) t[i] = svd.matrixU()(i, 8);
    return t;
}

} // namespace

Transform3 solve_perspective_transform(const Box& box, int32_t width, int32_t height) {
    // Rounding through float first means sides above 2^24 lose their low bits.
    const double w = static_cast<double>(static_cast<float>(width));
    const double h = static_cast<double>(static_cast<float>(height));
    // Target corners in order (0,0), (w,0), (w,h), (0,h) are matched with box[0] to box[3].
    const std::array<double, 4> u{0.0, w, w, 0.0};
    const std::array<double, 4> v{0.0, 0.0, h, h};

    Matrix8 a{};
    Vector8 b{};
    for (int i = 0; i < 4; ++i) {
        const double x = box[i].x;
        const double y = box[i].y;
        // Multiplying out u = (q0 x + q1 y + q2) / (q6 x + q7 y + 1) gives q0 x + q1 y + q2 - q6 x
        // u - q7 y u = u; row 4+i does the same for v.
        a[i] = {x, y, 1.0, 0.0, 0.0, 0.0, -x * u[i], -y * u[i]};
        a[4 + i] = {0.0, 0.0, 0.0, x, y, 1.0, -x * v[i], -y * v[i]};
        b[i] = u[i];
        b[4 + i] = v[i];
    }

    // The residual check rejects an LU answer that does not satisfy the equations, as can happen
    // for a nearly singular system.
    if (const auto q = lu_solve8(a, b)) {
        double squares = 0.0;
        for (int r = 0; r < 8; ++r) {
            double residual = 0.0;
            for (int c = 0; c < 8; ++c) residual += a[r][c] * (*q)[c];
            residual -= b[r];
            squares += residual * residual;
        }
        if (std::sqrt(squares) < 1e-8) {  // false for a NaN norm too
            const Vector8& s = *q;
            return {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], 1.0};
        }
    }
    return least_squares_transform(a, b);
}

Result<Transform3, OcrError> invert_transform(const Transform3& t) {
    const auto [t00, t01, t02, t10, t11, t12, t20, t21, t22] = t;
    // The determinant is computed by cofactor expansion along the first row.
    const double det = t00 * (t11 * t22 - t12 * t21) - t01 * (t10 * t22 - t12 * t20) +
                       t02 * (t10 * t21 - t11 * t20);
    if (det == 0.0) return Err(OcrError::image("Matrix is not invertible"));
    // The adjugate (transposed cofactors) is divided by the determinant; for example, the identity
    // has det 1 and returns itself.
    return Transform3{
        (t11 * t22 - t12 * t21) / det, (t02 * t21 - t01 * t22) / det, (t01 * t12 - t02 * t11) / det,
        (t12 * t20 - t10 * t22) / det, (t00 * t22 - t02 * t20) / det, (t02 * t10 - t00 * t12) / det,
        (t10 * t21 - t11 * t20) / det, (t01 * t20 - t00 * t21) / det, (t00 * t11 - t01 * t10) / det,
    };
}

} // namespace vorx
