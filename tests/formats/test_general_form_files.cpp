// General-form problems through minimize and through their MPS file.
//
// Each problem of the table is drawn around a known feasible point, with
// every bound kind of block variables and linking slacks and every row kind
// of block and linking rows, alone and with shared blocks. The solution that
// minimize maps back (xOrig, yOrig) is checked against the optimality
// conditions of the problem as given, computed densely here: bounds and
// sides hold, and every reduced cost and row multiplier has the sign its
// active bound or side allows. The general MPS file of the same problem,
// read back, solves to the same optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "format_files.h"

namespace {

using fmtest::INF;

// A general-form problem with dense blocks (row-major), every block m x n.
struct GenLP {
    std::string name;
    Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR;
    int k = 1, m = 0, n = 0, links = 0;
    bool sameN = false, sameL = false;
    std::vector<std::vector<double>> N, L;  // k, or 1 when shared
    std::vector<double> c, q, l, u, lhs, rhs;
    const std::vector<double>& Nb(int b) const { return N[sameN ? 0 : b]; }
    const std::vector<double>& Lb(int b) const { return L[sameL ? 0 : b]; }
    int nvars() const { return k * n + links; }
    int ncons() const { return k * m + links; }
};

struct Built {
    std::unique_ptr<MatrixQuorvex[]> N, L;
    Quorvex p;
};

void dense_block(MatrixQuorvex& M, int m, int n, const std::vector<double>& d) {
    std::vector<std::vector<double>> e;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            if (d[i * n + j] != 0.0) e.push_back({double(i), double(j), d[i * n + j]});
    fmtest::triplets(M, m, n, e);
}

void build(const GenLP& g, Built& s) {
    s.N.reset(new MatrixQuorvex[g.N.size()]);
    for (size_t b = 0; b < g.N.size(); ++b) dense_block(s.N[b], g.m, g.n, g.N[b]);
    if (g.links > 0) {
        s.L.reset(new MatrixQuorvex[g.L.size()]);
        for (size_t b = 0; b < g.L.size(); ++b) dense_block(s.L[b], g.links, g.n, g.L[b]);
    }
    double *c, *q, *l, *u, *lhs, *rhs;
    s.p.create_problem(g.type, c, q, nullptr, nullptr, l, u, lhs, rhs, g.k, g.sameN, s.N.get(),
                       g.sameL, s.L.get());
    ASSERT_EQ(s.p.numVars, g.nvars());
    for (int j = 0; j < g.nvars(); ++j) {
        c[j] = g.c[j];
        if (q) q[j] = g.q[j];
        l[j] = g.l[j];
        u[j] = g.u[j];
    }
    for (int i = 0; i < g.ncons(); ++i) lhs[i] = g.lhs[i], rhs[i] = g.rhs[i];
}

// Row values of x (a linking row includes its slack), objective of x.
std::vector<double> row_values(const GenLP& g, const double* x) {
    std::vector<double> v(g.ncons(), 0.0);
    for (int b = 0; b < g.k; ++b)
        for (int j = 0; j < g.n; ++j) {
            const double xj = x[b * g.n + j];
            for (int i = 0; i < g.m; ++i) v[b * g.m + i] += g.Nb(b)[i * g.n + j] * xj;
            for (int r = 0; r < g.links; ++r) v[g.k * g.m + r] += g.Lb(b)[r * g.n + j] * xj;
        }
    for (int r = 0; r < g.links; ++r) v[g.k * g.m + r] += x[g.k * g.n + r];
    return v;
}

double objective(const GenLP& g, const double* x) {
    double f = 0.0;
    for (int j = 0; j < g.nvars(); ++j) {
        f += g.c[j] * x[j];
        if (g.type == Quorvex::QUADRATIC) f += 0.5 * g.q[j] * x[j] * x[j];
    }
    return f;
}

// Optimality conditions of the problem as given, with c + Q x - A^T y the
// reduced costs: each bound and side holds (to tol); a positive reduced cost
// needs x at its lower bound, a negative one at its upper bound; a positive
// row multiplier needs the row at its lower side, a negative one at its
// upper side (each product with the distance to that bound at most comp).
void expect_optimal(const GenLP& g, const double* x, const double* y, double tol, double comp) {
    // A multiplier of sign s > 0 (< 0) must face a finite lower (upper)
    // bound that the value nearly meets.
    auto complementary = [&](double mult, double v, double lo, double up, const std::string& what) {
        if (mult > 0) {
            if (lo == -INF) {
                ADD_FAILURE() << what << ": multiplier " << mult << " without lower bound";
            } else {
                EXPECT_LE(mult * (v - lo), comp) << what << ": multiplier " << mult;
            }
        } else if (mult < 0) {
            if (up == INF) {
                ADD_FAILURE() << what << ": multiplier " << mult << " without upper bound";
            } else {
                EXPECT_LE(-mult * (up - v), comp) << what << ": multiplier " << mult;
            }
        }
    };
    auto within = [&](double v, double lo, double up, const std::string& what) {
        const double scale = 1 + std::fabs(v);
        if (lo != -INF) {
            EXPECT_GE(v, lo - tol * scale) << what;
        }
        if (up != INF) {
            EXPECT_LE(v, up + tol * scale) << what;
        }
    };
    const std::vector<double> v = row_values(g, x);
    for (int i = 0; i < g.ncons(); ++i) {
        const std::string what = "row " + std::to_string(i);
        within(v[i], g.lhs[i], g.rhs[i], what);
        complementary(std::fabs(y[i]) > tol ? y[i] : 0.0, v[i], g.lhs[i], g.rhs[i], what);
    }
    std::vector<double> d(g.nvars());
    for (int j = 0; j < g.nvars(); ++j)
        d[j] = g.c[j] + (g.type == Quorvex::QUADRATIC ? g.q[j] * x[j] : 0.0);
    for (int b = 0; b < g.k; ++b)
        for (int j = 0; j < g.n; ++j) {
            double& dj = d[b * g.n + j];
            for (int i = 0; i < g.m; ++i) dj -= g.Nb(b)[i * g.n + j] * y[b * g.m + i];
            for (int r = 0; r < g.links; ++r) dj -= g.Lb(b)[r * g.n + j] * y[g.k * g.m + r];
        }
    for (int r = 0; r < g.links; ++r) d[g.k * g.n + r] -= y[g.k * g.m + r];
    for (int j = 0; j < g.nvars(); ++j) {
        const std::string what = "x" + std::to_string(j);
        within(x[j], g.l[j], g.u[j], what);
        complementary(std::fabs(d[j]) > tol ? d[j] : 0.0, x[j], g.l[j], g.u[j], what);
    }
}

struct Lcg {
    unsigned s;
    double uniform() {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xffffff) / double(1 << 24);
    }
    double integer(int lo, int hi) { return lo + std::floor((hi - lo + 1) * uniform()); }
};

