// Native problem file: exact text of the writer on problems worked by hand,
// round trips (write, read, compare dense blocks and vectors) over every
// storage type as a block and as a link, both forms, shared and unshared
// matrices, a shared splitting link and a problem without links; the
// reader's leniency (comments anywhere, trailing white space, CR line ends,
// no final newline) and a table of malformed files with code 25 and the
// line; codes 14, 15, 17, 22, 23 and 24.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "format_files.h"
#include "lib/matrix_reference.h"

namespace {

using fmtest::INF;
using fmtest::expect_cannot_write;
using fmtest::temp_name;
using fmtest::read_file;
using fmtest::write_file;
using fmtest::file_exists;
using fmtest::data_path;
using fmtest::triplets;

using matref::Dense;

// Objective callback for the nonlinear tests: the sum of x, with ones in g and zeros in h. f is
// accumulated with +=, so it has to be cleared before the loop. NonlinearTypeReadsNoCostLines also
// compares its address to see that a callback survives a read.
void fobj_ones(int n, double* x, double& f, double* g, double* h, void*) {
    f = 0.0;
    for (int i = 0; i < n; ++i) f += x[i], g[i] = 1.0, h[i] = 0.0;
}

// Reads a native file and returns the exception it raised.
ExceptionQuorvex read_error(const std::string& path) {
    // A fresh object for each call, so nothing left by an earlier read can influence the error.
    Quorvex P;
    try {
        P.read_Quorvex_format(path.c_str());
    } catch (const ExceptionQuorvex& e) {
        // The exception is returned by value because P and the caught object both end with this
        // function.
        return e;
    }
    // FAIL() returns from the function without a value and so would not compile here; ADD_FAILURE
    // records the failure and carries on.
    ADD_FAILURE() << "no exception reading " << path;
    // None of the callers expects this code, so their comparisons fail as well when the read
    // raised nothing.
    return ExceptionQuorvex(ERR_OUT_OF_MEMORY);
}

// Two blocks with one linking row, worked by hand:
//   N_1 = [1 2], N_2 = [3 0], L_1 = [1 0], L_2 = [0 1],
// general form, quadratic. The triplets of N_1 are given out of order so
// the writer's row-wise order shows.
struct HandProblem {
    // P works on these arrays themselves, which is why the writer test sees N[0] change. Members
    // are destroyed in reverse order of declaration, so P has to stay below them to go first.
    MatrixQuorvex N[2], L[2];
    Quorvex P;
    HandProblem() {
        // Triplets are {row, column, value} counted from 0, while the file counts from 1: {0, 1,
        // 2} is the value 2 in column 1 and is written as "1 2 2".
        triplets(N[0], 1, 2, {{0, 1, 2}, {0, 0, 1}});
        triplets(N[1], 1, 2, {{0, 0, 3}});
        triplets(L[0], 1, 2, {{0, 0, 1}});
        triplets(L[1], 1, 2, {{0, 1, 1}});
        double *c, *q, *l, *u, *lhs, *rhs;
        // create_problem hands back the vectors through the reference arguments, so they can be
        // filled only after this call. Their lengths follow from the blocks: 2 + 2 columns plus
        // one variable for the linking row give 5, and 1 + 1 rows plus the linking row give 3.
        P.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N,
                         false, L);
        // 1/3 has no finite decimal form, so it shows how many digits the writer keeps: 14 of them
        // in the expected text.
        const double cv[] = {1, 0, 0, 2, 0}, qv[] = {0.5, 1.0 / 3.0, 0, 0, 0};
        // The five bound pairs cover a lower bound only, both bounds, a free variable, a fixed one
        // (2, 2) and again a lower bound only. Infinite bounds appear in the file as 1e+128.
        const double lv[] = {0, 0, -INF, 2, 0}, uv[] = {INF, 10, INF, 2, INF};
        // One equality (4, 4), one row with only a lower side and, for the linking row, one with
        // only an upper side.
        const double lo[] = {4, 1, -INF}, up[] = {4, INF, 5};
        for (int i = 0; i < 5; ++i) c[i] = cv[i], q[i] = qv[i], l[i] = lv[i], u[i] = uv[i];
        for (int i = 0; i < 3; ++i) lhs[i] = lo[i], rhs[i] = up[i];
        P.constantFObj = 7;
    }
};

// Pins the section order, the comment lines, the number format and the 1-based indices together. A
// deliberate change of the file format has to be made in this string and in the one of the
// splitting test.
TEST(NativeWrite, GeneralQuadraticProblemByteForByte) {
    HandProblem H;
    const std::string name = temp_name("ex");
    H.P.write_Quorvex_format(name.c_str());
    // Heading that precedes each matrix record, including its blank before the line end, which is
    // part of the compared text.
    const std::string M = "#Matrix: first line m,n,nnz; next nnz lines i,j,a \n";
    // The first line carries the name as passed in, while the file itself gets the suffix .dat.
    const std::string expected =
        "#Problem " + name + " generated with writeQuorvexformat\n"
        "#in standard form 1=yes 0=no\n0\n"
        "#typeobj 0=linear 1=quadratic 2=nonlinear\n1\n"
        "#number of blocks\n2\n"
        "#sameN 1=yes 0=no\n0\n" +
        M + "1 2 2\n1 1 1\n1 2 2\n" + M + "1 2 1\n1 1 3\n" +
        "#sameL 1=yes 0=no\n0\n" + M + "1 2 1\n1 1 1\n" + M + "1 2 1\n1 2 1\n" +
        "#linear and quadratic costs (nothing if nonlinear) First line is constant cost. \n"
        "7\n1 0.5\n0 0.33333333333333\n0 0\n2 0\n0 0\n"
        "#lower and upper bounds of variables\n"
        "0 1e+128\n0 10\n-1e+128 1e+128\n2 2\n0 1e+128\n"
        "#left-hand-side and right-hand-side bounds of constraints\n"
        "4 4\n1 1e+128\n-1e+128 5\n";
    EXPECT_EQ(read_file(name + ".dat"), expected);
    // The blocks keep their type and gain the row-wise form.
    EXPECT_EQ(H.N[0].type, GENERAL);
    EXPECT_TRUE(H.N[0].is_rowwise);
    std::remove((name + ".dat").c_str());
}

