// MATLAB script writer: exact text on problems worked by hand (general
// quadratic with a shared splitting link and an empty block, standard
// linear with shared matrices, nonlinear without links), the records of
// every storage type against dense references, the output-name rule and
// code 23.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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
using fmtest::file_exists;
using fmtest::triplets;

using matref::Dense;

// Sets the value and both n-long arrays to zero, so the nonlinear problem has a callback that
// leaves none of its outputs undefined. The last argument is ignored.
void fobj_zero(int n, double*, double& f, double* g, double* h, void*) {
    f = 0.0;
    for (int i = 0; i < n; ++i) g[i] = h[i] = 0.0;
}

// Three blocks N_1 = [1 2] (entries given out of order), N_2 = [3 0],
// N_3 = [0 0] (no entries), one splitting link shared by all blocks tying
// column 1 of consecutive blocks (2 rows); general form, quadratic.
TEST(MatlabWrite, GeneralQuadraticWithSharedSplittingLink) {
    // Declared before P, so they are destroyed after it: P works on these same objects, not on
    // copies of L, as the check of L.cur_block at the end relies on.
    MatrixQuorvex N[3], L;
    // Triplets are zero-based row, column, value, while the script counts from one: {0, 1, 2} must
    // come out as "1 2 2", and after "1 1 1" although it is given first.
    triplets(N[0], 1, 2, {{0, 1, 2}, {0, 0, 1}});
    triplets(N[1], 1, 2, {{0, 0, 3}});
    triplets(N[2], 1, 2, {});
    // Three blocks give two linking rows, each taking column 1 of a block minus column 1 of the
    // next. Block 1 therefore has only +1 in row 1, block 2 has -1 in row 1 and +1 in row 2, and
    // block 3 has only -1 in row 2; the L{b} records below spell this out.
    L.create_splitting_matrix(3, 1, 1);
    Quorvex P;
    double *c, *q, *l, *u, *lhs, *rhs;
    // The call sets the six pointers, so nothing can be filled before it. There are 3*2 block
    // variables plus 2 slacks, 8 in all, and 3*1 block rows plus 2 links, 5 in all.
    P.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, l, u, lhs, rhs, 3, false, N,
                     true, &L);
    // The value 1/3 has no finite decimal form, so it pins the writer to 14 significant digits:
    // 0.33333333333333.
    const double cv[] = {1, 0, 0, 2, 0, 0, 0, 0}, qv[] = {0.5, 0, 0, 0, 0, 1.0 / 3.0, 0, 0};
    const double lv[] = {0, 0, -INF, 2, 0, 0}, uv[] = {INF, 10, INF, 2, INF, 1};
    for (int i = 0; i < 8; ++i) c[i] = cv[i], q[i] = qv[i];
    for (int i = 0; i < 6; ++i) l[i] = lv[i], u[i] = uv[i];  // the slacks keep [0, 1e-12]
    // One row of each kind: an equality, a lower side only and an upper side only.
    const double lo[] = {4, 1, -INF}, up[] = {4, INF, 5};
    for (int i = 0; i < 3; ++i) lhs[i] = lo[i], rhs[i] = up[i];  // links keep [0, 1e-12]
    P.constantFObj = 7;

    const std::string name = temp_name("mx");
    P.write_matlab_format(name.c_str());
    // Built at run time because the header repeats the temporary name. The block without entries
    // is expected as sparse(1,2), since in MATLAB an empty ija has no columns for ija(:,1) to
    // pick.
    const std::string expected =
        "%Problem " + name + " generated with write_matlab_format\n"
        "%In standard form 1=yes 0=no\n"
        "instdForm= 0;\n"
        "%typeobj 0=linear 1=quadratic 2=nonlinear\n"
        "typeobj = 1;\n"
        "%Number of blocks\n"
        "k_blocks= 3;\n"
        "%sameN 1=yes 0=no\n"
        "sameN= 0 ;\n"
        "N= cell(3,1);\n"
        "ija= [\n1 1 1\n1 2 2\n];\n"
        "N{1}= sparse(ija(:,1),ija(:,2),ija(:,3), 1,2);\n"
        "ija= [\n1 1 3\n];\n"
        "N{2}= sparse(ija(:,1),ija(:,2),ija(:,3), 1,2);\n"
        "ija= [\n];\n"
        "N{3}= sparse(1,2);\n"
        "%sameL 1=yes 0=no\n"
        "sameL= 0 ;\n"
        "L= cell(3,1);\n"
        "ija= [\n1 2 1\n];\n"
        "L{1}= sparse(ija(:,1),ija(:,2),ija(:,3), 2,2);\n"
        "ija= [\n1 2 -1\n2 2 1\n];\n"
        "L{2}= sparse(ija(:,1),ija(:,2),ija(:,3), 2,2);\n"
        "ija= [\n2 2 -1\n];\n"
        "L{3}= sparse(ija(:,1),ija(:,2),ija(:,3), 2,2);\n"
        "%linear and quadratic costs (nothing if nonlinear) First line is constant cost. \n"
        "constantFObj= 7;\n"
        "c=[ \n1\n0\n0\n2\n0\n0\n0\n0\n];\n"
        "q=[ \n0.5\n0\n0\n0\n0\n0.33333333333333\n0\n0\n];\n"
        "%lower and upper bounds of variables\n"
        "l_u=[ \n0 1e+128\n0 10\n-1e+128 1e+128\n2 2\n0 1e+128\n0 1\n0 1e-12\n0 1e-12\n];\n"
        "%left-hand-side and right-hand-side bounds of constraints\n"
        "lhs_rhs= [ \n4 4\n1 1e+128\n-1e+128 5\n0 1e-12\n0 1e-12\n];\n";
    EXPECT_EQ(read_file(name + ".m"), expected);
    // Writing goes through the parts of the link block by block, but must not turn the caller's
    // matrix into another type.
    EXPECT_EQ(L.type, SPLITTING);
    EXPECT_EQ(L.cur_block, 2);  // the part of the last block stays built
    std::remove((name + ".m").c_str());
}

