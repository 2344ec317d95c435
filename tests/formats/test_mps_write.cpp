// MPS writers: exact file text of the general and the standard-form writer
// on small problems worked by hand, the output-name rule and truncation,
// codes 22 and 23, and the matrices left column-wise with their storage
// types, their entries checked against products with the native data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "format_files.h"

namespace {

using fmtest::INF;
using fmtest::expect_cannot_write;
using fmtest::read_file;
using fmtest::file_exists;
using fmtest::triplets;

// Lines each ended by a newline, the last ("ENDATA") included.
std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& line : lines) {
        s += line;
        s += '\n';
    }
    return s;
}

void fobj_stub(int, double*, double& f, double*, double*, void*) { f = 0.0; }

// The same block built packed by rows or by columns (entries sorted first).
void packed(MatrixQuorvex& M, int m, int n, std::vector<std::vector<double>> e, bool byRows) {
    const int major = byRows ? 0 : 1, minor = 1 - major;
    std::stable_sort(e.begin(), e.end(), [&](const std::vector<double>& p,
                                             const std::vector<double>& q) {
        return p[major] < q[major] || (p[major] == q[major] && p[minor] < q[minor]);
    });
    int *starts, *index;
    double* a;
    const int nz = static_cast<int>(e.size());
    const int count = byRows ? m : n;
    if (byRows)
        M.create_general_matrix_row_wise(m, n, nz, starts, index, a);
    else
        M.create_general_matrix_column_wise(m, n, nz, starts, index, a);
    for (int i = 0; i <= count; ++i) starts[i] = 0;
    for (int k = 0; k < nz; ++k) {
        ++starts[static_cast<int>(e[k][major]) + 1];
        index[k] = static_cast<int>(e[k][minor]);
        a[k] = e[k][2];
    }
    for (int i = 0; i < count; ++i) starts[i + 1] += starts[i];
}

// Holds only the packed column-wise form, its type unchanged.
void expect_column_wise(const MatrixQuorvex& M, TYPE_MATRIX type, const char* what) {
    EXPECT_EQ(M.type, type) << what;
    EXPECT_TRUE(M.is_colwise) << what;
    EXPECT_FALSE(M.is_rowwise) << what;
    EXPECT_FALSE(M.is_ija) << what;
}

// ---------------------------------------------------------------------------
// The two-block example: N1 = [1 2], N2 = [3 0], L1 = [1 0], L2 = [0 1].
// Costs 1 0 | 0 2 | slack 0; block rows [4, 4] and [1, +inf]; linking row
// [-inf, 5]; bounds [0, inf], [0, 10], [-inf, inf], [2, 2], slack [0, inf];
// objective constant 7. N1 and L2 are triplets, N2 row-wise, L1 column-wise.
struct Example {
    MatrixQuorvex N[2];
    MatrixQuorvex L[2];
    Quorvex P;
    double *c = nullptr, *q = nullptr, *l = nullptr, *u = nullptr, *lhs = nullptr,
           *rhs = nullptr;

    explicit Example(Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR) {
        triplets(N[0], 1, 2, {{0, 0, 1}, {0, 1, 2}});
        packed(N[1], 1, 2, {{0, 0, 3}}, true);
        packed(L[0], 1, 2, {{0, 0, 1}}, false);
        triplets(L[1], 1, 2, {{0, 1, 1}});
        P.create_problem(type, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N, false, L);
        const double cv[] = {1, 0, 0, 2, 0}, lv[] = {0, 0, -INF, 2, 0},
                     uv[] = {INF, 10, INF, 2, INF};
        for (int j = 0; j < 5; ++j) {
            c[j] = cv[j];
            l[j] = lv[j];
            u[j] = uv[j];
            if (q) q[j] = 0.0;
        }
        lhs[0] = rhs[0] = 4;
        lhs[1] = 1;
        rhs[1] = INF;
        lhs[2] = -INF;
        rhs[2] = 5;
        P.constantFObj = 7;
    }
};

const std::vector<std::string> kExampleLines = {
    "NAME ex FREE",
    "ROWS",
    " N obj",
    " E Block1:Cons1",
    " G Block2:Cons1",
    " L LinkCons1",
    "COLUMNS",
    " Block1:Var1 obj 1 Block1:Cons1 1",
    " Block1:Var1 LinkCons1 1",
    " Block1:Var2 Block1:Cons1 2",
    " Block2:Var1 Block2:Cons1 3",
    " Block2:Var2 obj 2 LinkCons1 1",
    " Slack1 LinkCons1 1",
    " Constant obj 7",
    "RHS",
    " rhs Block1:Cons1 4 Block2:Cons1 1",
    " rhs LinkCons1 5",
    "BOUNDS",
    " PL BOUND Block1:Var1",
    " UP BOUND Block1:Var2 10",
    " FR BOUND Block2:Var1",
    " FX BOUND Block2:Var2 2",
    " PL BOUND Slack1",
    " FX BOUND Constant 1",
    "ENDATA",
};

