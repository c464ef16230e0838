// Small dense matrix routines after the IMSL routines of the same names:
// each operand is a column-major array with its row count, column count and
// leading dimension (a MatrixView; element (i, j), 0-based, at i + j*ld).
// Non-conforming dimensions, an operand that does not fit its array and an
// order above 50 are programming errors (std::invalid_argument naming the
// routine; every caller passes fixed shapes). A singular matrix is the
// inversion's diagnostic, returned with its result.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "morvelan/diagnostic.h"

namespace morvelan {

// 3x3 matrix, column-major.
using Mat3 = std::array<double, 9>;

// Value-style operations on 3x3 matrices; each sums its products in the
// order of the routine of the same shape below, so results are identical.
Mat3 mul(const Mat3& a, const Mat3& b);  // A B, as dmrrrr
Mat3 transpose(const Mat3& a);
Mat3 add(const Mat3& a, const Mat3& b);   // A + B, as dmsum
Mat3 scale(double alpha, const Mat3& a);  // alpha A, as dmmult
// A^-1 by dlinrg (full-pivot Gauss-Jordan), with the diagnostics of its
// elimination (a singular matrix), in order.
struct Inverse3 {
  Mat3 inv{};
  std::vector<Diagnostic> diagnostics;
};
Inverse3 inverse(const Mat3& a);

// A column-major matrix operand: rows x cols, element (i, j) at
// data[i + j * ld].
template <class T>
struct MatrixView {
  std::span<T> data;
  int rows = 0;
  int cols = 0;
  int ld = 0;
};
using ConstMatrix = MatrixView<const double>;
using MutableMatrix = MatrixView<double>;

// C = A B (IMSL DMRRRR). C must not overlap A or B.
void dmrrrr(const ConstMatrix& a, const ConstMatrix& b, const MutableMatrix& c);

// C = A^T B (IMSL DMXTYF). C must not overlap A or B.
void dmxtyf(const ConstMatrix& a, const ConstMatrix& b, const MutableMatrix& c);

// C = A B^T (IMSL DMXYTF). C must not overlap A or B.
void dmxytf(const ConstMatrix& a, const ConstMatrix& b, const MutableMatrix& c);

// C = A + B, all of the same shape (IMSL DMSUM).
void dmsum(const ConstMatrix& a, const ConstMatrix& b, const MutableMatrix& c);

// B = alpha A, element by element (IMSL DMMULT; A and B may be the same array).
void dmmult(double alpha, const ConstMatrix& a, const MutableMatrix& b);

// Ainv = A^-1 by Gauss-Jordan elimination with full pivoting; A unchanged.
// Order at most 50. A singular matrix is returned as the diagnostics
// singular_matrix (a pivot used twice; its line "SINGULAR MATRIX (DLINRG)")
// and singular_matrix_inverse (a zero pivot; "...b"), in the order met, and
// the elimination goes on; the result is then meaningless.
std::vector<Diagnostic> dlinrg(int n, std::span<const double> a, int lda, std::span<double> ainv, int ldainv);

// Numerical Recipes gaussj: inverts the n x n matrix a (leading dimension
// np) in place and solves for the m right-hand sides in b (leading
// dimension mp). n <= 50. Its diagnostics as dlinrg's.
std::vector<Diagnostic> gaussj(std::span<double> a, int n, int np, std::span<double> b, int m, int mp);

// x(0), x(incx), ..., x((n-1) incx) = value.
void dset(int n, double value, std::span<double> x, int incx);

}  // namespace morvelan