enum Bound { B_ZERO_UP, B_ZERO_INF, B_RANGE, B_LOWER, B_UPPER, B_FREE, B_FIXED, NUM_BOUNDS };
enum Row { R_EQ, R_LE, R_GE, R_RANGE, R_FREE, NUM_ROWS };

// Bounds of the given kind around x0 (made nonnegative for a lower bound
// 0), and a cost that keeps the problem bounded: >= 0 where only the lower
// bound is finite, <= 0 where only the upper one is, 0 for a free variable
// of a linear problem.
void bounds_around(int kind, double& x0, double& l, double& u) {
    if (kind == B_ZERO_UP || kind == B_ZERO_INF) x0 = std::fabs(x0);
    switch (kind) {
        case B_ZERO_UP: l = 0, u = x0 + 2; break;
        case B_ZERO_INF: l = 0, u = INF; break;
        case B_RANGE: l = x0 - 1, u = x0 + 1.5; break;
        case B_LOWER: l = x0 - 2, u = INF; break;
        case B_UPPER: l = -INF, u = x0 + 1; break;
        case B_FREE: l = -INF, u = INF; break;
        default: l = u = x0; break;
    }
}
double bounded_cost(Lcg& rng, double l, double u, bool linear) {
    const double c = rng.integer(-3, 3);
    if (l == -INF && u == INF) return linear ? 0.0 : c;
    if (u == INF) return std::fabs(c);
    if (l == -INF) return -std::fabs(c);
    return c;
}
void sides_around(int kind, double v, double& lo, double& up) {
    switch (kind) {
        case R_EQ: lo = up = v; break;
        case R_LE: lo = -INF, up = v + 1; break;
        case R_GE: lo = v - 1, up = INF; break;
        case R_RANGE: lo = v - 1, up = v + 2; break;
        default: lo = -INF, up = INF; break;
    }
}