TEST(MpsWrite, ExampleThroughTheEntryByteForByte) {
    std::remove("ex.mps");
    Example ex;
    ex.P.write_mps("ex");
    EXPECT_EQ(read_file("ex.mps"), join(kExampleLines));

    // The general writer converts nothing but the storage forms.
    EXPECT_FALSE(ex.P.instdForm);
    EXPECT_EQ(ex.P.stdForm, nullptr);
    EXPECT_EQ(ex.P.blockNames, nullptr);
    EXPECT_EQ(ex.P.varNames, nullptr);
    EXPECT_EQ(ex.P.consNames, nullptr);
    EXPECT_EQ(ex.P.rhs[1], INF);
    for (int b = 0; b < 2; ++b) {
        expect_column_wise(ex.N[b], GENERAL, "N");
        expect_column_wise(ex.L[b], GENERAL, "L");
    }
    // Block1's column 1 keeps its entry 2, Block2's column 1 has none.
    EXPECT_EQ(ex.N[0].inicola[2] - ex.N[0].inicola[1], 1);
    EXPECT_EQ(ex.N[0].a[ex.N[0].inicola[1]], 2.0);
    EXPECT_EQ(ex.N[1].inicola[2] - ex.N[1].inicola[1], 0);
}

// Variations of the example's objective: which of QUADOBJ and the two
// Constant lines appear.
TEST(MpsWrite, QuadraticSectionAndConstantLines) {
    struct Case {
        const char* name;
        Quorvex::TYPE_PROBLEM type;
        std::vector<double> q;  // empty: none passed
        double constant;
        std::vector<std::string> tail;  // lines after " PL BOUND Slack1"
        bool constantLine;
    };
    const Case cases[] = {
        {"mpsw_lin_q", Quorvex::LINEAR, {0, 3, 0, 0, 1}, 7, {" FX BOUND Constant 1", "ENDATA"},
         true},
        {"mpsw_quad_zero", Quorvex::QUADRATIC, {0, 0, 0, 0, 0}, 7,
         {" FX BOUND Constant 1", "QUADOBJ", "ENDATA"}, true},
        {"mpsw_quad", Quorvex::QUADRATIC, {0.5, 0, 0, 1e-3, 4}, 0,
         {"QUADOBJ", " Block1:Var1 Block1:Var1 0.5", " Block2:Var2 Block2:Var2 0.001",
          " Slack1 Slack1 4", "ENDATA"},
         false},
        {"mpsw_no_const", Quorvex::LINEAR, {}, 0, {"ENDATA"}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Example ex;
        std::vector<double> q = k.q;
        std::vector<std::string> lines = kExampleLines;
        lines[0] = std::string("NAME ") + k.name + " FREE";
        if (!k.constantLine) lines.erase(lines.begin() + 13);  // " Constant obj 7"
        while (lines.back() != " PL BOUND Slack1") lines.pop_back();
        lines.insert(lines.end(), k.tail.begin(), k.tail.end());

        ex.P.write_mps(k.name, k.type, ex.c, q.empty() ? nullptr : q.data(), ex.l, ex.u, ex.lhs,
                       ex.rhs, 2, false, ex.N, false, ex.L, nullptr, nullptr, nullptr,
                       k.constant);
        EXPECT_EQ(read_file(std::string(k.name) + ".mps"), join(lines));
    }
}

// ---------------------------------------------------------------------------
// One block "B" (6 rows, 7 columns) and one linking row, written by the
// general writer with given names. Row kinds, bound kinds and the layout of
// columns with 0, 1, 2 and 3 entries, worked by hand.
//
//        v0   v1    v2  v3  a:b  v5  v6   sides
//  r0  [  1                          -1 ]  [-inf, -inf]  E
//  r1  [      1e-5                      ]  [ inf,  inf]  E
//  r2  [ -2                             ]  [   2,    5]  L, range 3
//  r3  [                         7      ]  free          N
//  r4  [ 0.5                            ]  [   1,  inf]  G
//  r5  [                   1/3          ]  [-inf,    0]  L
//  link[       4               1        ] + s  [-1, 2.5]  L, range 3.5
TEST(MpsWrite, GeneralWriterRowAndBoundKinds) {
    MatrixQuorvex N, L;
    packed(N, 6, 7, {{0, 0, 1}, {2, 0, -2}, {4, 0, 0.5}, {1, 1, 1e-5}, {5, 4, 1.0 / 3},
                     {3, 5, 7}, {0, 6, -1}},
           false);
    triplets(L, 1, 7, {{0, 4, 1}, {0, 1, 4}});
    Quorvex P;
    double *c, *q, *l, *u, *lhs, *rhs;
    P.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, l, u, lhs, rhs, 1, false, &N,
                     false, &L);
    const double cv[] = {0, 3, 0, -1.5, 0, 0, 0, 2};
    const double qv[] = {0, 2, 0, 0, 0.5, 0, 0, 1};
    const double lv[] = {5, -INF, 4, 0, -INF, INF, 3, -2};
    const double uv[] = {12, 3, INF, INF, INF, INF, 3, 0};
    for (int j = 0; j < 8; ++j) {
        c[j] = cv[j];
        q[j] = qv[j];
        l[j] = lv[j];
        u[j] = uv[j];
    }
    const double lo[] = {-INF, INF, 2, -INF, 1, -INF, -1};
    const double hi[] = {-INF, INF, 5, INF, INF, 0, 2.5};
    for (int i = 0; i < 7; ++i) {
        lhs[i] = lo[i];
        rhs[i] = hi[i];
    }
    std::string blocks[] = {"B"};
    std::string vars[] = {"v0", "v1", "v2", "v3", "a:b", "v5", "v6", "s"};
    std::string cons[] = {"r0", "r1", "r2", "r3", "r4", "r5", "link"};

    std::remove("mpsw_kinds.mps");
    P.write_mps("mpsw_kinds", Quorvex::QUADRATIC, c, q, l, u, lhs, rhs, 1, false, &N, false, &L,
                blocks, vars, cons, -3.25);
    const std::vector<std::string> expected = {
        "NAME mpsw_kinds FREE",
        "ROWS",
        " N obj",
        " E B:r0",
        " E B:r1",
        " L B:r2",
        " N B:r3",
        " G B:r4",
        " L B:r5",
        " L link",
        "COLUMNS",
        " B:v0 B:r0 1 B:r2 -2",
        " B:v0 B:r4 0.5",
        " B:v1 obj 3 B:r1 1e-05",
        " B:v1 link 4",
        " B:v2 obj 0",
        " B:v3 obj -1.5",
        " B:a:b B:r5 0.33333333333333 link 1",
        " B:v5 B:r3 7",
        " B:v6 B:r0 -1",
        " s obj 2 link 1",
        " Constant obj -3.25",
        "RHS",
        " rhs B:r0 -1e+128 B:r1 1e+128",
        " rhs B:r2 5 B:r4 1",
        " rhs B:r5 0 link 2.5",
        "RANGES",
        " rhs B:r2 3 link 3.5",
        "BOUNDS",
        " UP BOUND B:v0 12",
        " LO BOUND B:v0 5",
        " UP BOUND B:v1 3",
        " MI BOUND B:v1",
        " PL BOUND B:v2",
        " LO BOUND B:v2 4",
        " PL BOUND B:v3",
        " FR BOUND B:a:b",
        " FX BOUND B:v5 1e+128",
        " FX BOUND B:v6 3",
        " UP BOUND s 0",
        " LO BOUND s -2",
        " FX BOUND Constant 1",
        "QUADOBJ",
        " B:v1 B:v1 2",
        " B:a:b B:a:b 0.5",
        " s s 1",
        "ENDATA",
    };
    EXPECT_EQ(read_file("mpsw_kinds.mps"), join(expected));
    // The given names stay the caller's; the object has none.
    EXPECT_EQ(P.blockNames, nullptr);
    expect_column_wise(L, GENERAL, "L");
}

