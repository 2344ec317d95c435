// Conversions between the general forms, the general form of every special
// type, SPLITTING block parts and sorting. Run under LeakSanitizer, the
// conversion chains also show that no form leaks when replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "matrix_reference.h"

namespace {

using matref::Dense;

void expect_code(TYPE_ERROR code, void (*op)(MatrixQuorvex&), MatrixQuorvex& M,
                 const char* what) {
    try {
        op(M);
        ADD_FAILURE() << what << ": no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, code) << what;
        EXPECT_EQ(e.file, "MatrixQuorvex") << what;
    }
}

TEST(MatrixConvert, TripletsRowColumnRowRoundTrip) {
    MatrixQuorvex M;
    const Dense D = matref::build(M, matref::K_GENERAL);
    M.ija_to_rowwise();
    EXPECT_TRUE(M.is_ija && M.is_rowwise && !M.is_colwise);
    matref::expect_same(matref::from_rowwise(M), D, "row-wise from triplets");
    matref::expect_same(matref::from_ija(M, M.m), D, "sorted triplets");

    M.row_wise_to_column_wise_format();
    EXPECT_TRUE(!M.is_ija && !M.is_rowwise && M.is_colwise);
    EXPECT_EQ(M.inirowa, nullptr);
    EXPECT_EQ(M.icola, nullptr);
    matref::expect_same(matref::from_colwise(M), D, "column-wise");
    for (int j = 0; j < M.n; ++j)
        for (int k = M.inicola[j] + 1; k < M.inicola[j + 1]; ++k)
            EXPECT_LE(M.irowa[k - 1], M.irowa[k]) << "rows ascend inside column " << j;

    M.column_wise_to_row_wise_format();
    EXPECT_TRUE(!M.is_ija && M.is_rowwise && !M.is_colwise);
    EXPECT_EQ(M.inicola, nullptr);
    EXPECT_EQ(M.irowa, nullptr);
    matref::expect_same(matref::from_rowwise(M), D, "row-wise again");
    for (int i = 0; i < M.m; ++i)
        for (int k = M.inirowa[i] + 1; k < M.inirowa[i + 1]; ++k)
            EXPECT_LE(M.icola[k - 1], M.icola[k]) << "columns ascend inside row " << i;
    EXPECT_EQ(M.nz, 8);
}

TEST(MatrixConvert, SortingKeepsRepeatedPairsAndValuesWithIndices) {
    MatrixQuorvex M;
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(2, 3, 3, ir, ic, a);
    ir[0] = 1, ic[0] = 0, a[0] = 3.0;
    ir[1] = 0, ic[1] = 2, a[1] = 1.0;
    ir[2] = 0, ic[2] = 2, a[2] = 2.0;
    M.ija_to_rowwise();
    EXPECT_EQ(std::vector<int>(M.inirowa, M.inirowa + 3), std::vector<int>({0, 2, 3}));
    EXPECT_EQ(std::vector<int>(M.icola, M.icola + 3), std::vector<int>({2, 2, 0}));
    EXPECT_EQ(M.a[0] + M.a[1], 3.0);
    EXPECT_EQ(M.a[0] * M.a[1], 2.0);  // both entries of column 2 stay in row 0
    EXPECT_EQ(M.a[2], 3.0);

    // Entries of a row-wise form in scrambled order, value = 10*row + col.
    MatrixQuorvex R;
    int* ini;
    R.create_general_matrix_row_wise(3, 6, 7, ini, ic, a);
    const int starts[] = {0, 3, 3, 7};
    const int cols[] = {5, 0, 3, 4, 1, 5, 2};
    const int rows[] = {0, 0, 0, 2, 2, 2, 2};
    for (int i = 0; i < 4; ++i) ini[i] = starts[i];
    for (int k = 0; k < 7; ++k) ic[k] = cols[k], a[k] = 10.0 * rows[k] + cols[k];
    R.order_matrix();
    EXPECT_EQ(std::vector<int>(R.icola, R.icola + 7), std::vector<int>({0, 3, 5, 1, 2, 4, 5}));
    for (int k = 0; k < 7; ++k) EXPECT_EQ(R.a[k], 10.0 * rows[k] + R.icola[k]);
    EXPECT_EQ(std::vector<int>(R.inirowa, R.inirowa + 4), std::vector<int>(starts, starts + 4));

    // The same on a column-wise form: rows ascend, values follow.
    MatrixQuorvex C;
    int* inc;
    int* irw;
    C.create_general_matrix_column_wise(6, 2, 5, inc, irw, a);
    const int cstarts[] = {0, 4, 5};
    const int crows[] = {4, 0, 5, 2, 3};
    const int ccols[] = {0, 0, 0, 0, 1};
    for (int j = 0; j < 3; ++j) inc[j] = cstarts[j];
    for (int k = 0; k < 5; ++k) irw[k] = crows[k], a[k] = 10.0 * crows[k] + ccols[k];
    C.order_matrix();
    EXPECT_EQ(std::vector<int>(C.irowa, C.irowa + 5), std::vector<int>({0, 2, 4, 5, 3}));
    for (int k = 0; k < 5; ++k) EXPECT_EQ(C.a[k], 10.0 * C.irowa[k] + ccols[k]);

    // Neither packed form: nothing happens.
    M.reset();
    M.create_general_matrix_format_ija(2, 2, 1, ir, ic, a);
    ir[0] = 1, ic[0] = 1, a[0] = 4.0;
    const int* before = M.irowa;
    M.order_matrix();
    EXPECT_EQ(M.irowa, before);
    EXPECT_TRUE(M.is_ija && !M.is_rowwise && !M.is_colwise);
}

TEST(MatrixConvert, GeneralFormOfEverySpecialType) {
    for (int kind = 0; kind < matref::NUM_KINDS; ++kind) {
        if (kind == matref::K_GEN_SYM_UPTR || kind == matref::K_TRIDIAG_SHIFTED) continue;
        const std::string name = matref::kind_name(kind);
        MatrixQuorvex M;
        const Dense D = matref::build(M, kind);
        const TYPE_MATRIX type = M.type;
        M.native_to_general(false, -1, -1);
        EXPECT_EQ(M.type, type) << name;
        ASSERT_TRUE(M.is_rowwise && M.is_ija && !M.is_colwise) << name;
        matref::expect_same(matref::from_rowwise(M), D, name + " row-wise");
        matref::expect_same(matref::from_ija(M, M.m), D, name + " triplets");
        // Asking again changes nothing.
        const int* starts = M.inirowa;
        M.native_to_general(false, -1, -1);
        EXPECT_EQ(M.inirowa, starts) << name;
        // restore drops the form, the native data stays.
        if (type != GENERAL) {
            M.restore();
            EXPECT_FALSE(M.is_rowwise || M.is_ija) << name;
            M.native_to_general(false, -1, -1);
            matref::expect_same(matref::from_rowwise(M), D, name + " rebuilt");
        }
    }
}

TEST(MatrixConvert, NetworkWithoutTheLastNode) {
    for (bool oriented : {true, false}) {
        MatrixQuorvex M;
        int *src, *dst;
        M.create_network_matrix(3, 3, src, dst, oriented);
        src[0] = 0, dst[0] = 1, src[1] = 1, dst[1] = 2, src[2] = 2, dst[2] = 0;
        M.native_to_general(false, -1, -1);
        EXPECT_EQ(M.m, 2);
        EXPECT_EQ(M.nz, oriented ? 4 : 8);
        // row 0: (0, +1), (2, -1); row 1: (0, -1), (1, +1); reversed arcs
        // carry the opposite signs in columns 3 .. 5.
        std::vector<int> cols(M.icola, M.icola + M.nz);
        std::vector<double> vals(M.a, M.a + M.nz);
        if (oriented) {
            EXPECT_EQ(cols, std::vector<int>({0, 2, 0, 1}));
            EXPECT_EQ(vals, std::vector<double>({1, -1, -1, 1}));
        } else {
            EXPECT_EQ(cols, std::vector<int>({0, 2, 3, 5, 0, 1, 3, 4}));
            EXPECT_EQ(vals, std::vector<double>({1, -1, -1, 1, -1, 1, 1, -1}));
        }
        EXPECT_EQ(M.inirowa[2], M.nz);
    }
}

TEST(MatrixConvert, SplittingParts) {
    MatrixQuorvex M;
    M.create_splitting_matrix(3, 1, 2);
    M.native_to_general(false, 1, 5);
    EXPECT_EQ(M.n, 5);
    EXPECT_EQ(M.cur_block, 1);
    EXPECT_EQ(M.nz, 4);
    EXPECT_EQ(std::vector<int>(M.inirowa, M.inirowa + 5), std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(std::vector<int>(M.icola, M.icola + 4), std::vector<int>({1, 2, 1, 2}));
    EXPECT_EQ(std::vector<double>(M.a, M.a + 4), std::vector<double>({-1, -1, 1, 1}));
    const int* starts = M.inirowa;
    M.native_to_general(false, 1, 7);  // the part is there: nothing changes
    EXPECT_EQ(M.inirowa, starts);
    EXPECT_EQ(M.n, 5);
    M.native_to_general(false, 0, 5);
    EXPECT_EQ(std::vector<int>(M.inirowa, M.inirowa + 5), std::vector<int>({0, 1, 2, 2, 2}));
    EXPECT_EQ(std::vector<double>(M.a, M.a + 2), std::vector<double>({1, 1}));
    EXPECT_EQ(M.cur_block, 0);
    M.native_to_general(false, 5, 5);  // not a block of the link: nothing changes
    EXPECT_EQ(M.cur_block, 0);

    // Every block of links of 2 to 4 blocks against the row definition,
    // walking the blocks in both directions (arrays reused or replaced).
    for (int k = 2; k <= 4; ++k) {
        MatrixQuorvex S;
        S.create_splitting_matrix(k, 2, 4);
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < k; ++i) {
                const int b = pass == 0 ? i : k - 1 - i;
                S.native_to_general(false, b, 6);
                matref::expect_same(matref::from_rowwise(S), matref::splitting_part(k, 2, 4, b, 6),
                                    "k=" + std::to_string(k) + " block " + std::to_string(b));
            }
    }

    // One block: the empty form for any block, rebuilt without leaking.
    MatrixQuorvex One;
    One.create_splitting_matrix(1, 0, 3);
    for (int b : {0, 0, 2}) {
        One.native_to_general(false, b, 4);
        EXPECT_TRUE(One.is_rowwise);
        EXPECT_EQ(One.m, 0);
        EXPECT_EQ(One.nz, 0);
        EXPECT_EQ(One.inirowa[0], 0);
        EXPECT_EQ(One.cur_block, -1);
        EXPECT_EQ(One.n, 0);
    }
}

TEST(MatrixConvert, DenseZerosBecomeExplicitEntries) {
    MatrixQuorvex M;
    matref::build(M, matref::K_DENSE_D1D2VEC);  // F(1, 0) is 0
    M.native_to_general(false, -1, -1);
    EXPECT_EQ(M.nz, 3 * 2 + 3 + 3);
    bool found = false;
    for (int k = M.inirowa[1]; k < M.inirowa[2]; ++k)
        if (M.icola[k] == 0) found = M.a[k] == 0.0;
    EXPECT_TRUE(found);
}

TEST(MatrixConvert, PermanentConversionEvenWithAFormAlreadyBuilt) {
    // Without a general form and with one built before (for a writer): in
    // both cases the block becomes GENERAL and drops its native diagonal.
    for (bool built_before : {false, true}) {
        MatrixQuorvex M;
        const Dense D = matref::build(M, matref::K_DIAGONAL);
        if (built_before) M.native_to_general(false, -1, -1);
        M.native_to_general(true, -1, -1);
        EXPECT_EQ(M.type, GENERAL);
        EXPECT_EQ(M.diag1, nullptr);
        matref::expect_same(matref::from_rowwise(M), D, "diagonal made general");
    }
    MatrixQuorvex N;
    matref::build(N, matref::K_NETWORK_NONORIENTED);
    N.native_to_general(false, -1, -1);
    N.native_to_general(true, -1, -1);
    EXPECT_EQ(N.type, GENERAL);
    EXPECT_EQ(N.src_node, nullptr);
    EXPECT_EQ(N.dst_node, nullptr);

    // The symmetric kind keeps its type: its row-wise form is its content.
    MatrixQuorvex S;
    matref::build(S, matref::K_GEN_SYM_UPTR);
    S.native_to_general(true, -1, -1);
    EXPECT_EQ(S.type, GEN_SYM_UPTR);
}

TEST(MatrixConvert, WritersConversionChainOnEveryType) {
    // What the file writers do to each block: general form, then column-wise.
    // Blocks built from native data hold sorted triplets beside the row-wise
    // form; the transposition must release them (checked by LeakSanitizer).
    for (int kind = 0; kind < matref::NUM_KINDS; ++kind) {
        if (kind == matref::K_GEN_SYM_UPTR || kind == matref::K_TRIDIAG_SHIFTED) continue;
        const std::string name = matref::kind_name(kind);
        MatrixQuorvex M;
        const Dense D = matref::build(M, kind);
        const TYPE_MATRIX type = M.type;
        M.native_to_general(false, -1, -1);
        M.row_wise_to_column_wise_format();
        EXPECT_EQ(M.type, type) << name;
        EXPECT_TRUE(M.is_colwise && !M.is_rowwise && !M.is_ija) << name;
        EXPECT_EQ(M.icola, nullptr) << name;
        matref::expect_same(matref::from_colwise(M), D, name + " column-wise");
        // A second write: the column-wise form is rebuilt from native data.
        M.native_to_general(false, -1, -1);
        M.row_wise_to_column_wise_format();
        matref::expect_same(matref::from_colwise(M), D, name + " second write");
    }
}

TEST(MatrixConvert, Refusals) {
    MatrixQuorvex M;
    M.create_identity_matrix(2);
    M.type = GENERAL;  // GENERAL without any general form
    expect_code(ERR_NOT_PACKED_NOR_IJA, [](MatrixQuorvex& B) { B.native_to_general(false, -1, -1); },
                M, "GENERAL without a form");
    expect_code(ERR_NO_IJA_FORMAT, [](MatrixQuorvex& B) { B.ija_to_rowwise(); }, M,
                "ija_to_rowwise without triplets");
    M.type = GEN_SYM_UPTR;
    expect_code(ERR_NOT_FOR_MATRIX_TYPE, [](MatrixQuorvex& B) { B.native_to_general(false, -1, -1); },
                M, "GEN_SYM_UPTR without its form");
    M.type = TRIDIAG_SHIFTED;
    expect_code(ERR_NOT_FOR_MATRIX_TYPE, [](MatrixQuorvex& B) { B.native_to_general(true, -1, -1); },
                M, "TRIDIAG_SHIFTED");
    M.type = static_cast<TYPE_MATRIX>(10);
    expect_code(ERR_NOT_FOR_MATRIX_TYPE, [](MatrixQuorvex& B) { B.native_to_general(false, -1, -1); },
                M, "type 10");
    M.type = IDENTITY;
}

TEST(MatrixConvert, SizesThatOverflowAreRefused) {
    MatrixQuorvex M;
    double *F, *v1, *v2;
    EXPECT_THROW(M.create_dense_diag_diag_matrix(70000, 70000, F, false, false, v1, v2, 0, 0),
                 std::bad_alloc);
    EXPECT_EQ(M.dense, nullptr);
    EXPECT_THROW(M.create_splitting_matrix(1 << 20, 0, 4095), std::bad_alloc);
    EXPECT_THROW(M.create_idty_idty_matrix(1 << 30), std::bad_alloc);
    // (2^16 rows) x (2^15 dense columns) + 2 diagonals: the entry count of
    // the triplets does not fit in an int.
    M.reset();
    M.type = DENSE_DIAG_DIAG;
    M.m = 1 << 16;
    M.num_dense_cols = 1 << 15;
    M.has_diag1 = true;
    EXPECT_THROW(M.dense_diag_diag_to_ija_format(), std::bad_alloc);
    EXPECT_FALSE(M.is_ija);
    M.reset();
}

}  // namespace
