// The four matrix-vector products of every storage type and every form a
// block can hold, against dense products of matrices built in the test from
// the definition of each type.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "matrix_reference.h"

namespace {

using matref::Dense;

// Exactly representable as a double, so it can be compared with EXPECT_EQ, and far outside the
// range of the random entries.
const double SENTINEL = 12345.0;

// The generator is passed by reference, so successive calls continue one sequence and give
// different vectors.
std::vector<double> random_vector(int len, std::mt19937& g) {
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    std::vector<double> v(len);
    for (double& e : v) e = d(g);
    return v;
}

// y holds `len` entries followed by two sentinels that no product may touch.
void expect_result(const std::vector<double>& y, const std::vector<double>& want,
                   const std::string& what) {
    const size_t len = want.size();
    // The assertion guards the indexing below, which reads the two entries after the result.
    ASSERT_EQ(y.size(), len + 2);
    // The tolerance is absolute near zero and relative for large values: for an expected 9 it is
    // 1e-12. An entry that is still NaN fails as well, because comparisons with NaN are false.
    for (size_t i = 0; i < len; ++i)
        EXPECT_NEAR(y[i], want[i], 1e-13 * (1.0 + std::fabs(want[i]))) << what << " entry " << i;
    EXPECT_EQ(y[len], SENTINEL) << what << ": wrote past y";
    EXPECT_EQ(y[len + 1], SENTINEL) << what << ": wrote past y";
}

// All four products of M (block part `block`, ncols columns) against D.
void check_products(MatrixQuorvex& M, const Dense& D, int block, int ncols,
                    const std::string& what) {
    // The fixed seed makes each call draw the same vectors for the same sizes, so the different
    // forms of one block are tested on identical input.
    std::mt19937 g(11);
    const std::vector<double> x = random_vector(D.n, g);
    const std::vector<double> xt = random_vector(D.m, g);
    const std::vector<double> y0 = random_vector(D.m, g);
    const std::vector<double> y0t = random_vector(D.n, g);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // y = M x: every entry is written (the NaN fill must disappear)
    std::vector<double> y(D.m + 2, nan);
    y[D.m] = y[D.m + 1] = SENTINEL;
    M.mul_Mv(y.data(), x.data(), block);
    const std::vector<double> Mx = D.Mx(x);
    expect_result(y, Mx, what + " mul_Mv");

    // y += M x
    y.assign(y0.begin(), y0.end());
    // assign() cut the vector back to the D.m start values, so the two guards have to be appended
    // again.
    y.push_back(SENTINEL), y.push_back(SENTINEL);
    M.add_mul_Mv(y.data(), x.data(), block);
    std::vector<double> want(D.m);
    for (int i = 0; i < D.m; ++i) want[i] = y0[i] + Mx[i];
    expect_result(y, want, what + " add_mul_Mv");

    // y = M' x
    std::vector<double> yt(D.n + 2, nan);
    yt[D.n] = yt[D.n + 1] = SENTINEL;
    // The transposed products get the column count as an argument because a splitting block does
    // not know it: its n is 0 after creation.
    M.mul_Mtv(yt.data(), xt.data(), block, ncols);
    const std::vector<double> Mtx = D.Mtx(xt);
    expect_result(yt, Mtx, what + " mul_Mtv");

    // y += M' x
    yt.assign(y0t.begin(), y0t.end());
    yt.push_back(SENTINEL), yt.push_back(SENTINEL);
    M.add_mul_Mtv(yt.data(), xt.data(), block, ncols);
    std::vector<double> wantt(D.n);
    for (int j = 0; j < D.n; ++j) wantt[j] = y0t[j] + Mtx[j];
    expect_result(yt, wantt, what + " add_mul_Mtv");
}

TEST(MatrixProducts, EveryStorageTypeInEveryForm) {
    for (int kind = 0; kind < matref::NUM_KINDS; ++kind) {
        const std::string name = matref::kind_name(kind);
        MatrixQuorvex M;
        const Dense D = matref::build(M, kind);
        // The vectors in check_products are sized from D, so a block of another size would read or
        // write outside them. The test stops here instead.
        ASSERT_EQ(M.m, D.m) << name;
        ASSERT_EQ(M.n, D.n) << name;
        // As created (triplets for GENERAL, native data for the others).
        check_products(M, D, 0, D.n, name + " native");
        // These two kinds are checked in their native form only and take no part in the
        // conversions below.
        if (kind == matref::K_GEN_SYM_UPTR || kind == matref::K_TRIDIAG_SHIFTED) continue;
        // A GENERAL block has no native data for a second form to stand beside, so it skips this
        // step.
        if (kind != matref::K_GENERAL) {
            // General form built beside the native data, type kept.
            M.native_to_general(false, -1, -1);
            ASSERT_TRUE(M.is_rowwise) << name;
            ASSERT_NE(M.type, GENERAL) << name;
            check_products(M, D, 0, D.n, name + " with general form");
        }
        // GENERAL for good, row-wise (beside sorted triplets).
        M.native_to_general(true, -1, -1);
        ASSERT_EQ(M.type, GENERAL) << name;
        ASSERT_TRUE(M.is_rowwise && M.is_ija) << name;
        check_products(M, D, 0, D.n, name + " row-wise");
        // Column-wise only.
        M.row_wise_to_column_wise_format();
        ASSERT_TRUE(M.is_colwise && !M.is_rowwise && !M.is_ija) << name;
        check_products(M, D, 0, D.n, name + " column-wise");
    }
}

TEST(MatrixProducts, TripletOnlyGeneralBlockIsConvertedOnce) {
    MatrixQuorvex M;
    const Dense D = matref::build(M, matref::K_GENERAL);
    ASSERT_TRUE(M.is_ija && !M.is_rowwise);
    std::vector<double> x(D.n, 1.0), y(D.m);
    // The first product builds the row-wise form and leaves the triplets sorted by row, then by
    // column. Equal columns within a row are accepted by the check below.
    M.mul_Mv(y.data(), x.data(), 0);
    EXPECT_TRUE(M.is_ija && M.is_rowwise && !M.is_colwise);
    for (int k = 1; k < M.nz; ++k)
        EXPECT_TRUE(M.irowa[k - 1] < M.irowa[k] ||
                    (M.irowa[k - 1] == M.irowa[k] && M.icola[k - 1] <= M.icola[k]));
    const int* starts = M.inirowa;
    // x is overwritten here, which does no harm as only the address of the row starts matters: a
    // new conversion would normally allocate another array.
    M.mul_Mtv(x.data(), y.data(), 0, D.n);
    EXPECT_EQ(M.inirowa, starts) << "a second product must not convert again";
}

TEST(MatrixProducts, SplittingLinkEveryBlockForOneToFourBlocks) {
    const int first = 1, last = 2, ncols = 5;
    for (int k = 1; k <= 4; ++k) {
        MatrixQuorvex M;
        M.create_splitting_matrix(k, first, last);
        // Columns 1 and 2 are shared, two per link, so k = 1 gives a matrix without rows and k = 4
        // gives 6 rows.
        ASSERT_EQ(M.m, (k - 1) * 2);
        for (int b = 0; b < k; ++b) {
            const Dense D = matref::splitting_part(k, first, last, b, ncols);
            const std::string what = "k=" + std::to_string(k) + " block " + std::to_string(b);
            check_products(M, D, b, ncols, what);
            // The products read the native data, whatever part is built.
            M.native_to_general(false, (b + 1) % k, ncols);
            check_products(M, D, b, ncols, what + " with another part built");
        }
    }
}

TEST(MatrixProducts, HandComputedValues) {
    using V = std::vector<double>;
    {   // [I I] with m = 2
        MatrixQuorvex M;
        M.create_idty_idty_matrix(2);
        // Each row adds one entry from each half of x: 1 + 3 = 4 and 2 + 4 = 6.
        const double x[] = {1, 2, 3, 4}, xt[] = {1, 2};
        V y(2), yt(4);
        M.mul_Mv(y.data(), x, 0);
        EXPECT_EQ(y, V({4, 6}));
        M.mul_Mtv(yt.data(), xt, 0, 4);
        EXPECT_EQ(yt, V({1, 2, 1, 2}));
    }
    for (bool oriented : {true, false}) {  // arcs 0->1, 1->2, 2->0 on 3 nodes
        MatrixQuorvex M;
        int *src, *dst;
        M.create_network_matrix(3, 3, src, dst, oriented);
        src[0] = 0, dst[0] = 1, src[1] = 1, dst[1] = 2, src[2] = 2, dst[2] = 0;
        // Six entries cover the nonoriented case, while the oriented one has just three columns.
        // One unit on each arc of the cycle balances at every node, so the product is zero.
        const double x[] = {1, 1, 1, 0, 0, 0}, xt[] = {1, 2};
        V y(2), yt(M.n);
        M.mul_Mv(y.data(), x, 0);
        EXPECT_EQ(y, V({0, 0}));
        M.mul_Mtv(yt.data(), xt, 0, M.n);
        // An arc gives x[source] - x[destination], with node 2 counting as 0 because it has no
        // row: 1 - 2 = -1, then 2 - 0 = 2, then 0 - 1 = -1. The nonoriented network appends the
        // same values negated.
        EXPECT_EQ(yt, oriented ? V({-1, 2, -1}) : V({-1, 2, -1, 1, -2, 1}));
    }
    {   // SPLITTING k = 3, s = 2, first = 0, middle block 1
        MatrixQuorvex M;
        M.create_splitting_matrix(3, 0, 1);
        // The middle block enters the first link with -1 and the second with +1, so y = (-5, -7,
        // 5, 7). Column 2 is not shared, so the 9 has no effect.
        const double x[] = {5, 7, 9}, xt[] = {1, 2, 3, 4};
        V y(4), yt(3);
        M.mul_Mv(y.data(), x, 1);
        EXPECT_EQ(y, V({-5, -7, 5, 7}));
        M.mul_Mtv(yt.data(), xt, 1, 3);
        // Each shared column subtracts the first link and adds the second: -1 + 3 = 2 and -2 + 4 =
        // 2. The unshared column gives 0.
        EXPECT_EQ(yt, V({2, 2, 0}));
    }
}

TEST(MatrixProducts, OneBlockLinkAndForeignBlockContributeNothing) {
    MatrixQuorvex M;
    M.create_splitting_matrix(1, 0, 2);  // no rows
    std::vector<double> x(4, 1.0), y{SENTINEL}, yt(4, 3.0);
    M.mul_Mv(y.data(), x.data(), 0);
    M.add_mul_Mv(y.data(), x.data(), 0);
    EXPECT_EQ(y[0], SENTINEL);  // the link has no rows: nothing written
    // y serves as input here. With no rows nothing is added, so yt keeps its 3.0, whereas the
    // plain product below must still clear all four entries.
    M.add_mul_Mtv(yt.data(), y.data(), 0, 4);
    EXPECT_EQ(yt, std::vector<double>(4, 3.0));
    M.mul_Mtv(yt.data(), y.data(), 0, 4);
    EXPECT_EQ(yt, std::vector<double>(4, 0.0));

    // A block index outside the link: zero product, nothing accumulated.
    MatrixQuorvex S;
    S.create_splitting_matrix(3, 0, 1);
    std::vector<double> z(4, 2.0), xz(3, 1.0);
    // The blocks of this link are 0 to 2, so 3 lies just above the range and the -1 below lies
    // just under it.
    S.add_mul_Mv(z.data(), xz.data(), 3);
    EXPECT_EQ(z, std::vector<double>(4, 2.0));
    S.mul_Mv(z.data(), xz.data(), -1);
    EXPECT_EQ(z, std::vector<double>(4, 0.0));
}

TEST(MatrixProducts, RefusedTypesAndMissingForms) {
    MatrixQuorvex M;
    M.create_identity_matrix(2);
    M.type = static_cast<TYPE_MATRIX>(10);
    double x[2] = {1, 1}, y[2];
    // All four products are tried in turn, and ADD_FAILURE is reached only if the call did not
    // throw.
    for (int op = 0; op < 4; ++op) {
        try {
            if (op == 0) M.mul_Mv(y, x, 0);
            if (op == 1) M.mul_Mtv(y, x, 0, 2);
            if (op == 2) M.add_mul_Mv(y, x, 0);
            if (op == 3) M.add_mul_Mtv(y, x, 0, 2);
            ADD_FAILURE() << "type 10 accepted by operation " << op;
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_NOT_FOR_MATRIX_TYPE);
            EXPECT_EQ(e.file, "MatrixQuorvex");
        }
    }
    // The block gets back the type it was created with before its destructor runs.
    M.type = IDENTITY;

    MatrixQuorvex G;  // empty GENERAL block: no form at all
    // The sizes are set by hand so that the block claims rows and columns while holding neither
    // triplets nor a packed form.
    G.m = 2, G.n = 2;
    try {
        G.mul_Mv(y, x, 0);
        ADD_FAILURE() << "GENERAL block without a form accepted";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_NOT_PACKED_NOR_IJA);
    }
    G.m = G.n = 0;
}

}  // namespace