// Standard form, linear, one block matrix shared by both blocks and a
// shared splitting link tying column 1: the link goes out as one record per
// block with the block's column count, under sameL 0.
TEST(NativeWrite, SharedSplittingLinkAsOneRecordPerBlock) {
    MatrixQuorvex N, L;
    triplets(N, 1, 2, {{0, 0, 1}, {0, 1, -2.5}});
    // Two blocks tied in column 1 counted from 0, which the file calls column 2. That gives one
    // linking row with +1 for the first block and -1 for the second, hence the records "1 2 1" and
    // "1 2 -1" in the expected text.
    L.create_splitting_matrix(2, 1, 1);
    Quorvex P;
    double *c, *q, *u, *rhs;
    // The standard-form overload takes no l and no lhs, so the file has one number per line in the
    // bound and side sections.
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 2, true, &N, true, &L);
    const double cv[] = {1, 2, 3, 4, 0}, uv[] = {INF, 1, INF, 1, 1e-12};
    for (int i = 0; i < 5; ++i) c[i] = cv[i], u[i] = uv[i];
    rhs[0] = 3, rhs[1] = 3;  // rhs[2] keeps the splitting default 1e-12
    const std::string name = temp_name("split");
    P.write_Quorvex_format(name.c_str());
    const std::string M = "#Matrix: first line m,n,nnz; next nnz lines i,j,a \n";
    const std::string expected =
        "#Problem " + name + " generated with writeQuorvexformat\n"
        "#in standard form 1=yes 0=no\n1\n"
        "#typeobj 0=linear 1=quadratic 2=nonlinear\n0\n"
        "#number of blocks\n2\n"
        "#sameN 1=yes 0=no\n1\n" +
        M + "1 2 2\n1 1 1\n1 2 -2.5\n" + "#sameL 1=yes 0=no\n0\n" + M + "1 2 1\n1 2 1\n" + M +
        "1 2 1\n1 2 -1\n" +
        "#linear and quadratic costs (nothing if nonlinear) First line is constant cost. \n"
        "0\n1\n2\n3\n4\n0\n"
        "#upper bounds of variables\n1e+128\n1\n1e+128\n1\n1e-12\n"
        "#right-hand-side of constraints\n3\n3\n1e-12\n";
    EXPECT_EQ(read_file(name + ".dat"), expected);
    // The link is expanded into per-block records for the file alone; the caller's matrix must
    // still be the compact splitting one afterwards.
    EXPECT_EQ(L.type, SPLITTING);
    std::remove((name + ".dat").c_str());
}

// A name with a blank names the file by its first word, without the
// suffix; the first line keeps the whole name. An existing file is
// replaced.
TEST(NativeWrite, NameWithBlankAndTruncation) {
    HandProblem H;
    const std::string first = temp_name("my");
    // The old content is longer than the new text, so a writer that overwrote without truncating
    // would leave a tail of x behind for the search below to find.
    write_file(first, std::string(5000, 'x'));
    // The name is cut at its first blank, so this works only while temp_name returns a path
    // without blanks.
    const std::string name = first + " run";
    H.P.write_Quorvex_format(name.c_str());
    const std::string text = read_file(first);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "#Problem " + name + " generated with writeQuorvexformat");
    EXPECT_EQ(text.find("xxxxx"), std::string::npos);
    // With a blank in the name the first word is the complete file name, so no second file with
    // the suffix may appear.
    EXPECT_FALSE(file_exists(first + ".dat"));
    std::remove(first.c_str());
}

TEST(NativeWrite, NonlinearRefusedWithCode22BeforeAnyFile) {
    MatrixQuorvex N, L;
    triplets(N, 1, 2, {{0, 0, 1}});
    triplets(L, 1, 2, {{0, 1, 1}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::NONLINEAR, c, q, fobj_ones, nullptr, u, rhs, 1, false, &N, false,
                     &L);
    const std::string name = temp_name("nl");
    try {
        P.write_Quorvex_format(name.c_str());
        FAIL() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_NONLINEAR_MPS);
        // An error that does not come from the text of a file carries the fixed name "Quorvex" and
        // a positive line; format errors carry the path and the line in that file instead.
        EXPECT_EQ(e.file, "Quorvex");
        EXPECT_GT(e.line, 0);
    }
    // The type has to be refused before the file is opened, otherwise an empty file would be left
    // behind.
    EXPECT_FALSE(file_exists(name + ".dat"));
}

TEST(NativeWrite, UnwritableFileRaisesCode23WithTheFileName) {
    HandProblem H;
    // The directory is not created, so opening the file inside it fails.
    const std::string name = temp_name("no_such_dir") + "/p";
    expect_cannot_write([&] { H.P.write_Quorvex_format(name.c_str()); }, name + ".dat");
    // Nothing converted before the failure.
    EXPECT_FALSE(H.N[0].is_rowwise);
}

// ---------------------------------------------------------------------------
// Round trips

