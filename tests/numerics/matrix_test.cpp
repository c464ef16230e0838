// Matrix products, sum, scaling, inverse, fill and the heapsort. Expected
// values are hand computations (integer matrices, so exact) and closed
// forms (inverse of a diagonal matrix, A A^-1 = I).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "numerics/matrix.h"
#include "numerics/sort.h"
#include "support/diagnostics.h"
#include "test_console.h"

using namespace morvelan;

namespace {

// Column-major 3x3 from rows.
Mat3 rows3(std::initializer_list<double> r) {
  std::vector<double> v(r);
  Mat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i + 3 * j] = v[3 * i + j];
  return m;
}

const Mat3 kA = rows3({1, 2, 3, 4, 5, 6, 7, 8, 10});
const Mat3 kB = rows3({2, 0, 1, -1, 3, 2, 0, 1, -2});

}  // namespace

TEST(MatrixProducts, ThreeByThree) {
  Mat3 ab{}, atb{}, abt{}, sum{};
  dmrrrr({kA, 3, 3, 3}, {kB, 3, 3, 3}, {ab, 3, 3, 3});
  dmxtyf({kA, 3, 3, 3}, {kB, 3, 3, 3}, {atb, 3, 3, 3});
  dmxytf({kA, 3, 3, 3}, {kB, 3, 3, 3}, {abt, 3, 3, 3});
  dmsum({kA, 3, 3, 3}, {kB, 3, 3, 3}, {sum, 3, 3, 3});
  // Worked by hand: A B, A^T B, A B^T (C(i,j) = sum_k A(i,k) B(j,k)), A + B.
  EXPECT_EQ(ab, rows3({0, 9, -1, 3, 21, 2, 6, 34, 3}));
  EXPECT_EQ(atb, rows3({-2, 19, -5, -1, 23, -4, 0, 28, -5}));
  EXPECT_EQ(abt, rows3({5, 11, -4, 14, 23, -7, 24, 37, -12}));
  EXPECT_EQ(sum, rows3({3, 2, 4, 3, 8, 8, 7, 9, 8}));
}

TEST(MatrixProducts, RectangularWithLeadingDimensions) {
  // A is 2x3 stored with lda = 4 (rows 3 and 4 of each column are padding),
  // B is 3x2 with ldb = 3; C = A B is 2x2 stored with ldc = 5.
  const std::vector<double> a = {1, 4, 99, 99, 2, 5, 99, 99, 3, 6, 99, 99};
  const std::vector<double> b = {7, 9, 11, 8, 10, 12};
  std::vector<double> cc(10, -1.0);
  dmrrrr({a, 2, 3, 4}, {b, 3, 2, 3}, {cc, 2, 2, 5});
  EXPECT_EQ(cc, (std::vector<double>{58, 139, -1, -1, -1, 64, 154, -1, -1, -1}));
  // A^T A' where A' is A: 3x3 result of a 2x3 operand.
  std::vector<double> ata(9);
  dmxtyf({a, 2, 3, 4}, {a, 2, 3, 4}, {ata, 3, 3, 3});
  EXPECT_EQ(ata, (std::vector<double>{17, 22, 27, 22, 29, 36, 27, 36, 45}));
  std::vector<double> aat(4);
  dmxytf({a, 2, 3, 4}, {a, 2, 3, 4}, {aat, 2, 2, 2});
  EXPECT_EQ(aat, (std::vector<double>{14, 32, 32, 77}));
}

