// Labelled text dump: exact text of a standard linear and a general
// quadratic problem worked by hand (matrices printed as held, never
// converted), the free-variable list after the conversion to the standard
// form, the nonlinear objective at the all-ones point with and without the
// conversion, a failing callback, the unchanged file name and code 23.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "format_files.h"

namespace {

using fmtest::INF;
using fmtest::expect_cannot_write;
using fmtest::temp_name;
using fmtest::read_file;
using fmtest::triplets;

// The dump of the problem held by P into a fresh file.
std::string dump(Quorvex& P, const std::string& stem) {
    const std::string name = temp_name(stem);
    P.write_problem(name.c_str());
    const std::string text = read_file(name);
    std::remove(name.c_str());
    return text;
}

// The text between two markers (both must be present).
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    if (a == std::string::npos) return "<no " + from + ">";
    const size_t b = text.find(to, a + from.size());
    if (b == std::string::npos) return "<no " + to + ">";
    return text.substr(a + from.size(), b - a - from.size());
}

// Two blocks sharing N = [1 2] (row-wise form built) and the link [0 1]
// (triplets only); standard form, linear, before any solve.
TEST(TextDump, StandardLinearProblem) {
    MatrixQuorvex N, L;
    triplets(N, 1, 2, {{0, 0, 1}, {0, 1, 2}});
    N.native_to_general(false, -1, -1);
    triplets(L, 1, 2, {{0, 1, 1}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 2, true, &N, true, &L);
    const double cv[] = {1, 2, 3, 4, 0}, uv[] = {INF, 1, INF, 1, INF}, rv[] = {3, 3, 1};
    for (int i = 0; i < 5; ++i) c[i] = cv[i], u[i] = uv[i];
    for (int i = 0; i < 3; ++i) rhs[i] = rv[i];

    const std::string expected =
        "Number of diagonal blocks:\n2\n"
        "Number of constraints including linking constraints:\n3\n"
        "Number of variables incuding slacks:\n5\n"
        "Number of linking constraints:\n1\n"
        "Constant objective function:\n0\n"
        "Cost:\n1 2 3 4 0 \n"
        "\nDiagonal blocks:\n"
        "\nm: 1 n: 2 nz: 2\ntype GENERAL\ninirowa: \n0 2 \nicola: \n0 1 \na: \n1 2 \n\n"
        "\nLinking constraints:\n"
        "\nm: 1 n: 2 nz: 1\ntype GENERAL\nMatrix is not in packed rowwise format\n"
        "\nUpper bounds, including slack bounds:\n1e+128 1 1e+128 1 1e+128 "
        "\nUpper constraint limits, including linking constraints limits:\n3 3 1 "
        "\n";
    EXPECT_EQ(dump(P, "std"), expected);
    EXPECT_FALSE(L.is_rowwise);  // printed as held
}

// General form, quadratic: N_1 = I (1 x 1, no general form), N_2 = [3 0]
// held column-wise, L_1 = [1] row-wise, L_2 = [0 1] as triplets.
TEST(TextDump, GeneralQuadraticProblem) {
    MatrixQuorvex N[2], L[2];
    N[0].create_identity_matrix(1);
    triplets(N[1], 1, 2, {{0, 0, 3}});
    N[1].native_to_general(false, -1, -1);
    N[1].row_wise_to_column_wise_format();
    triplets(L[0], 1, 1, {{0, 0, 1}});
    L[0].native_to_general(false, -1, -1);
    triplets(L[1], 1, 2, {{0, 1, 1}});
    Quorvex P;
    double *c, *q, *l, *u, *lhs, *rhs;
    P.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N,
                     false, L);
    const double cv[] = {1, 0, 2, 0}, qv[] = {0.5, 1.0 / 3.0, 0, 0};
    const double lv[] = {0, -INF, 2, 0}, uv[] = {INF, 10, 2, INF};
    for (int i = 0; i < 4; ++i) c[i] = cv[i], q[i] = qv[i], l[i] = lv[i], u[i] = uv[i];
    const double lo[] = {4, 1, -INF}, up[] = {4, INF, 5};
    for (int i = 0; i < 3; ++i) lhs[i] = lo[i], rhs[i] = up[i];
    P.constantFObj = 7;

    const std::string expected =
        "Number of diagonal blocks:\n2\n"
        "Number of constraints including linking constraints:\n3\n"
        "Number of variables incuding slacks:\n4\n"
        "Number of linking constraints:\n1\n"
        "Constant objective function:\n7\n"
        "Cost:\n1 0 2 0 \n"
        "Quadratic cost:\n0.5 0.33333333333333 0 0 \n"
        "\nDiagonal blocks:\n"
        "\nm: 1 n: 1\ntype IDENTITY\nMatrix is not in packed rowwise format\n"
        "\nm: 1 n: 2\ntype GENERAL\ninicola: \n0 1 1 \nirowa: \n0 \na: \n3 \n\n"
        "\nLinking constraints:\n"
        "\nm: 1 n: 1 nz: 1\ntype GENERAL\ninirowa: \n0 1 \nicola: \n0 \na: \n1 \n\n"
        "\nm: 1 n: 2 nz: 1\ntype GENERAL\nMatrix is not in packed rowwise format\n"
        "\nLower bounds, including slack bounds:\n0 -1e+128 2 0 "
        "\nUpper bounds, including slack bounds:\n1e+128 10 2 1e+128 "
        "\nLower constraint limits, including linking constraints limits:\n4 1 -1e+128 "
        "\nUpper constraint limits, including linking constraints limits:\n4 1e+128 5 "
        "\n";
    EXPECT_EQ(dump(P, "gen"), expected);
    EXPECT_FALSE(N[0].is_rowwise);
    EXPECT_TRUE(N[1].is_colwise);
}