// A general m x n block with seeded entries in triplet form, out of order,
// optionally turned into the packed row-wise or column-wise form.
enum Form { TRIPLETS, ROWWISE, COLWISE };
// Fills M and returns the same content as a dense reference. An entry is left out where (r + 2c +
// seed) % 3 is 0, so the seed shifts the pattern as well as the values: with seed 40, row 0 keeps
// column 0 (40 % 3 = 1) and drops column 1 (42 % 3 = 0).
Dense random_general(MatrixQuorvex& M, int m, int n, unsigned seed, Form form = TRIPLETS) {
    std::mt19937 g(seed);
    Dense d(m, n);
    std::vector<std::vector<double>> e;
    // Rows run from last to first, so the triplets are out of row order and a correct result
    // depends on the writer sorting them.
    for (int r = m - 1; r >= 0; --r)
        for (int c = 0; c < n; ++c)
            if ((r + 2 * c + static_cast<int>(seed)) % 3 != 0) {
                const double v = matref::draw(g);
                e.push_back({double(r), double(c), v});
                d.at(r, c) += v;
            }
    // The guard keeps n - 1 and row 0 valid for empty matrices. With seed 40 and n = 4 the loop
    // has already placed (0, 3), as 46 % 3 = 1, and this adds a duplicate. With seed 41 and n = 3
    // it had skipped (0, 2), as 45 % 3 = 0, and this is the first entry there. The dense sum is
    // right in both cases.
    if (m > 0 && n > 0) {  // a repeated position stays two entries
        e.push_back({0.0, double(n - 1), 0.75});
        d.at(0, n - 1) += 0.75;
    }
    triplets(M, m, n, e);
    // COLWISE passes through both conversions: the row-wise form made here is the input of the
    // column-wise conversion on the next line, so the order matters.
    if (form != TRIPLETS) M.native_to_general(false, -1, -1);
    if (form == COLWISE) M.row_wise_to_column_wise_format();
    return d;
}

// Vector entries with infinities, a negative zero, a tiny and a
// 17-digit value that only keeps 14 digits.
double pattern(int i, int salt) {
    switch ((i + salt) % 7) {
        case 0: return INF;
        case 1: return -INF;
        case 2: return 1.0 / 3.0 + i;
        case 3: return -0.0;
        case 4: return 2.5e-300;
        case 5: return -1234.5678901234567;
        default: return i + 0.125 * salt;
    }
}

// Infinities and zeros must come back exactly, since a relative tolerance is huge for the first
// and nothing for the second. Other values may be off by 5e-14 relative after rounding to 14
// digits, half of what is allowed here. -0.0 compares equal to 0.0, so a lost sign is not noticed.
void expect_14_digits(double got, double want, const std::string& what) {
    if (std::fabs(want) == INF || want == 0.0)
        EXPECT_EQ(got, want) << what;
    else
        EXPECT_NEAR(got, want, 1e-13 * std::fabs(want)) << what;
}

// A problem and the dense content of every block's matrices.
struct Built {
    // Holding the arrays by pointer keeps the matrices at the same address when a Built is moved
    // out of its builder. It also makes Built movable but not copyable.
    std::unique_ptr<MatrixQuorvex[]> N, L;
    // Both vectors have one entry per block even when the matrix is shared, so the comparison can
    // index them by block in either case.
    std::vector<Dense> denseN, denseL;  // per block
    int numBlocks = 0;
    bool sameN = false, sameL = false, noL = false;
    bool splitting = false;  // shared SPLITTING link (read back unshared)
};

// The builder is stored rather than its result, so listing the cases for names and counts builds
// no matrix.
struct Case {
    std::string label;
    std::function<Built()> build;
    bool general;
    Quorvex::TYPE_PROBLEM type;
};

// Block matrices of `kind` (shared, or one per block with its own seed),
// general links with two rows, one per block.
Built kind_as_block(int kind, bool sameN) {
    // The links are made after the blocks because they take their column count from them. With
    // sameN just N[0] is filled; the dense copy is repeated for the other blocks while N[1] and
    // N[2] stay empty.
    Built b;
    b.numBlocks = 3;
    b.sameN = sameN;
    b.N.reset(new MatrixQuorvex[3]);
    b.L.reset(new MatrixQuorvex[3]);
    for (int k = 0; k < 3; ++k) {
        if (k == 0 || !sameN) b.denseN.push_back(matref::build(b.N[k], kind, 11 + k));
        else b.denseN.push_back(b.denseN[0]);
        b.denseL.push_back(random_general(b.L[k], 2, b.denseN[k].n, 20 + k));
    }
    return b;
}

// One shared link of `kind`, general blocks of its column count.
Built kind_as_link(int kind) {
    // A shared link fixes one column count for both blocks, so the link is built first and each
    // block takes link.n columns. The row counts 2 and 3 differ, so mixed-up row offsets would
    // show.
    Built b;
    b.numBlocks = 2;
    b.sameL = true;
    b.N.reset(new MatrixQuorvex[2]);
    b.L.reset(new MatrixQuorvex[1]);
    const Dense link = matref::build(b.L[0], kind, 5);
    for (int k = 0; k < 2; ++k) {
        b.denseN.push_back(random_general(b.N[k], 2 + k, link.n, 30 + k));
        b.denseL.push_back(link);
    }
    return b;
}

// Blocks of 3 x 4 and 4 x 3 with links of 2 x 4 and 2 x 3: different shapes make swapped blocks or
// exchanged rows and columns visible.
Built general_forms(Form nForm, Form lForm) {
    Built b;
    b.numBlocks = 2;
    b.N.reset(new MatrixQuorvex[2]);
    b.L.reset(new MatrixQuorvex[2]);
    for (int k = 0; k < 2; ++k) {
        b.denseN.push_back(random_general(b.N[k], 3 + k, 4 - k, 40 + k, nForm));
        b.denseL.push_back(random_general(b.L[k], 2, 4 - k, 50 + k, lForm));
    }
    return b;
}

// A shared SPLITTING link over k blocks of different widths (no rows when
// k = 1: its records still carry the blocks' column counts).
Built shared_splitting(bool sameN, int k = 3) {
    Built b;
    // The tied columns are 1 and 2 counted from 0, so a block needs at least three columns; the
    // narrowest one below has exactly 3.
    const int first = 1, last = 2;
    b.numBlocks = k;
    b.sameN = sameN;
    b.sameL = true;
    // The file stores this link as one record per block, so the reader is expected to report sameL
    // false although the problem was built with it true.
    b.splitting = true;
    b.N.reset(new MatrixQuorvex[k]);
    b.L.reset(new MatrixQuorvex[1]);
    b.L[0].create_splitting_matrix(k, first, last);
    for (int j = 0; j < k; ++j) {
        if (j == 0 || !sameN) b.denseN.push_back(random_general(b.N[j], 2, 3 + j, 60 + j));
        else b.denseN.push_back(b.denseN[0]);
        // The dense part differs from block to block although one matrix serves them all, and its
        // width is that of the block.
        b.denseL.push_back(matref::splitting_part(k, first, last, j, b.denseN[j].n));
    }
    return b;
}