// Non-conforming dimensions are a programming error naming the routine (every
// caller passes fixed shapes); nothing is written.
TEST(MatrixProducts, NonConformingDimensionsAreAProgrammingError) {
  Mat3 c3{};
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"NON-CONFORMING MATRICES (DMRRRR)", [&] { dmrrrr({kA, 3, 3, 3}, {kB, 2, 3, 3}, {c3, 3, 3, 3}); }},
      {"NON-CONFORMING MATRICES (DMRRRR)", [&] { dmrrrr({kA, 3, 3, 3}, {kB, 3, 3, 3}, {c3, 3, 2, 3}); }},
      {"NON-CONFORMING MATRICES (DMXTYF)", [&] { dmxtyf({kA, 3, 2, 3}, {kB, 3, 3, 3}, {c3, 3, 3, 3}); }},
      {"NON-CONFORMING MATRICES (DMXYTF)", [&] { dmxytf({kA, 3, 3, 3}, {kB, 3, 2, 3}, {c3, 3, 3, 3}); }},
      {"NON-CONFORMING MATRICES (DMSUM)", [&] { dmsum({kA, 3, 3, 3}, {kB, 3, 3, 3}, {c3, 2, 3, 3}); }},
      {"NON-CONFORMING MATRICES (DMMULT)", [&] { dmmult(2.0, {kA, 3, 3, 3}, {c3, 3, 2, 3}); }},
  };
  for (const Case& k : cases) {
    try {
      k.call();
      ADD_FAILURE() << k.what;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), k.what);
    }
  }
  EXPECT_EQ(c3, Mat3{});
}

TEST(MatrixScaling, InPlaceDoubling) {
  Mat3 m = kA;
  dmmult(2.0, {m, 3, 3, 3}, {m, 3, 3, 3});
  EXPECT_EQ(m, rows3({2, 4, 6, 8, 10, 12, 14, 16, 20}));
}

TEST(MatrixInverse, IdentityDiagonalAndGeneral) {
  const Mat3 id = rows3({1, 0, 0, 0, 1, 0, 0, 0, 1});
  Mat3 inv{};
  dlinrg(3, id, 3, inv, 3);
  EXPECT_EQ(inv, id);
  const Mat3 diag = rows3({4, 0, 0, 0, -0.5, 0, 0, 0, 8});
  dlinrg(3, diag, 3, inv, 3);
  EXPECT_EQ(inv, rows3({0.25, 0, 0, 0, -2, 0, 0, 0, 0.125}));
  // A has determinant -3 and the integer adjugate below: A^-1 = adj(A)/det.
  const Mat3 a = kA;
  dlinrg(3, a, 3, inv, 3);
  const Mat3 adj = rows3({2, 4, -3, 2, -11, 6, -3, 6, -3});
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(inv[k], adj[k] / -3.0, 1e-14) << k;
  EXPECT_EQ(a, kA);  // input untouched
  // A covariance-like matrix with very different scales: A A^-1 = I.
  const Mat3 s = rows3({2.5e-3, 1.1e-4, -3.0e-5, 1.1e-4, 4.0e-2, 2.2e-3, -3.0e-5, 2.2e-3, 0.31});
  dlinrg(3, s, 3, inv, 3);
  Mat3 prod{};
  dmrrrr({s, 3, 3, 3}, {inv, 3, 3, 3}, {prod, 3, 3, 3});
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(prod[i + 3 * j], i == j ? 1.0 : 0.0, 1e-14);
  EXPECT_TRUE(dlinrg(3, s, 3, inv, 3).empty());
}

// A singular matrix returns its diagnostics in the order the elimination
// met them; the zero matrix meets a zero pivot first.
TEST(MatrixInverse, SingularMatrixReportsAndReturns) {
  const Mat3 sing = rows3({1, 2, 3, 2, 4, 6, 1, 0, 1});
  Mat3 inv{};
  const std::vector<Diagnostic> said = dlinrg(3, sing, 3, inv, 3);
  const auto zero_pivot = [](const Diagnostic& d) { return d.kind == DiagnosticKind::singular_matrix_inverse; };
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), zero_pivot));
  const Mat3 zero{};
  const std::vector<Diagnostic> z = dlinrg(3, zero, 3, inv, 3);
  ASSERT_FALSE(z.empty());
  EXPECT_TRUE(zero_pivot(z.front()));
  EXPECT_EQ(inverse(zero).diagnostics, z);
  for (const Diagnostic& d : z) EXPECT_FALSE(trouble_line(d).empty());
}

