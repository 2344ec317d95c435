// Printing of matrix blocks and vectors: the exact texts of the console and
// the file overloads, listing and packed, 0- and 1-based, for each storage
// type; missing forms are reported and never built.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "MatrixQuorvex.h"

namespace {

// The capture has to be ended by GetCapturedStdout() before another one starts, since gtest allows
// only one capture of stdout at a time.
std::string console_text(MatrixQuorvex& M, bool listing, bool one_based) {
    testing::internal::CaptureStdout();
    M.print_matrix(listing, one_based);
    return testing::internal::GetCapturedStdout();
}

// The file overload writes into a temporary file in the working directory,
// read back whole. `setup` may change the stream's format first.
std::string file_text(MatrixQuorvex& M, bool listing, bool one_based,
                      void (*setup)(std::ofstream&) = nullptr) {
    // The running test's name keeps files of different tests apart. current_test_info() is null
    // outside a test, so this helper may only be called from within one.
    const std::string name =
        std::string("print_matrix_") +
        testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    {
        // The stream lives in its own scope so that it is flushed and closed before the file is
        // read back; otherwise buffered text could be missing.
        std::ofstream out(name);
        EXPECT_TRUE(out.is_open());
        if (setup) setup(out);
        M.print_matrix(out, listing, one_based);
    }
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    // The file is closed before it is removed because some platforms refuse to delete an open
    // file.
    in.close();
    std::remove(name.c_str());
    return text.str();
}

// Both overloads print the same text (the symmetric type line aside).
void expect_both(MatrixQuorvex& M, bool listing, bool one_based, const std::string& want,
                 const char* what) {
    // Both overloads run on the same block, one after the other, so a print that changed the block
    // would also show up as a wrong text in the second.
    EXPECT_EQ(console_text(M, listing, one_based), want) << what << " (console)";
    EXPECT_EQ(file_text(M, listing, one_based), want) << what << " (file)";
}

// Listing mode reports the first message and packed mode the second. A column-wise block can be
// printed packed but not listed, so it gets the first one only.
const char* const NOT_LISTABLE = "Matrix is not in ija or packed rowwise format, and it is not dense\n";
const char* const NOT_PACKED = "Matrix is not in packed rowwise format\n";

//     [ -2   0   0 ]
//     [  0   0 1.5 ]   as triplets in the order (1,2) (0,0)
void make_triplets(MatrixQuorvex& M) {
    // The arguments are m, n and the number of entries. The entries are stored out of row order on
    // purpose, so a listing that sorted them would differ from the expected text.
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(2, 3, 2, ir, ic, a);
    ir[0] = 1, ic[0] = 2, a[0] = 1.5;
    ir[1] = 0, ic[1] = 0, a[1] = -2.0;
}

//     [  0   0 0.5 ]
//     [ -1   2   0 ]   packed by rows
void make_rowwise(MatrixQuorvex& M) {
    int *ini, *ic;
    double* a;
    M.create_general_matrix_row_wise(2, 3, 3, ini, ic, a);
    // s holds the row starts, m + 1 = 3 of them: row 0 owns entry 0 and row 1 owns entries 1 and
    // 2, up to the final start 3, which equals nz.
    const int s[] = {0, 1, 3}, c[] = {2, 0, 1};
    const double v[] = {0.5, -1.0, 2.0};
    // Both loops run to 3, but this one counts m + 1 row starts and the next one counts nz
    // entries. Changing the matrix size would separate the two limits.
    for (int i = 0; i < 3; ++i) ini[i] = s[i];
    for (int k = 0; k < 3; ++k) ic[k] = c[k], a[k] = v[k];
}

TEST(MatrixPrint, TripletsListingZeroAndOneBased) {
    MatrixQuorvex M;
    make_triplets(M);
    expect_both(M, true, false,
                "\nm: 2 n: 3 nz: 2\ntype GENERAL\n\tirow\ticol\ta\n"
                "0\t1\t2\t1.5\n1\t0\t0\t-2\n",
                "0-based");
    // Indices shift by one, the running entry numbers do not.
    expect_both(M, true, true,
                "\nm: 2 n: 3 nz: 2\ntype GENERAL\n\tirow\ticol\ta\n"
                "0\t2\t3\t1.5\n1\t1\t1\t-2\n",
                "1-based");
    // Triplets alone have no packed form to print, and none is built.
    expect_both(M, false, false, std::string("\nm: 2 n: 3 nz: 2\ntype GENERAL\n") + NOT_PACKED,
                "packed");
    // A product would build the row-wise form from triplets, but printing must not: the flags are
    // still those set at creation.
    EXPECT_TRUE(M.is_ija && !M.is_rowwise && !M.is_colwise);
}

TEST(MatrixPrint, RowWiseListingAndPackedArrays) {
    MatrixQuorvex M;
    make_rowwise(M);
    const std::string head = "\nm: 2 n: 3 nz: 3\ntype GENERAL\n";
    // There are no stored row numbers here, so the listing has to derive them from inirowa: starts
    // 0 1 3 put entry 0 in row 0 and entries 1 and 2 in row 1.
    expect_both(M, true, false,
                head + "\tirow\ticol\ta\n0\t0\t2\t0.5\n1\t1\t0\t-1\n2\t1\t1\t2\n", "listing");
    expect_both(M, true, true,
                head + "\tirow\ticol\ta\n0\t1\t3\t0.5\n1\t2\t1\t-1\n2\t2\t2\t2\n",
                "listing 1-based");
    expect_both(M, false, false,
                head + "inirowa: \n0 1 3 \nicola: \n2 0 1 \na: \n0.5 -1 2 \n\n", "packed");
    // In 1-based output the starts shift together with the column indices, 0 1 3 becoming 1 2 4,
    // while the values stay as they are.
    expect_both(M, false, true,
                head + "inirowa: \n1 2 4 \nicola: \n3 1 2 \na: \n0.5 -1 2 \n\n",
                "packed 1-based");
}

TEST(MatrixPrint, ColumnWiseHasNoNzAndNoListing) {
    MatrixQuorvex M;
    make_rowwise(M);
    M.row_wise_to_column_wise_format();  // columns: {1:-1} {1:2} {0:0.5}
    // nz is printed for triplets and for the row-wise form, but not when only the column-wise form
    // is held, so this head lacks it.
    const std::string head = "\nm: 2 n: 3\ntype GENERAL\n";
    expect_both(M, true, false, head + NOT_LISTABLE, "listing");
    // The entries now follow the columns: column 0 holds row 1, column 1 holds row 1 and column 2
    // holds row 0, hence irowa 1 1 0 and values -1 2 0.5.
    expect_both(M, false, false,
                head + "inicola: \n0 1 2 3 \nirowa: \n1 1 0 \na: \n-1 2 0.5 \n\n", "packed");
    expect_both(M, false, true,
                head + "inicola: \n1 2 3 4 \nirowa: \n2 2 1 \na: \n-1 2 0.5 \n\n",
                "packed 1-based");
    EXPECT_TRUE(M.is_colwise && !M.is_rowwise && !M.is_ija);
}

TEST(MatrixPrint, TypeLinesOfTheSpecialTypes) {
    struct Case {
        const char* what;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*make)(MatrixQuorvex&);
        const char* head;  // the empty line, sizes and type line
    };
    const Case cases[] = {
        {"network oriented",
         [](MatrixQuorvex& M) {
             int *s, *d;
             M.create_network_matrix(2, 3, s, d, true);
             s[0] = 0, d[0] = 1, s[1] = 1, d[1] = 2;
         },
         "\nm: 2 n: 2\ntype NETWORK orientation ORIENTED \n"},
        {"network nonoriented",
         [](MatrixQuorvex& M) {
             int *s, *d;
             // The same two arcs give n = 4 here instead of 2, because a nonoriented network has
             // two columns per arc.
             M.create_network_matrix(2, 3, s, d, false);
             s[0] = 0, d[0] = 1, s[1] = 1, d[1] = 2;
         },
         "\nm: 2 n: 4\ntype NETWORK orientation NONORIENTED \n"},
        {"network undefined orientation",
         [](MatrixQuorvex& M) {
             int *s, *d;
             M.create_network_matrix(2, 3, s, d, true);
             s[0] = 0, d[0] = 1, s[1] = 1, d[1] = 2;
             // The value is changed after creation, so n keeps the 2 columns of an oriented
             // network and only the printed orientation differs.
             M.orientation = static_cast<TYPE_ORIENTATION>(7);
         },
         "\nm: 2 n: 2\ntype NETWORK undefined orientation\n"},
        {"identity", [](MatrixQuorvex& M) { M.create_identity_matrix(2); },
         "\nm: 2 n: 2\ntype IDENTITY\n"},
        {"diagonal",
         [](MatrixQuorvex& M) {
             double* d;
             M.create_diagonal_matrix(2, d);
             d[0] = 3, d[1] = 4;
         },
         "\nm: 2 n: 2\ntype DIAGONAL\n"},
        {"idty_idty", [](MatrixQuorvex& M) { M.create_idty_idty_matrix(2); },
         "\nm: 2 n: 4\ntype IDTY_IDTY\n"},
        {"diag_diag",
         [](MatrixQuorvex& M) {
             double *d1, *d2;
             M.create_diag_diag_matrix(2, d1, d2);
             d1[0] = d1[1] = d2[0] = d2[1] = 1;
         },
         "\nm: 2 n: 4\ntype DIAG_DIAG\n"},
        {"splitting", [](MatrixQuorvex& M) { M.create_splitting_matrix(3, 0, 1); },
         "\nm: 4 n: 0\n"},
        {"tridiag shifted",
         [](MatrixQuorvex& M) {
             // Only the type and sizes are set, without any arrays. The expected head has no type
             // line, just as for the splitting block and for type 10.
             M.type = TRIDIAG_SHIFTED;
             M.m = M.n = 2;
         },
         "\nm: 2 n: 2\n"},
        {"type 10",
         [](MatrixQuorvex& M) {
             M.type = static_cast<TYPE_MATRIX>(10);
             M.m = M.n = 2;
         },
         "\nm: 2 n: 2\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh block, so a form or type left by one case cannot affect the next.
        MatrixQuorvex M;
        c.make(M);
        // Native data only: nothing to list or pack, and nothing is built.
        expect_both(M, true, false, std::string(c.head) + NOT_LISTABLE, c.what);
        // The message does not depend on the index base, so the packed call uses 1-based where the
        // listing call used 0-based.
        expect_both(M, false, true, std::string(c.head) + NOT_PACKED, c.what);
        EXPECT_FALSE(M.is_ija || M.is_rowwise || M.is_colwise) << c.what;
    }
}

TEST(MatrixPrint, SpecialTypeWithBuiltFormListsItsTriplets) {
    MatrixQuorvex M;
    double *d1, *d2;
    M.create_diag_diag_matrix(2, d1, d2);
    d1[0] = 1.5, d1[1] = -1, d2[0] = 2, d2[1] = 0.25;
    // The first argument false keeps the type DIAG_DIAG while the general forms are built beside
    // it. The rows are (1.5, 0, 2, 0) and (0, -1, 0, 0.25), which gives nz = 4.
    M.native_to_general(false, -1, -1);  // sorted triplets and the row-wise form
    const std::string head = "\nm: 2 n: 4 nz: 4\ntype DIAG_DIAG\n";
    expect_both(M, true, true,
                head + "\tirow\ticol\ta\n0\t1\t1\t1.5\n1\t1\t3\t2\n2\t2\t2\t-1\n3\t2\t4\t0.25\n",
                "listing");
    expect_both(M, false, false,
                head + "inirowa: \n0 2 4 \nicola: \n0 2 1 3 \na: \n1.5 2 -1 0.25 \n\n", "packed");
}

TEST(MatrixPrint, SplittingPartIsPrintedWithoutTypeLine) {
    MatrixQuorvex M;
    M.create_splitting_matrix(3, 1, 1);  // 2 rows; block 1 is the middle block
    // The column count 3 is passed in because the splitting block itself was created without one.
    // The middle block has -1 in row 0 and +1 in row 1, both in the shared column 1.
    M.native_to_general(false, 1, 3);
    expect_both(M, false, false,
                "\nm: 2 n: 3 nz: 2\ninirowa: \n0 1 2 \nicola: \n1 1 \na: \n-1 1 \n\n", "packed");
    expect_both(M, true, true, "\nm: 2 n: 3 nz: 2\n\tirow\ticol\ta\n0\t1\t2\t-1\n1\t2\t2\t1\n",
                "listing");
}

TEST(MatrixPrint, SymmetricTypeLineOnlyOnTheConsole) {
    //     [ 4 1 ]
    //     [ 1 3 ]   diagonal and upper triangle by rows
    MatrixQuorvex M;
    int *ini, *ic;
    double* a;
    M.create_general_matrix_row_wise(2, 2, 3, ini, ic, a);
    // The arrays are created as GENERAL and relabelled afterwards. nz = 3 counts stored entries
    // only, so the mirrored entry (1,0) does not appear in the listing.
    M.type = GEN_SYM_UPTR;
    ini[0] = 0, ini[1] = 2, ini[2] = 3;
    ic[0] = 0, a[0] = 4, ic[1] = 1, a[1] = 1, ic[2] = 1, a[2] = 3;
    const std::string body = "\tirow\ticol\ta\n0\t0\t0\t4\n1\t0\t1\t1\n2\t1\t1\t3\n";
    EXPECT_EQ(console_text(M, true, false),
              "\nm: 2 n: 2 nz: 3\ntype GENERAL SYMMETRIC (diagonal and upper diagonal)\n" + body);
    EXPECT_EQ(file_text(M, true, false), "\nm: 2 n: 2 nz: 3\n" + body);
}

TEST(MatrixPrint, DenseDiagDiagListsItsNativeParts) {
    // [F D1 D2] with m = 2, c = 1: F = (0.5, -1)', D1 = 2.5 I, D2 = diag(3, 4)
    MatrixQuorvex M;
    double *F, *v1, *v2;
    // D1 is given by the scalar 2.5, so v1 is not usable here. D2 has the scalar 0.0, so v2 is an
    // array that must be filled.
    M.create_dense_diag_diag_matrix(2, 1, F, true, true, v1, v2, 2.5, 0.0);
    F[0] = 0.5, F[1] = -1;
    v2[0] = 3, v2[1] = 4;
    const std::string head = "\nm: 2 n: 5\ntype DENSE_DIAG_DIAG\n";
    // The running number goes through F in column 0, D1 in columns 1 and 2, then D2 in columns 3
    // and 4. The scalar is written out once per row, and the head shows no nz although six entries
    // follow.
    expect_both(M, true, false,
                head + "\tirow\ticol\ta\n0\t0\t0\t0.5\n1\t1\t0\t-1\n"
                       "2\t0\t1\t2.5\n3\t1\t2\t2.5\n4\t0\t3\t3\n5\t1\t4\t4\n",
                "0-based");
    expect_both(M, true, true,
                head + "\tirow\ticol\ta\n0\t1\t1\t0.5\n1\t2\t1\t-1\n"
                       "2\t1\t2\t2.5\n3\t2\t3\t2.5\n4\t1\t4\t3\n5\t2\t5\t4\n",
                "1-based");
    expect_both(M, false, false, head + NOT_PACKED, "packed");

    // Without D1 the second part does not count, whatever has_diag2 says.
    MatrixQuorvex P;
    // n = 1 shows that only F counts, so the scalar 1.5 given for D2 must not reach the listing.
    P.create_dense_diag_diag_matrix(2, 1, F, false, true, v1, v2, 0.0, 1.5);
    F[0] = 7, F[1] = 8;
    expect_both(P, true, false,
                "\nm: 2 n: 1\ntype DENSE_DIAG_DIAG\n\tirow\ticol\ta\n0\t0\t0\t7\n1\t1\t0\t8\n",
                "F only");
}

TEST(MatrixPrint, ValuesFollowTheStreamFormat) {
    MatrixQuorvex M;
    make_rowwise(M);
    const std::string text = file_text(M, false, false, [](std::ofstream& out) {
        // The caller's format has to reach the values, 0.5 becoming 0.50, so the print may not set
        // a precision of its own. The integer index arrays are unaffected by it.
        out << std::fixed << std::setprecision(2);
    });
    EXPECT_EQ(text,
              "\nm: 2 n: 3 nz: 3\ntype GENERAL\ninirowa: \n0 1 3 \nicola: \n2 0 1 \n"
              "a: \n0.50 -1.00 2.00 \n\n");
}

TEST(MatrixPrint, VectorWithAndWithoutEntries) {
    MatrixQuorvex M;
    double v[] = {1.5, -0.125};
    testing::internal::CaptureStdout();
    M.print_vector(v, 2, "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VECTOR x\ni\tv[i]\n0\t1.5\n1\t-0.125\n");
    testing::internal::CaptureStdout();
    // With length 0 the null pointer must not be read, and only the two heading lines come out.
    M.print_vector(nullptr, 0, "empty");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VECTOR empty\ni\tv[i]\n");
}

}  // namespace