// ---------------------------------------------------------------------------
// Standard form, three blocks sharing N = [1 1] and a SPLITTING link on
// variable 0 (two linking rows). The entry goes to the standard-form
// writer: E rows, every right-hand side, bounds FR / PL / FX / UP, default
// names created and kept. Two variables are marked free (one with u = 0).
TEST(MpsWrite, StandardFormSharedBlockAndSplittingLink) {
    MatrixQuorvex N, L;
    packed(N, 1, 2, {{0, 0, 1}, {0, 1, 1}}, true);
    L.create_splitting_matrix(3, 0, 0);
    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 3, true, &N, true, &L);
    ASSERT_EQ(P.numVars, 8);
    const double cv[] = {1, 0, 0, 0, 0, 5, 0, 0};
    const double uv[] = {INF, 0, 4, INF, INF, 0.5};
    for (int j = 0; j < 8; ++j) c[j] = cv[j];
    for (int j = 0; j < 6; ++j) u[j] = uv[j];  // slacks keep 1e-12
    rhs[0] = 1;
    rhs[1] = 0;
    rhs[2] = 2;  // linking rows keep 1e-12
    P.num_free = 2;
    P.is_free = new bool[8]();
    P.is_free[1] = P.is_free[3] = true;

    std::remove("mpsw_split.mps");
    P.write_mps("mpsw_split");
    const std::vector<std::string> expected = {
        "NAME mpsw_split FREE",
        "ROWS",
        " N obj",
        " E Block1:Cons1",
        " E Block2:Cons1",
        " E Block3:Cons1",
        " E LinkCons1",
        " E LinkCons2",
        "COLUMNS",
        " Block1:Var1 obj 1 Block1:Cons1 1",
        " Block1:Var1 LinkCons1 1",
        " Block1:Var2 Block1:Cons1 1",
        " Block2:Var1 Block2:Cons1 1 LinkCons1 -1",
        " Block2:Var1 LinkCons2 1",
        " Block2:Var2 Block2:Cons1 1",
        " Block3:Var1 Block3:Cons1 1 LinkCons2 -1",
        " Block3:Var2 obj 5 Block3:Cons1 1",
        " Slack1 LinkCons1 1",
        " Slack2 LinkCons2 1",
        "RHS",
        " rhs Block1:Cons1 1 Block2:Cons1 0",
        " rhs Block3:Cons1 2 LinkCons1 1e-12",
        " rhs LinkCons2 1e-12",
        "BOUNDS",
        " PL BOUND Block1:Var1",
        " FR BOUND Block1:Var2",
        " UP BOUND Block2:Var1 4",
        " FR BOUND Block2:Var2",
        " PL BOUND Block3:Var1",
        " UP BOUND Block3:Var2 0.5",
        " UP BOUND Slack1 1e-12",
        " UP BOUND Slack2 1e-12",
        "ENDATA",
    };
    EXPECT_EQ(read_file("mpsw_split.mps"), join(expected));

    // Names created by the writer stay in the object.
    ASSERT_NE(P.blockNames, nullptr);
    ASSERT_NE(P.varNames, nullptr);
    ASSERT_NE(P.consNames, nullptr);
    EXPECT_EQ(P.blockNames[2], "Block3");
    EXPECT_EQ(P.varNames[7], "Slack2");
    EXPECT_EQ(P.consNames[4], "LinkCons2");
    EXPECT_EQ(P.stdForm, nullptr);
    // The shared block is column-wise; the splitting link is left alone.
    expect_column_wise(N, GENERAL, "N");
    EXPECT_EQ(L.type, SPLITTING);
    EXPECT_FALSE(L.is_colwise);
}

