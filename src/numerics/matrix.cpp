// Small dense matrix routines (IMSL calling conventions), column-major.
#include "numerics/matrix.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "support/diagnostics.h"

namespace morvelan {

namespace {

[[noreturn]] void nonconforming(const char* name) {
  throw std::invalid_argument(std::string("NON-CONFORMING MATRICES (") + name + ")");
}

// Guards the storage: an operand with nr rows, nc columns and leading
// dimension ld must fit its array. A violation is a programming error.
void check_storage(std::size_t size, int nr, int nc, int ld, const char* name) {
  // The last element sits at ld*(nc-1) + nr - 1, so the final column needs only nr entries: nr =
  // 3, nc = 3, ld = 5 needs 13 elements, not 15. An empty operand skips this test, which also
  // keeps nc - 1 from wrapping to a huge size_t when nc is 0.
  if (nr < 0 || nc < 0 || ld < (nr > 1 ? nr : 1) ||
      (nr > 0 && nc > 0 && static_cast<std::size_t>(ld) * static_cast<std::size_t>(nc - 1) +
                                   static_cast<std::size_t>(nr) > size))
    throw std::invalid_argument(std::string(name) + ": operand does not fit its array");
}

template <class T>
void check_storage(const MatrixView<T>& m, const char* name) {
  check_storage(m.data.size(), m.rows, m.cols, m.ld, name);
}

}  // namespace

Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 c;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += a[i + k * 3] * b[k + j * 3];
      c[i + j * 3] = s;
    }
  return c;
}

Mat3 transpose(const Mat3& a) {
  Mat3 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[j + i * 3] = a[i + j * 3];
  return t;
}

Mat3 add(const Mat3& a, const Mat3& b) {
  Mat3 c;
  for (int k = 0; k < 9; ++k) c[k] = a[k] + b[k];
  return c;
}

Mat3 scale(double alpha, const Mat3& a) {
  Mat3 c;
  for (int k = 0; k < 9; ++k) c[k] = alpha * a[k];
  return c;
}

Inverse3 inverse(const Mat3& a) {
  Inverse3 r;
  // dlinrg works on a copy, so a stays intact. r.inv is filled even for a singular matrix; only
  // the diagnostics tell the two cases apart.
  r.diagnostics = dlinrg(3, a, 3, r.inv, 3);
  return r;
}

void dmrrrr(const ConstMatrix& a, const ConstMatrix& b, const MutableMatrix& c) {
  // Shape and storage are both checked before the first write, so a throw leaves c as it was.
  if (a.cols != b.rows || a.rows != c.rows || b.cols != c.cols) nonconforming("DMRRRR");
  check_storage(a, "dmrrrr");
  check_storage(b, "dmrrrr");
  check_storage(c, "dmrrrr");
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < b.cols; ++j) {
      double s = 0.0;
      for (int k = 0; k < a.cols; ++k) s += a.data[i + k * a.ld] * b.data[k + j * b.ld];
      // Stored at once, while later elements still have to read a and b; this is why c must not
      // share their storage.
      c.data[i + j * c.ld] = s;
    }
}

void dmxtyf(const ConstMatrix& a, const ConstMatrix& b, const MutableMatrix& c) {
  if (a.rows != b.rows || a.cols != c.rows || b.cols != c.cols) nonconforming("DMXTYF");
  check_storage(a, "dmxtyf");
  check_storage(b, "dmxtyf");
  check_storage(c, "dmxtyf");
  for (int i = 0; i < a.cols; ++i)
    for (int j = 0; j < b.cols; ++j) {
      double s = 0.0;
      // k runs down a column of a and a column of b, so the transpose is never formed and both
      // operands are read with stride 1.
      for (int k = 0; k < a.rows; ++k) s += a.data[k + i * a.ld] * b.data[k + j * b.ld];
      c.data[i + j * c.ld] = s;
    }
}

void dmxytf(const ConstMatrix& a, const ConstMatrix& b, const MutableMatrix& c) {
  if (a.cols != b.cols || a.rows != c.rows || b.rows != c.cols) nonconforming("DMXYTF");
  check_storage(a, "dmxytf");
  check_storage(b, "dmxytf");
  check_storage(c, "dmxytf");
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < b.rows; ++j) {
      double s = 0.0;
      // Row i of a meets row j of b, so k steps both operands by their leading dimensions.
      for (int k = 0; k < a.cols; ++k) s += a.data[i + k * a.ld] * b.data[j + k * b.ld];
      c.data[i + j * c.ld] = s;
    }
}

void dmsum(const ConstMatrix& a, const ConstMatrix& b, const MutableMatrix& c) {
  if (a.rows != b.rows || a.cols != b.cols || b.rows != c.rows || b.cols != c.cols)
    nonconforming("DMSUM");
  check_storage(a, "dmsum");
  check_storage(b, "dmsum");
  check_storage(c, "dmsum");
  // Each element depends only on the elements at the same (i, j), so c may be the same array as a
  // or b if the leading dimensions agree.
  for (int j = 0; j < a.cols; ++j)
    for (int i = 0; i < a.rows; ++i) c.data[i + j * c.ld] = a.data[i + j * a.ld] + b.data[i + j * b.ld];
}

void dmmult(double alpha, const ConstMatrix& a, const MutableMatrix& b) {
  if (a.rows != b.rows || a.cols != b.cols) nonconforming("DMMULT");
  check_storage(a, "dmmult");
  check_storage(b, "dmmult");
  for (int j = 0; j < a.cols; ++j)
    for (int i = 0; i < a.rows; ++i) b.data[i + j * b.ld] = alpha * a.data[i + j * a.ld];
}