Built without_links(bool sameN) {
    Built b;
    b.numBlocks = 2;
    b.sameN = sameN;
    b.noL = true;
    b.N.reset(new MatrixQuorvex[2]);
    for (int k = 0; k < 2; ++k) {
        if (k == 0 || !sameN) b.denseN.push_back(random_general(b.N[k], 2, 3 + k, 70 + k));
        else b.denseN.push_back(b.denseN[0]);
        // Without links the file still describes a link for the blocks, with no rows but with the
        // block's column count, and that is what must be read back.
        b.denseL.push_back(Dense(0, b.denseN[k].n));
    }
    return b;
}

// Lists the combinations to test. It is called again for each name and each test, so it must
// return the same cases in the same order on every call.
std::vector<Case> round_trip_cases() {
    std::vector<Case> cases;
    const Quorvex::TYPE_PROBLEM types[] = {Quorvex::LINEAR, Quorvex::QUADRATIC};
    int i = 0;
    for (int kind : matref::BLOCK_KINDS) {
        // Form and type rotate over the kinds instead of being multiplied out. Kinds 0 and 1 are
        // linear, 2 and 3 quadratic, and so on; even ones use the general form for separate blocks
        // and the standard form for the shared block.
        const bool general = i % 2 == 0;
        const auto type = types[(i / 2) % 2];
        // The increment stands before the link case on purpose of its index: there types[i % 2]
        // sees the next number, so kind 0 gives a general quadratic link problem and kind 1 a
        // standard linear one.
        ++i;
        const std::string kn = matref::kind_name(kind);
        // kind is captured by value because the builder runs long after the loop variable is gone.
        cases.push_back({kn + "_blocks", [kind] { return kind_as_block(kind, false); }, general,
                         type});
        cases.push_back({kn + "_shared_block", [kind] { return kind_as_block(kind, true); },
                         !general, type});
        cases.push_back({kn + "_link", [kind] { return kind_as_link(kind); }, general,
                         types[i % 2]});
    }
    cases.push_back({"triplets", [] { return general_forms(TRIPLETS, TRIPLETS); }, true,
                     Quorvex::QUADRATIC});
    // Blocks and links use opposite packed forms here and swap them in the next case, so both
    // conversions are tried in both places.
    cases.push_back({"rowwise", [] { return general_forms(ROWWISE, COLWISE); }, false,
                     Quorvex::LINEAR});
    cases.push_back({"colwise", [] { return general_forms(COLWISE, ROWWISE); }, true,
                     Quorvex::LINEAR});
    cases.push_back({"splitting", [] { return shared_splitting(false); }, true,
                     Quorvex::QUADRATIC});
    cases.push_back({"splitting_sameN", [] { return shared_splitting(true); }, false,
                     Quorvex::LINEAR});
    cases.push_back({"splitting_one_block", [] { return shared_splitting(false, 1); }, true,
                     Quorvex::LINEAR});
    cases.push_back({"no_links", [] { return without_links(false); }, true, Quorvex::LINEAR});
    cases.push_back({"no_links_sameN", [] { return without_links(true); }, false,
                     Quorvex::QUADRATIC});
    return cases;
}

// The parameter is an index into round_trip_cases(), not a case itself.
class NativeRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(NativeRoundTrip, SameProblemBack) {
    // The case is copied because the vector it comes from is a temporary that ends with this
    // statement.
    const Case cs = round_trip_cases()[GetParam()];
    SCOPED_TRACE(cs.label + (cs.general ? " general" : " standard") +
                 (cs.type == Quorvex::QUADRATIC ? " quadratic" : " linear"));
    Built b = cs.build();
    std::vector<TYPE_MATRIX> typesBefore;
    // With a shared block only N[0] holds a matrix, so just its type is recorded.
    for (int k = 0; k < (b.sameN ? 1 : b.numBlocks); ++k) typesBefore.push_back(b.N[k].type);

    Quorvex P;
    // l and lhs start as null because the standard-form call does not set them; the filling loops
    // test for that.
    double *c, *q, *l = nullptr, *u, *lhs = nullptr, *rhs;
    MatrixQuorvex* L = b.noL ? nullptr : b.L.get();
    if (cs.general)
        P.create_problem(cs.type, c, q, nullptr, nullptr, l, u, lhs, rhs, b.numBlocks, b.sameN,
                         b.N.get(), b.sameL, L);
    else
        P.create_problem(cs.type, c, q, nullptr, nullptr, u, rhs, b.numBlocks, b.sameN, b.N.get(),
                         b.sameL, L);
    for (int i = 0; i < P.numVars; ++i) {
        c[i] = pattern(i, 1);
        // Infinite values of the pattern become 0 in q: with salt 2 that is at i = 5 for INF and
        // at i = 6 for -INF, and then every seven entries.
        if (q) q[i] = std::fabs(pattern(i, 2)) == INF ? 0.0 : pattern(i, 2);
        if (l) l[i] = pattern(i, 3);
        u[i] = pattern(i, 4);
    }
    for (int i = 0; i < P.numCons; ++i) {
        if (lhs) lhs[i] = pattern(i, 5);
        rhs[i] = pattern(i, 6);
    }
    P.constantFObj = -1.0 / 7.0;

    const std::string name = temp_name("rt");
    P.write_Quorvex_format(name.c_str());
    // Writing may change how the entries are stored, but not the type of the caller's matrices.
    for (size_t k = 0; k < typesBefore.size(); ++k) EXPECT_EQ(b.N[k].type, typesBefore[k]);