// A standard-form variable with upper bound 0 is FX 0, never "-0": the
// zero is written as the integer 0 whatever its sign.
TEST(MpsWrite, StandardFormZeroUpperBoundIsFixedAtZero) {
    MatrixQuorvex N;
    packed(N, 1, 1, {{0, 0, 2}}, false);
    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 1, false, &N, false,
                     nullptr);
    c[0] = 0;
    u[0] = -0.0;
    rhs[0] = 0;
    P.write_mps("mpsw_fx0");
    EXPECT_EQ(read_file("mpsw_fx0.mps"),
              join({"NAME mpsw_fx0 FREE", "ROWS", " N obj", " E Block1:Cons1", "COLUMNS",
                    " Block1:Var1 Block1:Cons1 2", "RHS", " rhs Block1:Cons1 0", "BOUNDS",
                    " FX BOUND Block1:Var1 0", "ENDATA"}));
}

// ---------------------------------------------------------------------------
// convert_to_std_and_write_mps on a general-form problem converts it first
// and writes the transformed names. One block, N = [1 1; 1 -1], L = [1 1]:
//   x1 in [2, 5]     -> shifted by 2 (x1~, bound 3)
//   x2 in [-inf, 3]  -> reflected at 3 (-x2~, column negated, cost -2)
//   row 1 in [1, 4]  -> shifted sides [-4, -1], slack (+1, bound 3)
//   row 2 >= 2       -> shifted side 3, surplus (-1)
//   link  = 3        -> shifted side -2; its slack fixed at 0
// Costs 1, 2 (objective constant 8 recorded, not written).
TEST(MpsWrite, ConvertsGeneralProblemAndWritesTransformedNames) {
    MatrixQuorvex N, L;
    triplets(N, 2, 2, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}});
    triplets(L, 1, 2, {{0, 0, 1}, {0, 1, 1}});
    Quorvex P;
    double *c, *q, *l, *u, *lhs, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, 1, false, &N,
                     false, &L);
    c[0] = 1;
    c[1] = 2;
    c[2] = 0;
    l[0] = 2;
    u[0] = 5;
    l[1] = -INF;
    u[1] = 3;
    l[2] = 0;
    u[2] = 0;
    lhs[0] = 1;
    rhs[0] = 4;
    lhs[1] = 2;
    rhs[1] = INF;
    lhs[2] = rhs[2] = 3;

    std::remove("mpsw_conv.mps");
    P.convert_to_std_and_write_mps("mpsw_conv");
    const std::vector<std::string> expected = {
        "NAME mpsw_conv FREE",
        "ROWS",
        " N obj",
        " E Block1:Cons1",
        " E Block1:Cons2",
        " E LinkCons1",
        "COLUMNS",
        " Block1:Var1~ obj 1 Block1:Cons1 1",
        " Block1:Var1~ Block1:Cons2 1 LinkCons1 1",
        " Block1:-Var2~ obj -2 Block1:Cons1 -1",
        " Block1:-Var2~ Block1:Cons2 1 LinkCons1 -1",
        " Block1:Slack1 Block1:Cons1 1",
        " Block1:Surplus1 Block1:Cons2 -1",
        " Slack1 LinkCons1 1",
        "RHS",
        " rhs Block1:Cons1 -1 Block1:Cons2 3",
        " rhs LinkCons1 -2",
        "BOUNDS",
        " UP BOUND Block1:Var1~ 3",
        " PL BOUND Block1:-Var2~",
        " UP BOUND Block1:Slack1 3",
        " PL BOUND Block1:Surplus1",
        " FX BOUND Slack1 0",
        "ENDATA",
    };
    EXPECT_EQ(read_file("mpsw_conv.mps"), join(expected));

    EXPECT_TRUE(P.instdForm);
    ASSERT_NE(P.stdForm, nullptr);
    EXPECT_EQ(P.stdForm->objConstant, 8.0);
    EXPECT_EQ(P.constantFObj, 0.0);
    // The object keeps the default names of the untransformed problem.
    ASSERT_NE(P.varNames, nullptr);
    EXPECT_EQ(P.varNames[0], "Var1");
    EXPECT_EQ(P.varNames[2], "Slack1");
    expect_column_wise(N, GENERAL, "N");
    expect_column_wise(L, GENERAL, "L");
}

