// Small dense matrix routines with the calling conventions of the IMSL
// routines of the same names: each operand is a column-major array with its
// row count, column count and leading dimension (element (i, j), 0-based, at
// i + j*ld). Non-conforming dimensions write
// " NON-CONFORMING MATRICES (<NAME>)" and end the run.
#pragma once

#include <array>
#include <span>

#include "support/context.h"

namespace morvelan {

// 3x3 matrix, column-major.
using Mat3 = std::array<double, 9>;

// Value-style operations on 3x3 matrices; each sums its products in the
// order of the routine of the same shape below, so results are identical.
Mat3 mul(const Mat3& a, const Mat3& b);  // A B, as dmrrrr
Mat3 transpose(const Mat3& a);
Mat3 add(const Mat3& a, const Mat3& b);   // A + B, as dmsum
Mat3 scale(double alpha, const Mat3& a);  // alpha A, as dmmult
// A^-1 by dlinrg (full-pivot Gauss-Jordan), with its singular-matrix message.
Mat3 inverse(Context& ctx, const Mat3& a);

// C = A B (nca = nrb, nra = nrc, ncb = ncc). C must not overlap A or B.
void dmrrrr(Context& ctx, int nra, int nca, std::span<const double> a, int lda,
            int nrb, int ncb, std::span<const double> b, int ldb,
            int nrc, int ncc, std::span<double> c, int ldc);

// C = A^T B (nra = nrb, nca = nrc, ncb = ncc). C must not overlap A or B.
void dmxtyf(Context& ctx, int nra, int nca, std::span<const double> a, int lda,
            int nrb, int ncb, std::span<const double> b, int ldb,
            int nrc, int ncc, std::span<double> c, int ldc);

// C = A B^T (nca = ncb, nra = nrc, nrb = ncc). C must not overlap A or B.
void dmxytf(Context& ctx, int nra, int nca, std::span<const double> a, int lda,
            int nrb, int ncb, std::span<const double> b, int ldb,
            int nrc, int ncc, std::span<double> c, int ldc);

// C = A + B (all of the same shape).
void dmsum(Context& ctx, int nra, int nca, std::span<const double> a, int lda,
           int nrb, int ncb, std::span<const double> b, int ldb,
           int nrc, int ncc, std::span<double> c, int ldc);

// B = alpha A, element by element (A and B may be the same array).
void dmmult(Context& ctx, double alpha, int nra, int nca, std::span<const double> a, int lda,
            int nrb, int ncb, std::span<double> b, int ldb);

// Ainv = A^-1 by Gauss-Jordan elimination with full pivoting; A unchanged.
// Order at most 50. A singular matrix writes "SINGULAR MATRIX (DLINRG)"
// (or "...b" for a zero pivot) and the elimination goes on; the result is
// then meaningless.
void dlinrg(Context& ctx, int n, std::span<const double> a, int lda,
            std::span<double> ainv, int ldainv);

// Numerical Recipes gaussj: inverts the n x n matrix a (leading dimension
// np) in place and solves for the m right-hand sides in b (leading
// dimension mp). n <= 50.
void gaussj(Context& ctx, std::span<double> a, int n, int np, std::span<double> b, int m, int mp);

// x(0), x(incx), ..., x((n-1) incx) = value.
void dset(int n, double value, std::span<double> x, int incx);

}  // namespace morvelan