// After the conversion to the standard form the free variables are listed
// by transformed index, right after the matrices. One block [1 1 1] with
// x0 and x2 free and an equality row; no links.
TEST(TextDump, FreeVariablesAfterConversion) {
    MatrixQuorvex N;
    triplets(N, 1, 3, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}});
    Quorvex P;
    double *c, *q, *l, *u, *lhs, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, 1, false, &N,
                     false, nullptr);
    const double lv[] = {-INF, 0, -INF}, uv[] = {INF, 5, INF};
    for (int i = 0; i < 3; ++i) c[i] = 1, l[i] = lv[i], u[i] = uv[i];
    lhs[0] = rhs[0] = 1;
    P.convert_to_standard();
    ASSERT_NE(P.is_free, nullptr);
    const std::string text = dump(P, "free");
    EXPECT_EQ(between(text, "\nLinking constraints:\n", "\nUpper bounds"),
              "Free variables:\n0 2 ");
    EXPECT_EQ(text.find("Lower"), std::string::npos);
}

// Objective f = sum (i+1) x_i^2: gradient 2 (i+1) x_i, Hessian 2 (i+1).
// Records the size and the point of its last call.
struct Seen {
    int n = -1;
    std::vector<double> x;
};
void fobj_weighted(int n, double* x, double& f, double* g, double* h, void* data) {
    f = 0.0;
    for (int i = 0; i < n; ++i) {
        f += (i + 1) * x[i] * x[i];
        g[i] = 2.0 * (i + 1) * x[i];
        h[i] = 2.0 * (i + 1);
    }
    Seen* seen = static_cast<Seen*>(data);
    if (seen) {
        seen->n = n;
        seen->x.assign(x, x + n);
    }
}

void fobj_throws(int, double*, double&, double*, double*, void*) {
    throw ExceptionQuorvex(ERR_SPLIT_VAR_HESSIAN, "callback", 1);
}