// ---------------------------------------------------------------------------
// The output file is the first white-space-delimited token of name +
// ".mps"; the NAME line carries the whole name. An existing file is
// replaced, not appended to.
TEST(MpsWrite, OutputFileNameRuleAndTruncation) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"mpsw_plain", "mpsw_plain.mps"},
        {"mpsw_my run", "mpsw_my"},
        {"  mpsw_lead", "mpsw_lead.mps"},
        {"mpsw_tab\tx", "mpsw_tab"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        {
            std::ofstream old(k.file);
            old << std::string(4096, 'x') << '\n';
        }
        Example ex;
        ex.P.write_mps(k.name);
        std::vector<std::string> lines = kExampleLines;
        lines[0] = std::string("NAME ") + k.name + " FREE";
        EXPECT_EQ(read_file(k.file), join(lines));
    }
    EXPECT_FALSE(file_exists("mpsw_my run.mps"));
    EXPECT_FALSE(file_exists("mpsw_my.mps"));
    // Files without the suffix are not covered by the ignore rules.
    std::remove("mpsw_my");
    std::remove("mpsw_tab");
}

// Code 22 for a NONLINEAR objective, from the entry in either form and
// from the standard-form writer, before anything is converted or written.
TEST(MpsWrite, NonlinearRefusedWithCode22) {
    struct Case {
        const char* name;
        bool general;
        bool direct;  // convert_to_std_and_write_mps instead of the entry
    };
    const Case cases[] = {
        {"mpsw_nl_std", false, false},
        {"mpsw_nl_gen", true, false},
        {"mpsw_nl_gen_direct", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::remove((std::string(k.name) + ".mps").c_str());
        MatrixQuorvex N;
        triplets(N, 1, 1, {{0, 0, 1}});
        Quorvex P;
        double *c, *q, *l, *u, *lhs, *rhs;
        if (k.general) {
            P.create_problem(Quorvex::NONLINEAR, c, q, fobj_stub, nullptr, l, u, lhs, rhs, 1,
                             false, &N, false, nullptr);
            l[0] = 1;
            u[0] = 2;
            lhs[0] = 0;
            rhs[0] = 1;
        } else {
            P.create_problem(Quorvex::NONLINEAR, c, q, fobj_stub, nullptr, u, rhs, 1, false, &N,
                             false, nullptr);
            u[0] = 1;
            rhs[0] = 1;
        }
        try {
            if (k.direct)
                P.convert_to_std_and_write_mps(k.name);
            else
                P.write_mps(k.name);
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_NONLINEAR_MPS);
            EXPECT_EQ(e.file, "Quorvex");
            EXPECT_GT(e.line, 0);
        }
        EXPECT_FALSE(file_exists(std::string(k.name) + ".mps"));
        EXPECT_EQ(P.instdForm, !k.general);
        EXPECT_EQ(P.stdForm, nullptr);
        EXPECT_EQ(P.varNames, nullptr);
        EXPECT_TRUE(N.is_ija);
        EXPECT_FALSE(N.is_colwise);
    }
}

// Code 23 names the output file, with no line. The general writer fails
// before converting any matrix; the standard-form writer after its
// conversion and naming, which stay done.
TEST(MpsWrite, UnwritableFileRaisesCode23) {
    const std::string name = "mpsw_no_such_dir/sub";
    {
        Example ex;
        expect_cannot_write([&] { ex.P.write_mps(name.c_str()); }, name + ".mps");
        EXPECT_TRUE(ex.N[0].is_ija);
        EXPECT_FALSE(ex.N[0].is_colwise);
        EXPECT_TRUE(ex.N[1].is_rowwise);
        EXPECT_FALSE(ex.N[1].is_colwise);
    }
    {
        Example ex;
        expect_cannot_write(
            [&] { ex.P.convert_to_std_and_write_mps("mpsw_no_such_dir/sub two"); },
            "mpsw_no_such_dir/sub");
        EXPECT_TRUE(ex.P.instdForm);
        EXPECT_NE(ex.P.stdForm, nullptr);
        EXPECT_NE(ex.P.varNames, nullptr);
    }
}

// A negative upper bound is followed by its lower bound 0, so that readers
// that take a lone negative UP as [-inf, u] read the problem written; the
// reader reads the same bounds back.
TEST(MpsWrite, NegativeUpperBoundKeepsItsZeroLowerBound) {
    MatrixQuorvex N;
    packed(N, 1, 2, {{0, 0, 1}, {0, 1, 1}}, false);
    Quorvex P;
    double *c, *q, *l, *u, *lhs, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, 1, false, &N, false,
                     nullptr);
    c[0] = c[1] = 1;
    l[0] = 0, u[0] = -2;     // empty, as given
    l[1] = -5, u[1] = -1;
    lhs[0] = rhs[0] = -3;
    P.write_mps("mpsw_negup");
    const std::string text = read_file("mpsw_negup.mps");
    EXPECT_NE(text.find(" UP BOUND Block1:Var1 -2\n LO BOUND Block1:Var1 0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" UP BOUND Block1:Var2 -1\n LO BOUND Block1:Var2 -5\n"),
              std::string::npos)
        << text;
    Quorvex R;
    R.read_mps("mpsw_negup.mps");
    EXPECT_EQ(std::vector<double>(R.l, R.l + 2), (std::vector<double>{0, -5}));
    EXPECT_EQ(std::vector<double>(R.u, R.u + 2), (std::vector<double>{-2, -1}));
    std::remove("mpsw_negup.mps");
}