// A problem of k blocks (2 x 3) and 3 linking rows; kinds run through their
// lists with the offset `shift`, by local index, so that shared blocks see
// the same kinds in every block.
GenLP drawn_problem(const std::string& name, unsigned seed, int shift, int k, bool sameN,
                    bool sameL, Quorvex::TYPE_PROBLEM type) {
    Lcg rng{seed};
    GenLP g;
    g.name = name;
    g.type = type;
    g.k = k, g.m = 2, g.n = 3, g.links = 3;
    g.sameN = sameN, g.sameL = sameL;
    const bool linear = type == Quorvex::LINEAR;
    auto dense = [&](int m, int n) {
        std::vector<double> d(m * n);
        for (double& a : d) a = rng.uniform() < 0.7 ? rng.integer(-3, 3) : 0.0;
        return d;
    };
    for (int b = 0; b < (sameN ? 1 : k); ++b) g.N.push_back(dense(g.m, g.n));
    for (int b = 0; b < (sameL ? 1 : k); ++b) g.L.push_back(dense(g.links, g.n));
    std::vector<double> x0;
    for (int b = 0; b < k; ++b)
        for (int j = 0; j < g.n; ++j) {
            x0.push_back(rng.integer(-2, 2) + 0.5);
            double l, u;
            bounds_around((j + shift + (sameN || sameL ? 0 : b)) % NUM_BOUNDS, x0.back(), l, u);
            g.l.push_back(l), g.u.push_back(u);
            g.c.push_back(bounded_cost(rng, l, u, linear));
            g.q.push_back(linear ? 0.0 : rng.integer(1, 3));
        }
    // Linking slacks: a cost only where the standard form keeps it (an
    // equality row or a fixed slack), and then with the sign rule above.
    std::vector<int> linkKind;
    for (int r = 0; r < g.links; ++r) {
        linkKind.push_back((r + 2 * shift) % NUM_ROWS);
        x0.push_back(rng.integer(-1, 1));
        double l, u;
        bounds_around((r + 3 * shift) % NUM_BOUNDS, x0.back(), l, u);
        g.l.push_back(l), g.u.push_back(u);
        const bool costKept = l == u || (linkKind[r] == R_EQ && !(l == -INF && u == INF));
        g.c.push_back(costKept ? bounded_cost(rng, l, u, true) : 0.0);
        g.q.push_back(0.0);
    }
    const std::vector<double> v = row_values(g, x0.data());
    g.lhs.resize(g.ncons());
    g.rhs.resize(g.ncons());
    for (int b = 0; b < k; ++b)
        for (int i = 0; i < g.m; ++i)
            sides_around((i + shift) % NUM_ROWS, v[b * g.m + i], g.lhs[b * g.m + i],
                         g.rhs[b * g.m + i]);
    for (int r = 0; r < g.links; ++r)
        sides_around(linkKind[r], v[k * g.m + r], g.lhs[k * g.m + r], g.rhs[k * g.m + r]);
    return g;
}

std::vector<GenLP> table() {
    std::vector<GenLP> t;
    const Quorvex::TYPE_PROBLEM types[] = {Quorvex::LINEAR, Quorvex::QUADRATIC};
    int draw = 0;
    for (int shape = 0; shape < 4; ++shape) {
        const bool sameN = shape == 1 || shape == 2, sameL = shape == 1 || shape == 3;
        for (Quorvex::TYPE_PROBLEM type : types)
            for (int shift = 0; shift < 5; ++shift, ++draw) {
                const std::string name = "draw " + std::to_string(draw) + (sameN ? " sameN" : "") +
                                         (sameL ? " sameL" : "") +
                                         (type == Quorvex::LINEAR ? " LP" : " QP");
                t.push_back(drawn_problem(name, 1000 + draw, shift, 2 + shift % 2, sameN, sameL,
                                          type));
            }
    }
    return t;
}

// Solves, checks optimality of the mapped-back solution and returns the
// objective of the problem as given.
double solve_and_check(Quorvex& p, const GenLP& g, Quorvex::TYPE_COMP_DY method) {
    p.type_comp_dy = method;
    testing::internal::CaptureStdout();
    const int status = p.minimize();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    if (p.stdForm == nullptr) {
        ADD_FAILURE() << "no record";
        return 0.0;
    }
    const StdForm& sf = *p.stdForm;
    EXPECT_EQ(sf.nOrig, g.nvars());
    expect_optimal(g, sf.xOrig, sf.yOrig, 1e-5, 1e-4);
    const double f = objective(g, sf.xOrig);
    EXPECT_NEAR(p.primal_obj + sf.objConstant, f, 1e-6 * (1 + std::fabs(f)));
    return f;
}