// One block [1 1] and one link [1 0]: three variables (the slack last).
TEST(TextDump, NonlinearObjectiveAtTheOnesPoint) {
    MatrixQuorvex N, L;
    triplets(N, 1, 2, {{0, 0, 1}, {0, 1, 1}});
    triplets(L, 1, 2, {{0, 0, 1}});
    Quorvex P;
    Seen seen;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::NONLINEAR, c, q, fobj_weighted, &seen, u, rhs, 1, false, &N, false,
                     &L);
    for (int i = 0; i < 3; ++i) u[i] = INF;
    rhs[0] = rhs[1] = 1;
    const std::string text = dump(P, "nl");
    EXPECT_EQ(between(text, "Number of linking constraints:\n1\n", "\nDiagonal blocks:"),
              "fx:\n6\nGx:\n\n2 4 6 \nHx:\n\n2 4 6 \n");
    EXPECT_EQ(seen.n, 3);
    EXPECT_EQ(seen.x, std::vector<double>(3, 1.0));
}

// Converted problem: x0 in [2, 5] is shifted and the range row 1 <= x0 + x1
// <= 4 gets a slack. The callback sees the two untransformed variables at
// 1; the dump shows the three transformed entries (the slack's are 0).
TEST(TextDump, NonlinearConvertedEvaluatesTheUntransformedOnes) {
    MatrixQuorvex N;
    triplets(N, 1, 2, {{0, 0, 1}, {0, 1, 1}});
    Quorvex P;
    Seen seen;
    double *c, *q, *l, *u, *lhs, *rhs;
    P.create_problem(Quorvex::NONLINEAR, c, q, fobj_weighted, &seen, l, u, lhs, rhs, 1, false,
                     &N, false, nullptr);
    l[0] = 2, u[0] = 5, l[1] = 0, u[1] = INF;
    lhs[0] = 1, rhs[0] = 4;
    P.convert_to_standard();
    ASSERT_NE(P.stdForm, nullptr);
    ASSERT_EQ(P.numVars, 3);
    const std::string text = dump(P, "nlstd");
    EXPECT_EQ(between(text, "Number of linking constraints:\n0\n", "\nDiagonal blocks:"),
              "fx:\n3\nGx:\n\n2 4 0 \nHx:\n\n2 4 0 \n");
    EXPECT_EQ(seen.n, 2);
    EXPECT_EQ(seen.x, std::vector<double>(2, 1.0));
}

// A failing callback's error passes through; the evaluation's vectors are
// freed (checked by the leak sanitizer).
TEST(TextDump, CallbackErrorPassesThrough) {
    MatrixQuorvex N;
    triplets(N, 1, 1, {{0, 0, 1}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::NONLINEAR, c, q, fobj_throws, nullptr, u, rhs, 1, false, &N, false,
                     nullptr);
    u[0] = rhs[0] = 1;
    const std::string name = temp_name("throws");
    fmtest::write_file(name, "old dump\n");
    try {
        P.write_problem(name.c_str());
        FAIL() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_SPLIT_VAR_HESSIAN);
        EXPECT_EQ(e.file, "callback");
    }
    // The file is replaced only by a complete dump: the old one stays.
    EXPECT_EQ(read_file(name), "old dump\n");
    std::remove(name.c_str());
}

// The name is used as given: a blank stays in the file name, no suffix is
// added; a missing directory raises code 23 with that name.
TEST(TextDump, NameUnchangedAndCode23) {
    MatrixQuorvex N;
    triplets(N, 1, 1, {{0, 0, 1}});
    Quorvex P;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 1, false, &N, false,
                     nullptr);
    c[0] = u[0] = rhs[0] = 1;
    const std::string name = temp_name("my run");
    P.write_problem(name.c_str());
    EXPECT_EQ(read_file(name).substr(0, 29), "Number of diagonal blocks:\n1\n");
    std::remove(name.c_str());

    const std::string bad = temp_name("no_such_dir") + "/p";
    expect_cannot_write([&] { P.write_problem(bad.c_str()); }, bad);
}

}  // namespace