// Each of the n passes picks the largest element outside the rows and columns already used, swaps
// its row onto the diagonal and clears the rest of its column. The inverse grows in the places the
// elimination frees, and the column order is repaired at the end.
std::vector<Diagnostic> gaussj(std::span<double> a, int n, int np, std::span<double> b, int m, int mp) {
  // Sizes the bookkeeping arrays below, so the order must be tested before they are indexed.
  constexpr int nmax = 50;
  if (n > nmax) throw std::invalid_argument("MATRIX ORDER EXCEEDS 50 (DLINRG)");
  std::vector<Diagnostic> said;
  if (n <= 0) return said;
  check_storage(a.size(), n, n, np, "gaussj");
  if (m > 0) check_storage(b.size(), n, m, mp, "gaussj");
  auto A = [&](int i, int j) -> double& { return a[i + j * np]; };
  auto B = [&](int i, int j) -> double& { return b[i + j * mp]; };
  // ipiv marks the columns already used as pivots; indxr and indxc keep the row and column where
  // each pass found its pivot, for the final column swaps.
  std::array<int, nmax> ipiv{}, indxr{}, indxc{};
  for (int i = 0; i < n; ++i) {
    // With big at 0 and the test below being >=, a block of zeros still yields a pivot position,
    // and among equal candidates the last one scanned wins.
    double big = 0.0;
    int irow = -1, icol = -1;
    for (int j = 0; j < n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 0; k < n; ++k) {
        if (ipiv[k] == 0) {
          if (std::fabs(A(j, k)) >= big) {
            big = std::fabs(A(j, k));
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          said.push_back(diagnostic(DiagnosticKind::singular_matrix));
        }
      }
    }
    if (icol < 0) {
      // Only NaN candidates remain: take the first unused row and column so
      // that the elimination stays within the matrix.
      for (int j = 0; j < n && icol < 0; ++j)
        if (ipiv[j] == 0) irow = icol = j;
    }
    ++ipiv[icol];
    // Only rows are moved, in a and b alike. The matching column exchange is left implicit and
    // made up for after the last pass.
    if (irow != icol) {
      for (int l = 0; l < n; ++l) std::swap(A(irow, l), A(icol, l));
      for (int l = 0; l < m; ++l) std::swap(B(irow, l), B(icol, l));
    }
    indxr[i] = irow;
    indxc[i] = icol;
    // A zero pivot is reported but does not stop the pass: pivinv becomes infinite and spreads
    // through the result, so callers must look at the diagnostics before using it.
    if (A(icol, icol) == 0.0) {
      said.push_back(diagnostic(DiagnosticKind::singular_matrix_inverse));
    }
    const double pivinv = 1.0 / A(icol, icol);
    // Putting 1 here before the scaling leaves 1/pivot in the slot, which is the inverse's own
    // entry: a pivot of 4 becomes 0.25.
    A(icol, icol) = 1.0;
    for (int l = 0; l < n; ++l) A(icol, l) *= pivinv;
    for (int l = 0; l < m; ++l) B(icol, l) *= pivinv;
    for (int ll = 0; ll < n; ++ll) {
      if (ll == icol) continue;
      // The factor must be saved before its slot is zeroed; the subtraction then leaves -dum/pivot
      // there, again an entry of the inverse.
      const double dum = A(ll, icol);
      A(ll, icol) = 0.0;
      for (int l = 0; l < n; ++l) A(ll, l) -= A(icol, l) * dum;
      for (int l = 0; l < m; ++l) B(ll, l) -= B(icol, l) * dum;
    }
  }
  // Undoes the implicit column exchanges, last pass first. For rows (0, 2) and (4, 0) the first
  // pivot is the 4 at row 1, column 0; elimination ends with diag(0.25, 0.5), and swapping columns
  // 0 and 1 gives the inverse, rows (0, 0.25) and (0.5, 0).
  for (int l = n - 1; l >= 0; --l) {
    if (indxr[l] != indxc[l])
      for (int k = 0; k < n; ++k) std::swap(A(k, indxr[l]), A(k, indxc[l]));
  }
  return said;
}

std::vector<Diagnostic> dlinrg(int n, std::span<const double> a, int lda, std::span<double> ainv, int ldainv) {
  if (n <= 0) return {};
  check_storage(a.size(), n, n, lda, "dlinrg");
  check_storage(ainv.size(), n, n, ldainv, "dlinrg");
  // Copied element by element because lda and ldainv may differ.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) ainv[i + j * ldainv] = a[i + j * lda];
  // With m = 0 the right-hand side is never touched, so an empty span will do. The order limit is
  // enforced in there, after ainv has already been overwritten.
  return gaussj(ainv, n, ldainv, std::span<double>(), 0, 1);
}

void dset(int n, double value, std::span<double> x, int incx) {
  if (n <= 0) return;
  // A negative incx counts by its magnitude, so the walk starts at x[0] for either sign.
  const std::size_t step = static_cast<std::size_t>(incx < 0 ? -incx : incx);
  // With a zero step all n writes would land on x[0], so one is enough.
  if (step == 0) {
    x[0] = value;
    return;
  }
  // The last index written is (n-1)*step: n = 3 with incx = 2 needs 5 elements.
  if ((static_cast<std::size_t>(n) - 1) * step + 1 > x.size())
    throw std::invalid_argument("dset: vector does not fit its array");
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) x[i * step] = value;
}

}  // namespace morvelan