// ---------------------------------------------------------------------------
// Every storage type a block can have: after writing, each matrix holds only
// its packed column-wise form with its type unchanged, and the coefficients
// in the file equal the products of the native data with unit vectors.

// The COLUMNS section of a written file as a dense matrix over the rows of
// the ROWS section (objective row left out) and the columns in order of
// first appearance.
struct DenseFromFile {
    std::map<std::string, int> row, col;
    std::vector<std::vector<double>> A;  // A[i][j]
};

DenseFromFile parse_columns(const std::string& text) {
    DenseFromFile d;
    std::istringstream in(text);
    std::string line, section;
    std::vector<std::vector<std::string>> entries;
    while (std::getline(in, line)) {
        std::istringstream tok(line);
        std::vector<std::string> t;
        for (std::string s; tok >> s;) t.push_back(s);
        if (line[0] != ' ') {
            section = t[0];
            continue;
        }
        if (section == "ROWS" && t[0] != "N") d.row.emplace(t[1], static_cast<int>(d.row.size()));
        if (section == "COLUMNS") {
            if (!d.col.count(t[0])) d.col.emplace(t[0], static_cast<int>(d.col.size()));
            entries.push_back(t);
        }
    }
    d.A.assign(d.row.size(), std::vector<double>(d.col.size(), 0.0));
    for (const auto& t : entries)
        for (size_t p = 1; p + 1 < t.size(); p += 2)
            if (t[p] != "obj") d.A.at(d.row.at(t[p]))[d.col.at(t[0])] += std::stod(t[p + 1]);
    return d;
}

// Column j of M (block part b for a splitting link) by a product.
std::vector<double> column_by_product(MatrixQuorvex& M, int ncols, int j, int b) {
    std::vector<double> e(ncols, 0.0), y(M.m, 0.0);
    e[j] = 1.0;
    M.mul_Mv(y.data(), e.data(), b);
    return y;
}