TEST(MatrixInverse, OrderAboveFiftyIsAProgrammingError) {
  std::vector<double> a(51 * 51, 0.0), inv(51 * 51);
  EXPECT_THROW(dlinrg(51, a, 51, inv, 51), std::invalid_argument);
  // Order 50 works: inverse of 2I is I/2.
  std::vector<double> b(50 * 50, 0.0), binv(50 * 50);
  for (int i = 0; i < 50; ++i) b[i + 50 * i] = 2.0;
  EXPECT_TRUE(dlinrg(50, b, 50, binv, 50).empty());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(binv[i + 50 * i], 0.5);
}

TEST(VectorFill, StrideAndCount) {
  std::vector<double> x(7, 1.0);
  dset(3, -2.0, x, 1);
  EXPECT_EQ(x, (std::vector<double>{-2, -2, -2, 1, 1, 1, 1}));
  dset(4, 5.0, x, 2);
  EXPECT_EQ(x, (std::vector<double>{5, -2, 5, 1, 5, 1, 5}));
  dset(0, 9.0, x, 1);
  EXPECT_EQ(x[0], 5.0);
  Mat3 m;
  dset(9, 0.0, m, 1);
  EXPECT_EQ(m, Mat3{});
}

TEST(Heapsort, TableOfCases) {
  struct Case {
    std::vector<double> in, sorted;
  };
  const Case cases[] = {
      {{3, 1, 2, 1, 5}, {1, 1, 2, 3, 5}},
      {{7}, {7}},
      {{2, 1}, {1, 2}},
      {{-1e-99, -99, 99, 0, -99}, {-99, -99, -1e-99, 0, 99}},
      {{5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& k : cases) {
    std::vector<double> out(k.in.size(), -7.0);
    sort_ascending(static_cast<int>(k.in.size()), k.in, out);
    EXPECT_EQ(out, k.sorted);
    std::vector<double> same = k.in;  // in place
    sort_ascending(static_cast<int>(same.size()), same, same);
    EXPECT_EQ(same, k.sorted);
  }
  // n = 0 leaves the output untouched; n smaller than the arrays sorts only
  // the first n values.
  std::vector<double> out = {8, 8};
  sort_ascending(0, std::vector<double>{3, 1}, out);
  EXPECT_EQ(out, (std::vector<double>{8, 8}));
  std::vector<double> part = {4, 3, 2, 1};
  sort_ascending(3, part, part);
  EXPECT_EQ(part, (std::vector<double>{2, 3, 4, 1}));
}

TEST(Heapsort, AgreesWithStdSortOnRandomData) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> len(2, 300);
  std::normal_distribution<double> val(3.0, 1.0);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<double> v(len(gen));
    for (double& x : v) x = std::round(val(gen) * 4) / 4;  // many ties
    std::vector<double> expect = v;
    std::sort(expect.begin(), expect.end());
    std::vector<double> got(v.size());
    sort_ascending(static_cast<int>(v.size()), v, got);
    EXPECT_EQ(got, expect);
  }
}

// The value-style 3x3 operations give the bits of the routines they stand
// for (same products, same order of summation).
TEST(Mat3Values, SameBitsAsTheImslStyleRoutines) {
  std::mt19937 gen(2024);
  std::normal_distribution<double> val(0.0, 3.0);
  for (int trial = 0; trial < 200; ++trial) {
    Mat3 a, b;
    for (double& x : a) x = val(gen);
    for (double& x : b) x = val(gen);
    Mat3 ab, abt, sum, scaled, inv;
    dmrrrr({a, 3, 3, 3}, {b, 3, 3, 3}, {ab, 3, 3, 3});
    dmxytf({a, 3, 3, 3}, {b, 3, 3, 3}, {abt, 3, 3, 3});
    dmsum({a, 3, 3, 3}, {b, 3, 3, 3}, {sum, 3, 3, 3});
    dmmult(0.37, {a, 3, 3, 3}, {scaled, 3, 3, 3});
    dlinrg(3, a, 3, inv, 3);
    EXPECT_EQ(mul(a, b), ab);
    EXPECT_EQ(mul(a, transpose(b)), abt);
    EXPECT_EQ(add(a, b), sum);
    EXPECT_EQ(scale(0.37, a), scaled);
    EXPECT_EQ(inverse(a).inv, inv);
    EXPECT_EQ(transpose(transpose(a)), a);
  }
}