// Full Cholesky on the problem, on its general MPS file and on its
// standard-form MPS file, each read back.
TEST(GeneralFormFiles, SolvedAsGivenDirectlyAndThroughTheFile) {
    for (const GenLP& g : table()) {
        SCOPED_TRACE(g.name);
        Built s;
        build(g, s);
        const double f = solve_and_check(s.p, g, Quorvex::FULL_CHOL);
        std::string stem = fmtest::temp_name(g.name);
        std::replace(stem.begin(), stem.end(), ' ', '_');
        Built w;
        build(g, w);
        w.p.write_mps(stem.c_str());
        Quorvex back;
        back.read_mps((stem + ".mps").c_str());
        std::remove((stem + ".mps").c_str());
        ASSERT_EQ(back.numVars, g.nvars());
        EXPECT_FALSE(back.instdForm);
        EXPECT_NEAR(solve_and_check(back, g, Quorvex::FULL_CHOL), f, 1e-5 * (1 + std::fabs(f)));

        // The standard-form file: its optimum plus the constant of the
        // conversion that wrote it.
        Built v;
        build(g, v);
        v.p.convert_to_std_and_write_mps(stem.c_str());
        Quorvex stdFile;
        stdFile.read_mps((stem + ".mps").c_str());
        std::remove((stem + ".mps").c_str());
        stdFile.type_comp_dy = Quorvex::FULL_CHOL;
        testing::internal::CaptureStdout();
        EXPECT_EQ(stdFile.minimize(), 0);
        testing::internal::GetCapturedStdout();
        const double fs = stdFile.primal_obj + v.p.stdForm->objConstant +
                          (stdFile.stdForm ? stdFile.stdForm->objConstant : 0.0);
        EXPECT_NEAR(fs, f, 1e-5 * (1 + std::fabs(f)));
    }
}

// The default block method on the same table. Some draws deactivate a
// linking row whose slack lies inside its bounds; the point handed back
// must still satisfy that row.
TEST(GeneralFormFiles, BlockMethodOnTheTable) {
    for (const GenLP& g : table()) {
        SCOPED_TRACE(g.name);
        Built s;
        build(g, s);
        solve_and_check(s.p, g, Quorvex::CHOL_PWRS_PCG);
    }
}

// One variable x with block row and linking row coefficient 1 and the
// linking slack s: costs, bounds and sides of (x, s) and (row, link).
GenLP one_variable(std::vector<double> c, std::vector<double> l, std::vector<double> u,
                   std::vector<double> lhs, std::vector<double> rhs) {
    GenLP g;
    g.m = 1, g.n = 1, g.links = 1;
    g.N = {{1}};
    g.L = {{1}};
    g.c = std::move(c);
    g.q = {0, 0};
    g.l = std::move(l);
    g.u = std::move(u);
    g.lhs = std::move(lhs);
    g.rhs = std::move(rhs);
    return g;
}

// x in [0, 10], minimize -x, block row x <= 10, linking row x + s <= 4 with
// s fixed at 1: x = 3, the optimum -3 (as the file states it).
TEST(GeneralFormFiles, FixedLinkingSlackNarrowsItsRow) {
    const GenLP g = one_variable({-1, 0}, {0, 1}, {10, 1}, {-INF, -INF}, {10, 4});
    for (auto method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
        Built s;
        build(g, s);
        EXPECT_NEAR(solve_and_check(s.p, g, method), -3.0, 1e-6);
        EXPECT_NEAR(s.p.stdForm->xOrig[0], 3.0, 1e-6);
        EXPECT_EQ(s.p.stdForm->xOrig[1], 1.0);
        // The row is active at its upper side: multiplier -1 with the row as given.
        EXPECT_NEAR(s.p.stdForm->yOrig[1], -1.0, 1e-6);
    }
}

// x0 + x1 >= 2 as a linking row of two blocks with min x0 + 2 x1: the row
// binds with multiplier +1 (the conversion negates it).
TEST(GeneralFormFiles, GreaterEqualLinkingRowMultiplierKeepsItsSign) {
    GenLP g;
    g.name = "ge link";
    g.k = 2, g.m = 1, g.n = 1, g.links = 1;
    g.N = {{1}, {1}};
    g.L = {{1}, {1}};
    g.c = {1, 2, 0};
    g.q = {0, 0, 0};
    g.l = {0, 0, 0};
    g.u = {5, 5, 0};
    g.lhs = {-INF, -INF, 2};
    g.rhs = {5, 5, INF};
    Built s;
    build(g, s);
    EXPECT_NEAR(solve_and_check(s.p, g, Quorvex::FULL_CHOL), 2.0, 1e-6);
    EXPECT_NEAR(s.p.stdForm->yOrig[2], 1.0, 1e-6);
}

// A slack with a cost on a linking row that is not an equality cannot be
// held by the standard form: refused before anything changes.
TEST(GeneralFormFiles, CostlySlackOnInequalityLinkingRowRefused) {
    const GenLP g = one_variable({-1, 2}, {0, 0}, {10, 3}, {-INF, 1}, {10, 4});
    Built s;
    build(g, s);
    try {
        s.p.convert_to_standard();
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_SPLITTING_LHS_RHS);
        EXPECT_NE(std::string(e.what()).find("Linking constraint 1: its slack has a cost"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(s.p.instdForm);
    EXPECT_EQ(s.p.stdForm, nullptr);
    EXPECT_EQ(s.p.numVars, 2);
}

}  // namespace