    Quorvex R;
    // A value other than the default 200, so that the check further down can tell a reset from a
    // field left untouched.
    R.maxiter = 3;  // reset by the reader
    R.read_Quorvex_format((name + ".dat").c_str());
    std::remove((name + ".dat").c_str());

    // flags and dimensions
    EXPECT_EQ(R.instdForm, !cs.general);
    EXPECT_EQ(R.typeobj, cs.type);
    EXPECT_EQ(R.numBlocks, b.numBlocks);
    EXPECT_EQ(R.sameN, b.sameN);
    // A splitting link comes back as separate records, so false. Without links the flag follows
    // sameN, since blocks of one shared matrix also share their empty link record. Otherwise it is
    // kept.
    EXPECT_EQ(R.sameL, b.splitting ? false : (b.noL ? b.sameN : b.sameL));
    EXPECT_EQ(R.numVars, P.numVars);
    EXPECT_EQ(R.numCons, P.numCons);
    EXPECT_EQ(R.numLinkCons, P.numLinkCons);
    // The offsets have one entry more than there are blocks, the last one marking the end, hence
    // <=.
    for (int k = 0; k <= b.numBlocks; ++k) {
        EXPECT_EQ(R.varOffset[k], P.varOffset[k]);
        EXPECT_EQ(R.consOffset[k], P.consOffset[k]);
    }
    // The reader allocated these matrices itself, unlike P, which uses those of the caller.
    EXPECT_TRUE(R.ownsBlocks);
    EXPECT_EQ(R.maxiter, 200);
    EXPECT_EQ(R.blockNames, nullptr);
    EXPECT_EQ(R.stdForm, nullptr);

    // matrices: general triplet blocks with the dense content of the originals
    for (int k = 0; k < (R.sameN ? 1 : b.numBlocks); ++k) {
        EXPECT_EQ(R.N[k].type, GENERAL);
        EXPECT_TRUE(R.N[k].is_ija);
        matref::expect_same(matref::from_ija(R.N[k], R.N[k].m), b.denseN[k],
                            "N" + std::to_string(k));
    }
    // Checked with ASSERT because the loop dereferences it. It holds for problems without links
    // too, as the reader creates their empty matrices.
    ASSERT_NE(R.L, nullptr);
    for (int k = 0; k < (R.sameL ? 1 : b.numBlocks); ++k) {
        EXPECT_EQ(R.L[k].type, GENERAL);
        EXPECT_TRUE(R.L[k].is_ija);
        matref::expect_same(matref::from_ija(R.L[k], R.L[k].m), b.denseL[k],
                            "L" + std::to_string(k));
    }

    // vectors to 14 significant digits
    expect_14_digits(R.constantFObj, -1.0 / 7.0, "constant");
    ASSERT_NE(R.c, nullptr);
    EXPECT_EQ(R.q != nullptr, cs.type == Quorvex::QUADRATIC);
    EXPECT_EQ(R.l != nullptr, cs.general);
    EXPECT_EQ(R.lhs != nullptr, cs.general);
    for (int i = 0; i < P.numVars; ++i) {
        const std::string at = " at " + std::to_string(i);
        expect_14_digits(R.c[i], P.c[i], "c" + at);
        if (P.q) expect_14_digits(R.q[i], P.q[i], "q" + at);
        if (P.l) expect_14_digits(R.l[i], P.l[i], "l" + at);
        expect_14_digits(R.u[i], P.u[i], "u" + at);
    }
    for (int i = 0; i < P.numCons; ++i) {
        const std::string at = " at " + std::to_string(i);
        if (P.lhs) expect_14_digits(R.lhs[i], P.lhs[i], "lhs" + at);
        expect_14_digits(R.rhs[i], P.rhs[i], "rhs" + at);
    }
}