TEST(MpsWrite, EveryStorageTypeEndsColumnWiseWithItsEntries) {
    const int k = 9;
    MatrixQuorvex N[k], L[k];
    // NETWORK: 3 nodes, arcs 0->1, 1->2, 2->0 (2 rows, 3 columns)
    int *src, *dst;
    N[0].create_network_matrix(3, 3, src, dst, true);
    src[0] = 0, dst[0] = 1, src[1] = 1, dst[1] = 2, src[2] = 2, dst[2] = 0;
    N[1].create_identity_matrix(2);
    double* d1;
    double* d2;
    N[2].create_diagonal_matrix(2, d1);
    d1[0] = 3, d1[1] = -4;
    N[3].create_diag_diag_matrix(2, d1, d2);
    d1[0] = 1.5, d1[1] = 2, d2[0] = -1, d2[1] = 6;
    N[4].create_idty_idty_matrix(1);
    double *dense, *v1, *v2;
    N[5].create_dense_diag_diag_matrix(2, 1, dense, true, true, v1, v2, 2.0, 0.0);
    dense[0] = 0, dense[1] = 9;  // a zero of F becomes an explicit entry
    v2[0] = 7, v2[1] = 8;
    triplets(N[6], 2, 3, {{1, 2, 5}, {0, 0, -1}, {1, 0, 2}});
    packed(N[7], 2, 2, {{0, 1, 1}, {1, 0, 3}}, true);
    packed(N[8], 1, 2, {{0, 0, 4}, {0, 1, -2}}, false);
    const TYPE_MATRIX types[k] = {NETWORK, IDENTITY, DIAGONAL, DIAG_DIAG, IDTY_IDTY,
                                  DENSE_DIAG_DIAG, GENERAL, GENERAL, GENERAL};
    // Linking blocks: 2 rows, a few entries per block, alternating forms.
    for (int b = 0; b < k; ++b) {
        const int n = N[b].n;
        std::vector<std::vector<double>> e = {{0, 0, 1.0 + b}, {1, double(n - 1), -0.5 - b}};
        if (b % 3 == 0)
            triplets(L[b], 2, n, e);
        else
            packed(L[b], 2, n, e, b % 3 == 1);
    }

    // Dense reference of every block, from deep copies so that the writer
    // meets the forms as built.
    std::vector<std::vector<std::vector<double>>> refN(k), refL(k);
    for (int b = 0; b < k; ++b) {
        MatrixQuorvex Nc(&N[b]), Lc(&L[b]);
        for (int j = 0; j < N[b].n; ++j) {
            refN[b].push_back(column_by_product(Nc, N[b].n, j, 0));
            refL[b].push_back(column_by_product(Lc, N[b].n, j, b));
        }
    }

    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, k, false, N, false, L);
    for (int j = 0; j < P.numVars; ++j) c[j] = 0, u[j] = INF;
    for (int i = 0; i < P.numCons; ++i) rhs[i] = 1;
    P.write_mps("mpsw_types");

    const DenseFromFile d = parse_columns(read_file("mpsw_types.mps"));
    ASSERT_EQ(static_cast<int>(d.row.size()), P.numCons);
    ASSERT_EQ(static_cast<int>(d.col.size()), P.numVars);
    int firstRow = 0, firstCol = 0;
    for (int b = 0; b < k; ++b) {
        SCOPED_TRACE(b);
        expect_column_wise(N[b], types[b], "N");
        expect_column_wise(L[b], GENERAL, "L");
        for (int j = 0; j < N[b].n; ++j) {
            for (int i = 0; i < N[b].m; ++i)
                EXPECT_EQ(d.A[firstRow + i][firstCol + j], refN[b][j][i]) << i << "," << j;
            for (int r = 0; r < 2; ++r)
                EXPECT_EQ(d.A[P.numBlockCons + r][firstCol + j], refL[b][j][r]) << r << "," << j;
        }
        firstRow += N[b].m;
        firstCol += N[b].n;
    }
    // The dense zero of F is written as an explicit entry.
    const std::string text = read_file("mpsw_types.mps");
    EXPECT_NE(text.find(" Block6:Var1 Block6:Cons1 0 Block6:Cons2 9"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Round trips: a written file read back gives the same problem. Matrices
// are compared densely (the writer's side through products with the native
// data, a SPLITTING link block by block), costs, bounds and sides exactly
// or to 14 significant digits, names item by item.

// Dense m x n matrix of M (block part b of a splitting link).
std::vector<std::vector<double>> dense_of(MatrixQuorvex& M, int n, int b) {
    std::vector<std::vector<double>> A(M.m, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j) {
        const std::vector<double> col = column_by_product(M, n, j, b);
        for (int i = 0; i < M.m; ++i) A[i][j] = col[i];
    }
    return A;
}

void expect_near14(double expected, double got, const std::string& what) {
    if (expected == got) return;  // infinities and exact values
    EXPECT_NEAR(got, expected, 1e-13 * std::fabs(expected)) << what;
}

void expect_dense_near14(const std::vector<std::vector<double>>& expected,
                         const std::vector<std::vector<double>>& got, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        for (size_t j = 0; j < expected[i].size(); ++j)
            expect_near14(expected[i][j], got[i][j],
                          std::string(what) + " " + std::to_string(i) + "," + std::to_string(j));
}

// The problem read back (R) against the one written (W). W's sides and
// bounds are its general ones, or lhs = rhs and l = 0 in the standard form.
void expect_same_problem(Quorvex& W, Quorvex& R, const std::vector<std::string>& blocks,
                         const std::vector<std::string>& vars,
                         const std::vector<std::string>& cons) {
    ASSERT_EQ(R.numBlocks, W.numBlocks);
    ASSERT_EQ(R.numVars, W.numVars);
    ASSERT_EQ(R.numCons, W.numCons);
    ASSERT_EQ(R.numLinkCons, W.numLinkCons);
    EXPECT_TRUE(R.ownsBlocks);
    EXPECT_FALSE(R.sameN);
    EXPECT_FALSE(R.sameL);
    EXPECT_EQ(R.typeobj, W.typeobj);
    EXPECT_EQ(R.instdForm, W.instdForm);
    EXPECT_EQ(R.constantFObj, W.constantFObj);
    for (int b = 0; b <= W.numBlocks; ++b) {
        EXPECT_EQ(R.varOffset[b], W.varOffset[b]) << b;
        EXPECT_EQ(R.consOffset[b], W.consOffset[b]) << b;
    }
    for (int b = 0; b < W.numBlocks; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        MatrixQuorvex& Nw = W.N[W.sameN ? 0 : b];
        const int n = Nw.n;
        ASSERT_EQ(R.N[b].n, n);
        EXPECT_EQ(R.N[b].type, GENERAL);
        expect_dense_near14(dense_of(Nw, n, 0), dense_of(R.N[b], n, 0), "N");
        if (W.L != nullptr) {
            EXPECT_EQ(R.L[b].type, GENERAL);
            expect_dense_near14(dense_of(W.L[W.sameL ? 0 : b], n, b), dense_of(R.L[b], n, b), "L");
        }
    }
    for (int j = 0; j < W.numVars; ++j) {
        const std::string at = "variable " + std::to_string(j);
        expect_near14(W.c[j], R.c[j], at + " c");
        expect_near14(W.instdForm ? 0.0 : W.l[j], R.l[j], at + " l");
        expect_near14(W.u[j], R.u[j], at + " u");
        if (W.typeobj == Quorvex::QUADRATIC) expect_near14(W.q[j], R.q[j], at + " q");
        EXPECT_EQ(R.varNames[j], vars[j]) << at;
    }
    for (int i = 0; i < W.numCons; ++i) {
        const std::string at = "row " + std::to_string(i);
        expect_near14(W.instdForm ? W.rhs[i] : W.lhs[i], R.lhs[i], at + " lhs");
        expect_near14(W.rhs[i], R.rhs[i], at + " rhs");
        EXPECT_EQ(R.consNames[i], cons[i]) << at;
    }
    for (int b = 0; b < W.numBlocks; ++b) EXPECT_EQ(R.blockNames[b], blocks[b]);
}

// General form, QUADRATIC, two blocks with their own blocks and links, one
// block stored as a network: every row kind but the free row, every bound
// kind, a column with a cost and no entry, an objective constant.
TEST(MpsWrite, RoundTripGeneralForm) {
    MatrixQuorvex N[2], L[2];
    packed(N[0], 3, 4, {{0, 0, 1}, {1, 0, -2}, {2, 1, 1.0 / 3}, {0, 2, 4}}, true);  // column 3 empty
    int *src, *dst;
    N[1].create_network_matrix(2, 3, src, dst, true);  // 2 rows, 2 columns
    src[0] = 0, dst[0] = 2, src[1] = 1, dst[1] = 0;
    triplets(L[0], 2, 4, {{0, 0, 1}, {1, 1, 2.5}});
    triplets(L[1], 2, 2, {{1, 0, -1}, {0, 1, 1e-7}});
    Quorvex W;
    double *c, *q, *l, *u, *lhs, *rhs;
    W.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N,
                     false, L);
    // variables: 4 + 2 block columns, 2 slacks
    const double cv[] = {1, 0, -1.5, 0.75, 0, 2, 0, 0.25};
    const double qv[] = {0, 2, 0, 0, 0.5, 0, 1, 0};
    const double lv[] = {5, -INF, 4, 0, -INF, 3, INF, 0};
    const double uv[] = {12, 3, INF, INF, INF, 3, INF, INF};
    for (int j = 0; j < 8; ++j) c[j] = cv[j], q[j] = qv[j], l[j] = lv[j], u[j] = uv[j];
    // rows: 3 + 2 block rows, 2 linking rows
    const double lo[] = {-INF, 2, 1, 7, -INF, -1, 0};
    const double hi[] = {-INF, 5, INF, 7, 0, 2.5, 0};
    for (int i = 0; i < 7; ++i) lhs[i] = lo[i], rhs[i] = hi[i];
    W.constantFObj = -3.25;
    std::string* bn = new std::string[2]{"Alpha", "Beta"};
    std::string* vn = new std::string[8]{"x", "y", "z:w", "e", "a1", "a2", "s1", "s2"};
    std::string* cn = new std::string[7]{"c1", "c2", "c3", "n1", "n2", "link1", "link2"};
    W.set_names(bn, vn, cn, false);

    std::remove("mpsw_rt_gen.mps");
    W.write_mps("mpsw_rt_gen");
    Quorvex R;
    R.read_mps("mpsw_rt_gen.mps");
    expect_same_problem(W, R, {"Alpha", "Beta"}, {"x", "y", "z:w", "e", "a1", "a2", "s1", "s2"},
                        {"c1", "c2", "c3", "n1", "n2", "link1", "link2"});
}

// Standard form, three blocks sharing N and a SPLITTING link: read back as
// three GENERAL blocks and links with the same entries, in standard form.
TEST(MpsWrite, RoundTripStandardFormSharedAndSplitting) {
    MatrixQuorvex N, L;
    triplets(N, 2, 3, {{0, 0, 1}, {0, 1, 1}, {1, 1, -1}, {1, 2, 2}});
    L.create_splitting_matrix(3, 1, 2);
    Quorvex W;
    double *c, *q, *u, *rhs;
    W.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 3, true, &N, true, &L);
    for (int j = 0; j < W.numVars; ++j) c[j] = (j % 4) - 1.0;
    for (int j = 0; j < W.numBlockVars; ++j) u[j] = (j % 3 == 0) ? INF : 0.5 * (j % 3 - 1);
    for (int i = 0; i < W.numBlockCons; ++i) rhs[i] = i - 2.0;

    std::remove("mpsw_rt_split.mps");
    W.write_mps("mpsw_rt_split");
    Quorvex R;
    R.read_mps("mpsw_rt_split.mps");
    std::vector<std::string> vars, cons;
    for (int b = 0; b < 3; ++b) {
        for (int j = 1; j <= 3; ++j) vars.push_back("Var" + std::to_string(j));
        for (int i = 1; i <= 2; ++i) cons.push_back("Cons" + std::to_string(i));
    }
    for (int r = 1; r <= 4; ++r) {
        vars.push_back("Slack" + std::to_string(r));
        cons.push_back("LinkCons" + std::to_string(r));
    }
    expect_same_problem(W, R, {"Block1", "Block2", "Block3"}, vars, cons);
}