// Two blocks sharing N = [1 -2.5] and the link [0 1]; standard form,
// linear.
TEST(MatlabWrite, StandardLinearWithSharedMatrices) {
    MatrixQuorvex N, L;
    triplets(N, 1, 2, {{0, 1, -2.5}, {0, 0, 1}});
    triplets(L, 1, 2, {{0, 1, 1}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    // This overload has no lower bounds or left-hand sides. Each matrix is passed once for both
    // blocks, giving 2*2+1 variables and 2*1+1 rows, and the script must hold one plain N and L
    // instead of cell arrays.
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 2, true, &N, true, &L);
    const double cv[] = {1, 2, 3, 4, 0}, uv[] = {INF, 1, INF, 1, INF}, rv[] = {3, 3, 1};
    for (int i = 0; i < 5; ++i) c[i] = cv[i], u[i] = uv[i];
    for (int i = 0; i < 3; ++i) rhs[i] = rv[i];

    const std::string name = temp_name("std");
    P.write_matlab_format(name.c_str());
    const std::string expected =
        "%Problem " + name + " generated with write_matlab_format\n"
        "%In standard form 1=yes 0=no\n"
        "instdForm= 1;\n"
        "%typeobj 0=linear 1=quadratic 2=nonlinear\n"
        "typeobj = 0;\n"
        "%Number of blocks\n"
        "k_blocks= 2;\n"
        "%sameN 1=yes 0=no\n"
        "sameN= 1 ;\n"
        "ija= [\n1 1 1\n1 2 -2.5\n];\n"
        "N= sparse(ija(:,1),ija(:,2),ija(:,3), 1,2);\n"
        "%sameL 1=yes 0=no\n"
        "sameL= 1;\n"
        "ija= [\n1 2 1\n];\n"
        "L= sparse(ija(:,1),ija(:,2),ija(:,3), 1,2);\n"
        "%linear and quadratic costs (nothing if nonlinear) First line is constant cost. \n"
        "constantFObj= 0;\n"
        "c=[ \n1\n2\n3\n4\n0\n];\n"
        "%upper bounds of variables\n"
        "u=[ \n1e+128\n1\n1e+128\n1\n1e+128\n];\n"
        "%right-hand-side of constraints\n"
        "rhs=[ \n3\n3\n1\n];\n";
    EXPECT_EQ(read_file(name + ".m"), expected);
    std::remove((name + ".m").c_str());
}

// A nonlinear problem is written without error: type 2, the constant, no
// cost vectors. Without linking matrices each block gets a link with no
// rows.
TEST(MatlabWrite, NonlinearWithoutLinks) {
    MatrixQuorvex N;
    triplets(N, 1, 1, {{0, 0, 2}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    // With no links there are no slacks either, so one variable and one row are the whole problem
    // and a single u and rhs entry fill it.
    P.create_problem(Quorvex::NONLINEAR, c, q, fobj_zero, nullptr, u, rhs, 1, false, &N, false,
                     nullptr);
    u[0] = 5;
    rhs[0] = 2;
    P.constantFObj = 1.25;

    const std::string name = temp_name("nl");
    P.write_matlab_format(name.c_str());
    const std::string expected =
        "%Problem " + name + " generated with write_matlab_format\n"
        "%In standard form 1=yes 0=no\n"
        "instdForm= 1;\n"
        "%typeobj 0=linear 1=quadratic 2=nonlinear\n"
        "typeobj = 2;\n"
        "%Number of blocks\n"
        "k_blocks= 1;\n"
        "%sameN 1=yes 0=no\n"
        "sameN= 0 ;\n"
        "N= cell(1,1);\n"
        "ija= [\n1 1 2\n];\n"
        "N{1}= sparse(ija(:,1),ija(:,2),ija(:,3), 1,1);\n"
        "%sameL 1=yes 0=no\n"
        "sameL= 0 ;\n"
        "L= cell(1,1);\n"
        "ija= [\n];\n"
        "L{1}= sparse(0,1);\n"
        "%linear and quadratic costs (nothing if nonlinear) First line is constant cost. \n"
        "constantFObj= 1.25;\n"
        "%upper bounds of variables\n"
        "u=[ \n5\n];\n"
        "%right-hand-side of constraints\n"
        "rhs=[ \n2\n];\n";
    EXPECT_EQ(read_file(name + ".m"), expected);
    std::remove((name + ".m").c_str());
}

// Parses the record of `var` in a script: the triplets between "ija= [" and
// "];" just before the line "<var>= sparse(...".
Dense parse_record(const std::string& script, const std::string& var) {
    // The leading newline ties the match to the start of a line, so the name cannot match as the
    // tail of a longer one.
    const size_t at = script.find("\n" + var + "= sparse(");
    EXPECT_NE(at, std::string::npos) << var;
    // EXPECT_NE does not stop the function, and the ASSERT macros cannot be used in one that
    // returns a value, so the failed search has to return here.
    if (at == std::string::npos) return Dense();
    // Searching backwards finds the nearest opening; a forward search for L would stop at the
    // record of N.
    const size_t open = script.rfind("ija= [\n", at);
    // The 7 skipped characters are the length of "ija= [" with its newline. The body still ends in
    // "];", which fails to parse as an int and so ends the reading loop.
    std::istringstream body(script.substr(open + 7, at - open - 7));
    // "<var>= sparse(ija(:,1),ija(:,2),ija(:,3), m,n);" or "<var>= sparse(m,n);"
    const std::string line = script.substr(at + 1, script.find('\n', at + 1) - at - 1);
    const size_t full = line.find("ija(:,3), ");
    // The sizes start 10 characters on, just past "ija(:,3), ", or right after the parenthesis in
    // the short form of an empty matrix.
    const size_t dims = full != std::string::npos ? full + 10 : line.find('(') + 1;
    int m = 0, n = 0;
    char comma = 0;
    std::istringstream(line.substr(dims)) >> m >> comma >> n;
    Dense d(m, n);
    // Indices go back to zero-based below, and repeated entries are summed, as MATLAB's sparse
    // does.
    int i, j;
    double v;
    while (body >> i >> j >> v) d.at(i - 1, j - 1) += v;
    return d;
}

// Every storage type a block can have, as a shared block matrix and as a
// shared link: its record holds its entries, and it keeps its type.
TEST(MatlabWrite, RecordsOfEveryStorageType) {
    for (int kind : matref::BLOCK_KINDS) {
        SCOPED_TRACE(matref::kind_name(kind));
        MatrixQuorvex N, L;
        const Dense dn = matref::build(N, kind, 3);
        const Dense dl = matref::build(L, kind, 4);
        // Taken before the write and used for both matrices, which are built with the same kind.
        const TYPE_MATRIX type = N.type;
        Quorvex P;
        double *c, *q, *u, *rhs;
        P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 2, true, &N, true, &L);
        // The sizes depend on the kind, so the loops take them from P.
        for (int i = 0; i < P.numVars; ++i) c[i] = u[i] = 1;
        for (int i = 0; i < P.numCons; ++i) rhs[i] = 1;
        const std::string name = temp_name("kinds");
        P.write_matlab_format(name.c_str());
        const std::string script = read_file(name + ".m");
        matref::expect_same(parse_record(script, "N"), dn, "N");
        matref::expect_same(parse_record(script, "L"), dl, "L");
        EXPECT_EQ(N.type, type);
        EXPECT_EQ(L.type, type);
        std::remove((name + ".m").c_str());
    }
}

TEST(MatlabWrite, NameWithBlankAndCode23) {
    MatrixQuorvex N;
    triplets(N, 1, 1, {{0, 0, 1}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 1, false, &N, false,
                     nullptr);
    c[0] = u[0] = rhs[0] = 1;

    const std::string first = temp_name("my");
    // With a blank in the name, the file is named by the part before it, without ".m", while the
    // header line keeps the full name.
    const std::string name = first + " run";
    P.write_matlab_format(name.c_str());
    const std::string text = read_file(first);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "%Problem " + name + " generated with write_matlab_format");
    EXPECT_FALSE(file_exists(first + ".m"));
    std::remove(first.c_str());

    // The directory does not exist, so the open fails; without a blank in the name, the error must
    // report the path with ".m" added.
    const std::string bad = temp_name("no_such_dir") + "/p";
    expect_cannot_write([&] { P.write_matlab_format(bad.c_str()); }, bad + ".m");
}

}  // namespace