// The index in front keeps the test names unique. The labels, including those from
// matref::kind_name, may contain only letters, digits and underscores, since the test framework
// rejects other names.
INSTANTIATE_TEST_SUITE_P(AllCases, NativeRoundTrip,
                         ::testing::Range(0, static_cast<int>(round_trip_cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const Case cs = round_trip_cases()[info.param];
                             return std::to_string(info.param) + "_" + cs.label;
                         });

// Symmetric kinds have no general form to write: the conversion's code 48
// passes through.
TEST(NativeWrite, SymmetricKindRefusedWithCode48) {
    MatrixQuorvex N, L;
    matref::build(N, matref::K_TRIDIAG_SHIFTED);
    triplets(L, 1, N.n, {{0, 0, 1}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 1, false, &N, false, &L);
    const std::string name = temp_name("sym");
    try {
        P.write_Quorvex_format(name.c_str());
        FAIL() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_NOT_FOR_MATRIX_TYPE);
    }
    // The file is opened before the matrices are converted, so this refusal can leave a partly
    // written file behind, unlike the nonlinear one.
    std::remove((name + ".dat").c_str());
}

// ---------------------------------------------------------------------------
// Reading

TEST(NativeRead, MyGetLineSkipsAndCountsComments) {
    const std::string path = temp_name("lines");
    write_file(path, "#a\n#b\n\n x\n#c\nlast");
    std::ifstream in(path);
    std::string line;
    int count = 0;
    ASSERT_TRUE(myGetLine(in, line, count));
    EXPECT_EQ(line, "");
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(myGetLine(in, line, count));
    EXPECT_EQ(line, " x");
    EXPECT_EQ(count, 4);
    ASSERT_TRUE(myGetLine(in, line, count));
    EXPECT_EQ(line, "last");
    EXPECT_EQ(count, 6);
    // At the end of the file the count stays on the last line read. This is how errors about a
    // file that ends too soon get their line number.
    EXPECT_FALSE(myGetLine(in, line, count));
    EXPECT_EQ(count, 6);
    std::remove(path.c_str());
}

// A hand-written file with comments between entry, cost, bound and side
// lines, leading and trailing blanks and tabs, and no final newline:
//   N_1 = [2 0; 0 -1] (rows given in reverse), N_2 = [4.5 1], L_1 = [0 1],
//   L_2 = [1 0]; general quadratic; block 2 has one row.
TEST(NativeRead, CommentsAndWhiteSpaceAnywhere) {
    Quorvex P;
    P.read_Quorvex_format(data_path("native_comments_and_blanks.dat").c_str());
    EXPECT_FALSE(P.instdForm);
    EXPECT_EQ(P.typeobj, Quorvex::QUADRATIC);
    ASSERT_EQ(P.numBlocks, 2);
    EXPECT_FALSE(P.sameN);
    EXPECT_FALSE(P.sameL);
    // Two columns in each block plus one variable for the linking row make 5; rows 2 + 1 plus the
    // linking row make 4.
    EXPECT_EQ(P.numVars, 5);
    EXPECT_EQ(P.numCons, 4);
    EXPECT_EQ(P.numLinkCons, 1);

    Dense n1(2, 2), n2(1, 2), l1(1, 2), l2(1, 2);
    n1.at(0, 0) = 2, n1.at(1, 1) = -1;
    n2.at(0, 0) = 4.5, n2.at(0, 1) = 1;
    l1.at(0, 1) = 1;
    l2.at(0, 0) = 1;
    matref::expect_same(matref::from_ija(P.N[0], P.N[0].m), n1, "N1");
    matref::expect_same(matref::from_ija(P.N[1], P.N[1].m), n2, "N2");
    matref::expect_same(matref::from_ija(P.L[0], P.L[0].m), l1, "L1");
    matref::expect_same(matref::from_ija(P.L[1], P.L[1].m), l2, "L2");

    // Exact comparison is fine here and below, because the values, such as 1.5, 4.5 and 0.5, are
    // exact in binary.
    EXPECT_EQ(P.constantFObj, 1.5);
    const double c[] = {1, 2, 3, 4, 0}, q[] = {0.5, 0, 0, 1, 0};
    const double l[] = {0, -INF, 1, 0, 0}, u[] = {INF, 3, 2, INF, INF};
    const double lhs[] = {1, 2, -INF, 0}, rhs[] = {1, INF, 6, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(P.c[i], c[i]) << i;
        EXPECT_EQ(P.q[i], q[i]) << i;
        EXPECT_EQ(P.l[i], l[i]) << i;
        EXPECT_EQ(P.u[i], u[i]) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(P.lhs[i], lhs[i]) << i;
        EXPECT_EQ(P.rhs[i], rhs[i]) << i;
    }
}

// A small valid standard-form file, line by line (35 lines):
// two blocks sharing N = [1 2], a shared link [1 0], five variables, three
// constraints.
std::vector<std::string> base_lines() {
    // The tests address these lines by number, so adding or removing one shifts the targets of
    // their edits and the expected error lines.
    return {"#Problem base generated with writeQuorvexformat",           // 1
            "#in standard form 1=yes 0=no",                              // 2
            "1",                                                         // 3
            "#typeobj 0=linear 1=quadratic 2=nonlinear",                 // 4
            "0",                                                         // 5
            "#number of blocks",                                         // 6
            "2",                                                         // 7
            "#sameN 1=yes 0=no",                                         // 8
            "1",                                                         // 9
            "#Matrix: first line m,n,nnz; next nnz lines i,j,a ",        // 10
            "1 2 2",                                                     // 11
            "1 1 1",                                                     // 12
            "1 2 2",                                                     // 13
            "#sameL 1=yes 0=no",                                         // 14
            "1",                                                         // 15
            "#Matrix: first line m,n,nnz; next nnz lines i,j,a ",        // 16
            "1 2 1",                                                     // 17
            "1 1 1",                                                     // 18
            "#linear and quadratic costs (nothing if nonlinear) First line is constant cost. ",
            "0",                                                         // 20
            "1", "2", "3", "4", "0",                                     // 21-25
            "#upper bounds of variables",                                // 26
            "10", "10", "10", "10", "1e+128",                            // 27-31
            "#right-hand-side of constraints",                           // 32
            "4", "4", "5"};                                              // 33-35
}

// The ending follows every line including the last, and an empty list gives an empty file.
std::string joined(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string s;
    for (const std::string& x : lines) s += x + end;
    return s;
}

TEST(NativeRead, BaseFileReadsWithLfAndCrLf) {
    // The endings apply to comment, flag, matrix and vector lines alike, so leftover carriage
    // returns or blanks would upset a strict parser at the first number.
    for (const char* end : {"\n", "\r\n", " \t\n"}) {
        const std::string path = temp_name("base");
        write_file(path, joined(base_lines(), end));
        Quorvex P;
        P.read_Quorvex_format(path.c_str());
        EXPECT_TRUE(P.sameN);
        EXPECT_TRUE(P.sameL);
        EXPECT_EQ(P.numVars, 5);
        EXPECT_EQ(P.numCons, 3);
        EXPECT_EQ(P.u[4], INF);
        EXPECT_EQ(P.rhs[2], 5);
        std::remove(path.c_str());
    }
}

// One edit applied to a fresh copy of base_lines, and the line the reader must blame for it.
struct Malformed {
    const char* label;
    std::function<void(std::vector<std::string>&)> edit;
    int line;  // expected line of the error
};

void set(std::vector<std::string>& v, int line, const std::string& text) { v[line - 1] = text; }

TEST(NativeRead, MalformedFilesRaiseCode25WithTheLine) {
    using V = std::vector<std::string>;
    const Malformed table[] = {
        {"empty flag line", [](V& v) { set(v, 3, ""); }, 3},
        {"blank-only line", [](V& v) { set(v, 3, "  \t"); }, 3},
        {"flag 2", [](V& v) { set(v, 3, "2"); }, 3},
        {"sameN flag 2", [](V& v) { set(v, 9, "2"); }, 9},
        {"sameL flag word", [](V& v) { set(v, 15, "yes"); }, 15},
        {"type is a real", [](V& v) { set(v, 5, "1.5"); }, 5},
        {"blank before hash", [](V& v) { set(v, 4, " #typeobj"); }, 4},
        {"block count is a word", [](V& v) { set(v, 7, "two"); }, 7},
        {"block count overflows", [](V& v) { set(v, 7, "99999999999"); }, 7},
        {"size line short", [](V& v) { set(v, 11, "1 2"); }, 11},
        {"size line extra token", [](V& v) { set(v, 11, "1 2 2 0"); }, 11},
        {"negative entry count", [](V& v) { set(v, 11, "1 2 -1"); }, 11},
        {"negative row count", [](V& v) { set(v, 17, "-1 2 0"); }, 17},
        {"negative column count", [](V& v) { set(v, 11, "1 -2 0"); }, 11},
        {"entry index is a real", [](V& v) { set(v, 12, "1.0 1 1"); }, 12},
        {"entry extra token", [](V& v) { set(v, 13, "1 2 2 x"); }, 13},
        {"entry value missing", [](V& v) { set(v, 13, "1 2"); }, 13},
        {"entry row 0", [](V& v) { set(v, 12, "0 1 1"); }, 12},
        {"entry row past m", [](V& v) { set(v, 12, "2 1 1"); }, 12},
        {"entry column 0", [](V& v) { set(v, 18, "1 0 1"); }, 18},
        {"entry column past n", [](V& v) { set(v, 13, "1 3 2"); }, 13},
        {"second record under sameN", [](V& v) { v.insert(v.begin() + 13, "1 2 0"); }, 14},
        {"two reals on a linear cost line", [](V& v) { set(v, 21, "1 0.5"); }, 21},
        {"one real on a quadratic cost line", [](V& v) { set(v, 5, "1"); }, 21},
        {"constant missing", [](V& v) { set(v, 20, ""); }, 20},
        {"bound is a word", [](V& v) { set(v, 27, "ten"); }, 27},
        {"one bound in the general form", [](V& v) { set(v, 3, "0"); }, 27},
        {"two sides in the standard form", [](V& v) { set(v, 33, "4 4"); }, 33},
        {"decimal comma", [](V& v) { set(v, 35, "4,5"); }, 35},
        {"ends one line early", [](V& v) { v.pop_back(); }, 34},
        {"ends with a comment", [](V& v) { v.back() = "#5"; }, 35},
        {"ends inside a record", [](V& v) { v.resize(12); }, 12},
        {"only comments", [](V& v) { v = {"#a", "#b"}; }, 2},
        {"empty file", [](V& v) { v.clear(); }, 0},
        // declared counts that the file cannot fill: refused before any
        // allocation of that size
        {"block count past the file", [](V& v) { set(v, 7, "2147483647"); set(v, 9, "0"); }, 7},
        {"entry count past the file", [](V& v) { set(v, 11, "1 2 2147483647"); }, 11},
        {"row count past the file", [](V& v) { set(v, 11, "2147483647 2 2"); }, 18},
    };
    for (const Malformed& t : table) {
        SCOPED_TRACE(t.label);
        std::vector<std::string> lines = base_lines();
        t.edit(lines);
        const std::string path = temp_name("bad");
        write_file(path, joined(lines));
        const ExceptionQuorvex e = read_error(path);
        EXPECT_EQ(e.code, ERR_NATIVE_FORMAT);
        // Format errors name the path that was opened, so the user can go straight to file and
        // line.
        EXPECT_EQ(e.file, path);
        EXPECT_EQ(e.line, t.line);
        std::remove(path.c_str());
    }
}

// Files whose lines do not match their own counts: a group comment of the
// writer that stands away from its group's first line marks where a count
// and the lines part (the extra lines of the group before are reported at
// their first line, a group cut short at the comment that follows it), and
// nothing but comments and blank lines may follow the last line.
TEST(NativeRead, CountsThatDoNotMatchTheLinesRaiseCode25WithTheLine) {
    using V = std::vector<std::string>;
    auto without_comments = [](V& v) {
        V kept;
        for (const std::string& x : v)
            if (x.empty() || x[0] != '#') kept.push_back(x);
        v = kept;
    };
    // The link reduced to 0 rows while the slack's cost, bound and side
    // lines stay.
    auto link_without_rows = [](V& v) {
        set(v, 17, "0 2 0");
        v.erase(v.begin() + 17);
    };
    const Malformed table[] = {
        {"link of 0 rows, slack lines left: at the slack's cost", link_without_rows, 24},
        {"the same without comments: at the first line past the counts",
         [&](V& v) { link_without_rows(v); without_comments(v); }, 21},
        {"a value after the last line", [](V& v) { v.push_back("6"); }, 36},
        {"a value after a comment and blank lines",
         [](V& v) { v.insert(v.end(), {"#end", "", " \t", "6 6"}); }, 39},
        {"a cost line missing: at the bounds comment", [](V& v) { v.erase(v.begin() + 24); }, 25},
        {"a bound line missing: at the sides comment", [](V& v) { v.erase(v.begin() + 30); }, 31},
        {"more entries declared than given", [](V& v) { set(v, 11, "1 2 3"); }, 14},
        {"fewer block records than blocks", [](V& v) { set(v, 9, "0"); }, 14},
        {"a record more than sameN calls for",
         [](V& v) { v.insert(v.begin() + 13, {"#Matrix: first line m,n,nnz; next nnz lines i,j,a ",
                                              "1 2 0"}); },
         14},
    };
    for (const Malformed& t : table) {
        SCOPED_TRACE(t.label);
        std::vector<std::string> lines = base_lines();
        t.edit(lines);
        const std::string path = temp_name("counts");
        write_file(path, joined(lines));
        const ExceptionQuorvex e = read_error(path);
        EXPECT_EQ(e.code, ERR_NATIVE_FORMAT);
        EXPECT_EQ(e.file, path);
        EXPECT_EQ(e.line, t.line);
        // The message begins with the code's text, the file and the line.
        const std::string head = std::string(error_text(ERR_NATIVE_FORMAT)) + " At " + path +
                                 ":" + std::to_string(t.line);
        EXPECT_EQ(std::string(e.what()).substr(0, head.size()), head);
        std::remove(path.c_str());
    }
    // What is wrong is named.
    std::vector<std::string> lines = base_lines();
    link_without_rows(lines);
    const std::string bad = temp_name("slack");
    write_file(bad, joined(lines));
    EXPECT_NE(std::string(read_error(bad).what())
                  .find("More lines than the counts call for: from this line to the comment at "
                        "line 25."),
              std::string::npos);
    std::remove(bad.c_str());
    // Comments and blank lines after the last line are read past.
    lines = base_lines();
    lines.insert(lines.end(), {"#end", "", "  \t", "#right-hand-side of constraints"});
    const std::string path = temp_name("tail");
    write_file(path, joined(lines));
    Quorvex P;
    P.read_Quorvex_format(path.c_str());
    EXPECT_EQ(P.rhs[2], 5);
    std::remove(path.c_str());
}

// Problems that parse but fail the validation: its codes pass through.
TEST(NativeRead, InvalidProblemsRaiseTheValidationCodes) {
    using V = std::vector<std::string>;
    // These files are well formed line by line, so the error carries a validation code and the
    // name "Quorvex" rather than the path. The two bad block counts use files that end after the
    // sharing flags, so the count must be refused without reading any matrix.
    struct Invalid {
        const char* label;
        std::function<void(V&)> edit;
        TYPE_ERROR code;
    } table[] = {
        {"nonlinear without callback", [](V& v) { set(v, 5, "2"); }, ERR_FOBJ_NULL},
        {"no blocks", [](V& v) { v = {"1", "0", "0", "1", "1"}; }, ERR_NUM_BLOCKS},
        {"negative block count", [](V& v) { v = {"1", "0", "-3", "0", "0"}; }, ERR_NUM_BLOCKS},
        {"link columns differ", [](V& v) { set(v, 17, "1 3 1"); }, ERR_L_COLUMNS},
    };
    for (const Invalid& t : table) {
        SCOPED_TRACE(t.label);
        std::vector<std::string> lines = base_lines();
        t.edit(lines);
        const std::string path = temp_name("invalid");
        write_file(path, joined(lines));
        const ExceptionQuorvex e = read_error(path);
        EXPECT_EQ(e.code, t.code);
        EXPECT_EQ(e.file, "Quorvex");
        std::remove(path.c_str());
    }
}

// An unlisted type number is not a format error: 3 ends up as LINEAR, and the costs are read with
// one number per line as for type 0.
TEST(NativeRead, TypeLineTakesAnyInteger) {
    std::vector<std::string> lines = base_lines();
    set(lines, 5, "3");
    const std::string path = temp_name("type3");
    write_file(path, joined(lines));
    Quorvex P;
    P.read_Quorvex_format(path.c_str());
    EXPECT_EQ(P.typeobj, Quorvex::LINEAR);
    std::remove(path.c_str());
}

// A nonlinear type is accepted when the object still holds a callback from
// an earlier problem; no cost line is read and no cost vector exists.
TEST(NativeRead, NonlinearTypeReadsNoCostLines) {
    MatrixQuorvex N, L;
    triplets(N, 1, 2, {{0, 0, 1}});
    triplets(L, 1, 2, {{0, 1, 1}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    // Its address serves as user data of the first problem, so the check below can see that the
    // read clears userData while fobj stays.
    int token = 0;
    P.create_problem(Quorvex::NONLINEAR, c, q, fobj_ones, &token, u, rhs, 1, false, &N, false,
                     &L);
    std::vector<std::string> lines = base_lines();
    set(lines, 5, "2");
    lines.erase(lines.begin() + 19, lines.begin() + 25);  // the constant and the five costs
    const std::string path = temp_name("nonlinear");
    write_file(path, joined(lines));
    P.read_Quorvex_format(path.c_str());
    EXPECT_EQ(P.typeobj, Quorvex::NONLINEAR);
    EXPECT_EQ(P.fobj, fobj_ones);
    EXPECT_EQ(P.userData, nullptr);
    EXPECT_EQ(P.c, nullptr);
    EXPECT_EQ(P.q, nullptr);
    EXPECT_EQ(P.u[4], INF);
    EXPECT_EQ(P.rhs[2], 5);
    // The caller's matrices of the earlier problem are left alone.
    EXPECT_EQ(N.m, 1);
    EXPECT_TRUE(N.is_ija);
    std::remove(path.c_str());
}

TEST(NativeRead, MissingFileRaisesCode24WithThePath) {
    const std::string path = temp_name("absent.dat");
    const ExceptionQuorvex e = read_error(path);
    EXPECT_EQ(e.code, ERR_CANNOT_OPEN_FILE);
    EXPECT_EQ(e.file, path);
    // No line was read, so the line is -1; an empty file that could be opened gives 0 instead.
    EXPECT_EQ(e.line, -1);
}

// A failed read keeps what it stored, owned by the object: reading again
// (and the destructor) releases it, and the object reads a good file.
TEST(NativeRead, FailedReadLeavesTheObjectReusable) {
    std::vector<std::string> bad = base_lines();
    set(bad, 34, "x");
    const std::string badPath = temp_name("bad"), goodPath = temp_name("good");
    write_file(badPath, joined(bad));
    write_file(goodPath, joined(base_lines()));
    Quorvex P;
    EXPECT_THROW(P.read_Quorvex_format(badPath.c_str()), ExceptionQuorvex);
    EXPECT_TRUE(P.ownsBlocks);
    EXPECT_NE(P.N, nullptr);
    EXPECT_NE(P.c, nullptr);
    // The first good read replaces what the failed one left behind, the second replaces a complete
    // problem, so both ways of releasing old data are run.
    P.read_Quorvex_format(goodPath.c_str());
    EXPECT_EQ(P.rhs[1], 4);
    P.read_Quorvex_format(goodPath.c_str());
    EXPECT_EQ(P.rhs[2], 5);
    std::remove(badPath.c_str());
    std::remove(goodPath.c_str());
}

}  // namespace