// A general problem written through the standard-form writer reads back as
// the converted problem, with its transformed names.
TEST(MpsWrite, RoundTripConvertedProblem) {
    MatrixQuorvex N, L;
    triplets(N, 2, 2, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}});
    triplets(L, 1, 2, {{0, 0, 1}, {0, 1, 1}});
    Quorvex W;
    double *c, *q, *l, *u, *lhs, *rhs;
    W.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, l, u, lhs, rhs, 1, false, &N,
                     false, &L);
    const double cv[] = {1, 2, 0}, qv[] = {2, 0, 0}, lv[] = {2, -INF, 0}, uv[] = {5, 3, 0};
    for (int j = 0; j < 3; ++j) c[j] = cv[j], q[j] = qv[j], l[j] = lv[j], u[j] = uv[j];
    lhs[0] = 1, rhs[0] = 4, lhs[1] = 2, rhs[1] = INF, lhs[2] = rhs[2] = 3;

    std::remove("mpsw_rt_conv.mps");
    W.convert_to_std_and_write_mps("mpsw_rt_conv");
    ASSERT_TRUE(W.instdForm);
    Quorvex R;
    R.read_mps("mpsw_rt_conv.mps");
    expect_same_problem(W, R, {"Block1"}, {"Var1~", "-Var2~", "Slack1", "Surplus1", "Slack1"},
                        {"Cons1", "Cons2", "LinkCons1"});
}

}  // namespace
