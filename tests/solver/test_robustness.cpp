// Problems that the iteration must end surely and honestly: badly scaled
// data, a tiny optimum, a row of small scale among large ones, infeasible
// and unbounded problems, and separable nonlinear objectives whose
// variables have no upper bound. Each optimum is hand-known or computed
// here independently; the optimality conditions are checked on the data
// as given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Quorvex.h"
#include "StdForm.h"
#include "dense_problem.h"

namespace {

using testprob::Built;
using testprob::DenseProblem;
using testprob::build;
using testprob::expect_optimal;

const double INF = 1e128;

int solve_quietly(Quorvex& p, std::string* log = nullptr) {
    testing::internal::CaptureStdout();
    const int status = p.minimize();
    const std::string out = testing::internal::GetCapturedStdout();
    if (log) *log = out;
    return status;
}

// The linked LP of the dense fixtures with the cost of a_1 at 1.5: block b
// is x_b = (a_b, 1 - a_b), the cost 4 - a_0 - a_1 / 2 under a_0 + a_1 <=
// 1.5 has the single optimum a = (1, 0.5), cost 2.75. Row i multiplied by
// r[i] and x_j = s[j] x'_j: the optimum stays 2.75 at x'_j = x_j / s[j].
DenseProblem scaled_linked_lp(const std::vector<double>& r, const std::vector<double>& s) {
    DenseProblem d = testprob::linked_lp(false);
    d.c[2] = 1.5;
    for (int b = 0; b < d.k; ++b) {
        for (int i = 0; i < d.m; ++i)
            for (int j = 0; j < d.n; ++j)
                d.Nd[b][i * d.n + j] *= r[b * d.m + i] * s[b * d.n + j];
        for (int i = 0; i < d.l; ++i)
            for (int j = 0; j < d.n; ++j)
                d.Ld[b][i * d.n + j] *= r[d.k * d.m + i] * s[b * d.n + j];
    }
    for (size_t i = 0; i < d.rhs.size(); ++i) d.rhs[i] *= r[i];
    for (size_t j = 0; j < d.c.size(); ++j) {
        d.c[j] *= s[j];
        d.u[j] /= s[j];
    }
    return d;
}

// Scaled data gives the same solution as the data as given, the solve
// hands the data back unchanged (bit for bit), and the result meets the
// optimality conditions of the scaled problem as the user gave it. The
// linking slack's column (the last) keeps the factor 1: its entry is 1.
TEST(Robustness, BadlyScaledLpAndTheScalingRoundTrip) {
    const std::vector<double> r = {1e4, 3e-3, 7e2}, s = {2e-3, 5e2, 1.0, 3e3, 1.0};
    const DenseProblem d = scaled_linked_lp(r, s);
    std::vector<double> x[2], y[2], z[2], w[2];
    double obj[2];
    for (int scaled = 0; scaled < 2; ++scaled) {
        SCOPED_TRACE(scaled);
        Built bp;
        build(d, bp);
        Quorvex& p = bp.p;
        p.scale_data = scaled == 1;
        p.type_comp_dy = Quorvex::FULL_CHOL;
        // copies of the data the solve must give back
        const std::vector<double> rhs(p.rhs, p.rhs + p.numCons), u(p.u, p.u + p.numVars),
            c(p.c, p.c + p.numVars);
        std::vector<std::vector<double>> vals;
        for (const MatrixQuorvex& M : bp.N) vals.emplace_back(M.a, M.a + M.nz);
        for (const MatrixQuorvex& M : bp.L) vals.emplace_back(M.a, M.a + M.nz);
        ASSERT_EQ(solve_quietly(p), 0);
        EXPECT_NEAR(p.primal_obj, 2.75, 1e-6 * 2.75);
        expect_optimal(d, p, 1e-6);
        x[scaled].assign(p.x, p.x + p.numVars);
        y[scaled].assign(p.y, p.y + p.numCons);
        z[scaled].assign(p.z, p.z + p.numVars);
        w[scaled].assign(p.w, p.w + p.numVars);
        obj[scaled] = p.primal_obj;
        EXPECT_EQ(std::vector<double>(p.rhs, p.rhs + p.numCons), rhs);
        EXPECT_EQ(std::vector<double>(p.u, p.u + p.numVars), u);
        EXPECT_EQ(std::vector<double>(p.c, p.c + p.numVars), c);
        size_t k = 0;
        for (const MatrixQuorvex& M : bp.N)
            EXPECT_EQ(std::vector<double>(M.a, M.a + M.nz), vals[k++]);
        for (const MatrixQuorvex& M : bp.L)
            EXPECT_EQ(std::vector<double>(M.a, M.a + M.nz), vals[k++]);
        // the second solve of the same object starts from the data as given
        ASSERT_EQ(solve_quietly(p), 0);
        EXPECT_DOUBLE_EQ(p.primal_obj, obj[scaled]);
    }
    EXPECT_NEAR(obj[1], obj[0], 1e-6 * 2.75);
    // the hand-known optimum in the unscaled columns: (a_0, 1 - a_0, a_1,
    // 1 - a_1, slack 0)
    const double xopt[] = {1.0, 0.0, 0.5, 0.5, 0.0};
    for (int j = 0; j < 5; ++j) {
        EXPECT_NEAR(x[1][j] * s[j], xopt[j], 1e-4) << j;
        EXPECT_NEAR(x[1][j] * s[j], x[0][j] * s[j], 1e-4) << j;
    }
    for (size_t i = 0; i < y[0].size(); ++i)
        EXPECT_NEAR(y[1][i] * r[i], y[0][i] * r[i], 1e-4) << i;
    for (size_t j = 0; j < z[0].size(); ++j) {
        EXPECT_NEAR((z[1][j] - w[1][j]) / s[j], (z[0][j] - w[0][j]) / s[j], 1e-4) << j;
    }
}

// Costs scaled so that the optimum is 2.5e-12: the gap is measured on the
// scale of the costs, so the objective is right to a few 1e-6 relative
// (the gap relative to 1 + |P| alone stops at once, 1e-12 being "0").
TEST(Robustness, TinyOptimumIsRelativelyAccurate) {
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
        SCOPED_TRACE(method);
        DenseProblem d = testprob::linked_lp(false);
        for (double& v : d.c) v *= 1e-12;
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = method;
        ASSERT_EQ(solve_quietly(bp.p), 0);
        EXPECT_NEAR(bp.p.primal_obj, 2.5e-12, 1e-5 * 2.5e-12);
    }
}

// One block: ten rows of scale 1e4 (each x_{2i} + x_{2i+1} = 1, scaled)
// and one row of scale 1e-4, 1e-4 (x_20 + x_21) = 1e-4. The last row holds
// to 1e-6 of its own scale, though its residual is tiny beside the norm of
// b. Costs 1 on the even, 2 on the odd columns and 1, 3 on the last two:
// optimum 10 + 1.
TEST(Robustness, RowOfSmallScaleHoldsOnItsOwnScale) {
    DenseProblem d;
    d.k = 1;
    d.m = 11;
    d.n = 22;
    d.Nd.assign(1, std::vector<double>(d.m * d.n, 0.0));
    for (int i = 0; i < 10; ++i) {
        d.Nd[0][i * d.n + 2 * i] = 1e4;
        d.Nd[0][i * d.n + 2 * i + 1] = 1e4;
        d.rhs.push_back(1e4);
    }
    d.Nd[0][10 * d.n + 20] = 1e-4;
    d.Nd[0][10 * d.n + 21] = 1e-4;
    d.rhs.push_back(1e-4);
    for (int j = 0; j < 20; ++j) d.c.push_back(j % 2 == 0 ? 1.0 : 2.0);
    d.c.push_back(1.0);
    d.c.push_back(3.0);
    d.u.assign(d.n, 10.0);
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
        SCOPED_TRACE(method);
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = method;
        ASSERT_EQ(solve_quietly(bp.p), 0);
        EXPECT_NEAR(bp.p.primal_obj, 11.0, 1e-5);
        EXPECT_NEAR(bp.p.x[20] + bp.p.x[21], 1.0, 1e-6);
        EXPECT_NEAR(bp.p.x[20], 1.0, 1e-5);
        expect_optimal(d, bp.p, 1e-5);
    }
}

// Twelve blocks x_b0 + x_b1 + x_b2 = 2e4 (costs 1, 2, 3, bounds 4e4)
// tied by x_b0 + s_b = 1e4 for eleven of them and x_b0 + s_b = 0.05 for
// the last: a linking row with a small side among large ones. The
// conjugate gradient leaves the linking rows a residual measured against
// the norm of all sides, so once that norm was within 1e-6 the small row
// was still off by 1.7e-5 of its own side: each row must hold on its own
// side. Optimum: x_b0 at its link's side, x_b1 the rest, 11 * 3e4 +
// 0.05 + 2 (2e4 - 0.05).
TEST(Robustness, LinkingRowWithSmallSideHoldsOnItsOwnSide) {
    const int k = 12;
    DenseProblem d;
    d.k = k;
    d.m = 1;
    d.n = 3;
    d.l = k;
    d.Nd.assign(k, std::vector<double>{1, 1, 1});
    d.Ld.assign(k, std::vector<double>(k * 3, 0.0));
    for (int b = 0; b < k; ++b) d.Ld[b][b * 3] = 1.0;
    d.rhs.assign(k, 2e4);
    for (int i = 0; i < k; ++i) d.rhs.push_back(i < k - 1 ? 1e4 : 0.05);
    for (int b = 0; b < k; ++b) d.c.insert(d.c.end(), {1.0, 2.0, 3.0});
    d.c.resize(4 * k, 0.0);
    d.u.assign(4 * k, 4e4);
    const double opt = (k - 1) * 3e4 + 0.05 + 2.0 * (2e4 - 0.05);
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::CHOL_PWRS_PCG, Quorvex::FULL_CHOL}) {
        SCOPED_TRACE(method);
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = method;
        ASSERT_EQ(solve_quietly(bp.p), 0);
        EXPECT_NEAR(bp.p.primal_obj, opt, 1e-6 * opt);
        const double row = bp.p.x[(k - 1) * 3] + bp.p.x[3 * k + k - 1];
        EXPECT_NEAR(row, 0.05, 1e-6 * 1.05);
        expect_optimal(d, bp.p, 1e-6);
    }
}

// Nearly dependent rows: row 2 is the sum of rows 0 and 1 plus 1e-10 x_5,
// with sides from x* = (1, 2, 0.5, 1.5, 1, 2), so the data forces x_5 = 2
// (cost -9.5), but moving row 2's side by 2e-10 frees x_5 in [0, 10]
// (cost down to -10, x_5 = 0). The multipliers of that optimum, y =
// (1, 1, -1) c_5 / 1e-10, are of order 1e9 and the iterate's drift along
// that near null space of Aᵀ keeps the gap open. The solve ends at the
// iteration limit, or at status 0 at one of the two optima (the restart
// after a stall may reach the second, as Ipopt does: row 2 then misses
// its side by 2e-10), never with an exception or status 0 at another
// cost, and the point it hands back meets the rows, at a cost in
// [-10, -9.5].
DenseProblem nearly_dependent_rows() {
    DenseProblem d;
    d.k = 1;
    d.m = 3;
    d.n = 6;
    d.Nd = {{1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 2, 1, 1, 1e-10}};
    const double xs[6] = {1, 2, 0.5, 1.5, 1, 2};
    for (int i = 0; i < 3; ++i) {
        double v = 0.0;
        for (int j = 0; j < 6; ++j) v += d.Nd[0][i * 6 + j] * xs[j];
        d.rhs.push_back(v);
    }
    d.c = {1, -2, 3, 0.5, -1, 0.25};
    d.u.assign(6, 10.0);
    return d;
}

TEST(Robustness, NearlyDependentRowsEndHonestly) {
    const DenseProblem d = nearly_dependent_rows();
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::CHOL_PWRS_PCG, Quorvex::FULL_CHOL}) {
        SCOPED_TRACE(method);
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = method;
        int status = 0;
        EXPECT_NO_THROW(status = solve_quietly(bp.p));
        // the row tolerance of the second optimum
        double row_tol = 1e-6;
        if (status == 0) {
            const bool exact = std::fabs(bp.p.primal_obj + 9.5) <= 1e-6 * 9.5;
            if (!exact) {
                EXPECT_NEAR(bp.p.primal_obj, -10.0, 1e-6 * 10.0);
                EXPECT_NEAR(bp.p.x[5], 0.0, 1e-6);
                row_tol = 1e-9;
            }
        } else {
            EXPECT_EQ(status, -1);
        }
        EXPECT_GE(bp.p.primal_obj, -10.0 - 1e-6);
        EXPECT_LE(bp.p.primal_obj, -9.5 + 1e-6);
        for (int i = 0; i < 3; ++i) {
            double ax = 0.0;
            for (int j = 0; j < 6; ++j) ax += d.Nd[0][i * 6 + j] * bp.p.x[j];
            EXPECT_NEAR(ax, d.rhs[i], row_tol * (1.0 + std::fabs(d.rhs[i]))) << "row " << i;
        }
        for (int j = 0; j < 6; ++j) {
            EXPECT_GE(bp.p.x[j], -1e-9) << j;
            EXPECT_LE(bp.p.x[j], 10.0 + 1e-9) << j;
        }
    }
}

// A solve that makes no progress for 30 iterations on scaled data (the
// gap of the rows above stays open) restarts from the starting point with
// the other method, within the iterations left; the data as given keep the
// specified iteration, which runs to the limit.
TEST(Robustness, StalledSolveRestartsWithTheOtherMethod) {
    const DenseProblem d = nearly_dependent_rows();
    struct Case {
        Quorvex::TYPE_COMP_DY method;
        const char* restart;
    };
    const Case cases[] = {
        {Quorvex::CHOL_PWRS_PCG, "No progress in 30 iterations: restarting with full Cholesky\n"},
        {Quorvex::FULL_CHOL,
         "No progress in 30 iterations: restarting with power series PCG + Cholesky\n"}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.method);
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = cs.method;
        std::string log;
        const int status = solve_quietly(bp.p, &log);
        EXPECT_NE(log.find(cs.restart), std::string::npos) << log;
        EXPECT_GT(bp.p.IPit, 30);
        EXPECT_LE(bp.p.IPit, bp.p.maxiter);
        EXPECT_EQ(status == -1, bp.p.IPit == bp.p.maxiter);
        // the chosen method and the limit are the caller's again
        EXPECT_EQ(bp.p.type_comp_dy, cs.method);
        EXPECT_EQ(bp.p.maxiter, 200);

        Built as_given;
        build(d, as_given);
        as_given.p.type_comp_dy = cs.method;
        as_given.p.scale_data = false;
        EXPECT_EQ(solve_quietly(as_given.p, &log), -1);
        EXPECT_EQ(log.find("No progress"), std::string::npos);
        EXPECT_EQ(as_given.p.IPit, 200);
    }
}

// The iteration lines of a log (those that start with the iteration
// number), from the first line that contains from on.
std::vector<std::string> iteration_lines(const std::string& log, const std::string& from) {
    std::vector<std::string> lines;
    size_t at = from.empty() ? 0 : log.find(from);
    if (at == std::string::npos) return lines;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The restart of a stalled full-Cholesky solve with the conjugate gradient
// takes the same steps as a solve with the conjugate gradient from the
// start: the second-order directions of the first solve overwrote sigma,
// which the restart's Newton directions must not inherit.
TEST(Robustness, RestartAfterFullCholeskyStepsAsAFreshSolve) {
    const DenseProblem d = nearly_dependent_rows();
    Built restarted, fresh;
    build(d, restarted);
    build(d, fresh);
    restarted.p.type_comp_dy = Quorvex::FULL_CHOL;
    fresh.p.type_comp_dy = Quorvex::CHOL_PWRS_PCG;
    std::string log_restarted, log_fresh;
    solve_quietly(restarted.p, &log_restarted);
    solve_quietly(fresh.p, &log_fresh);
    const std::vector<std::string> after =
        iteration_lines(log_restarted, "No progress in 30 iterations: restarting with");
    const std::vector<std::string> from_start = iteration_lines(log_fresh, "");
    ASSERT_GE(after.size(), 10u) << log_restarted;
    ASSERT_GE(from_start.size(), 10u) << log_fresh;
    // up to the fresh solve's own stall (after 30 iterations at the earliest)
    const size_t common = std::min({after.size(), from_start.size(), size_t{30}});
    for (size_t i = 0; i < common; ++i) EXPECT_EQ(after[i], from_start[i]) << "iteration " << i;
}

// A second solve of the same object starts afresh: the first one raised
// the upper bounds of 0 to epsmach in the data, and its fixed variables
// must be fixed again, so both solves take the same steps to the same bits.
TEST(Robustness, SecondSolveOfTheSameObjectRepeatsTheFirst) {
    // the linked LP with a third column in each block, fixed at 0
    DenseProblem d;
    d.k = 2;
    d.m = 1;
    d.n = 3;
    d.Nd = {{1, 1, 0.5}, {2, 2, 0.5}};
    d.l = 1;
    d.Ld = {{1, 0, 0.3}, {1, 0, 0.3}};
    d.c = {1, 2, 0, 1.5, 2, 0, 0};
    d.u = {10, 10, 0, 10, 10, 0, 10};
    d.rhs = {1, 2, 1.5};
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::CHOL_PWRS_PCG, Quorvex::FULL_CHOL}) {
        SCOPED_TRACE(method);
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = method;
        ASSERT_EQ(solve_quietly(bp.p), 0);
        const int its = bp.p.IPit;
        const double obj = bp.p.primal_obj;
        const std::vector<double> x(bp.p.x, bp.p.x + bp.p.numVars);
        EXPECT_NEAR(obj, 2.75, 1e-6 * 2.75);
        ASSERT_EQ(solve_quietly(bp.p), 0);
        EXPECT_EQ(bp.p.IPit, its);
        EXPECT_EQ(bp.p.primal_obj, obj);
        for (int j = 0; j < bp.p.numVars; ++j) EXPECT_EQ(bp.p.x[j], x[j]) << j;
        EXPECT_EQ(bp.p.x[2], 0.0);
        EXPECT_EQ(bp.p.x[5], 0.0);
    }
}

// A general-form problem of one block, every variable in [l, u].
struct General {
    MatrixQuorvex N[1];
    Quorvex p;
    double *c = nullptr, *q = nullptr, *l = nullptr, *u = nullptr, *lhs = nullptr,
           *rhs = nullptr;
    General(Quorvex::TYPE_PROBLEM type, int m, int n, const std::vector<double>& dense,
            fobj_function f = nullptr, void* data = nullptr) {
        testprob::make_general(N[0], m, n, dense);
        p.create_problem(type, c, q, f, data, l, u, lhs, rhs, 1, false, N, false, nullptr);
    }
};

// The sides of the rows as given, under the standard form's shifts: x0 in
// [100, 200] and x1 in [-3, 4] shift row 0 (x0 + x1 = 1) to x0' + x1' =
// -96 (b - 100 + 3) and row 1 (x0 - 2 x1 <= 50) to b' = 50 - 100 - 6 = -56;
// the polishing of rows measures against the smaller of |b'| and the side
// as given (1, 50), so a row is not let off by the size of the shifts.
TEST(Robustness, RowSidesAsGivenUnderTheShifts) {
    General g(Quorvex::LINEAR, 2, 2, {1, 1, 1, -2});
    g.l[0] = 100, g.u[0] = 200;
    g.l[1] = -3, g.u[1] = 4;
    g.c[0] = 1, g.c[1] = 1;
    g.lhs[0] = g.rhs[0] = 1.0;
    g.lhs[1] = -INF, g.rhs[1] = 50.0;
    g.p.convert_to_standard();
    testing::internal::CaptureStdout();
    g.p.min_manage_threads();
    g.p.min_initializations();
    g.p.min_preprocess();
    g.p.min_row_sides();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(static_cast<int>(g.p.row_side.size()), g.p.numCons);
    ASSERT_EQ(g.p.numCons, 2);
    EXPECT_NEAR(std::fabs(g.p.rhs[0]), 96.0, 1e-12);
    EXPECT_NEAR(std::fabs(g.p.rhs[1]), 56.0, 1e-12);
    EXPECT_NEAR(g.p.row_side[0], 1.0, 1e-12);
    EXPECT_NEAR(g.p.row_side[1], 50.0, 1e-12);
    g.p.min_free_memory();
}

// Generated problems from files, at the optimum of the peers (their
// digits as printed):
// - an LP of 20 blocks (4 rows, 10 columns each) with 40 free columns,
//   columns scaled by 1e-2 to 1e2 and costs by about 1e3, so that the norm
//   of c (5e4) is far above the costs of many columns. Held against that
//   norm alone, the dual residual of a free column (4e-3) passed and the
//   solve stopped 2.6 (2.8e-6 relative) above the optimum. Clp's dual
//   simplex and barrier agree to every digit, GLPK to 10.
// - a QP of 4 blocks (6 rows, 14 columns) and 2 linking rows whose free
//   columns have curvatures of 1e-16 on the scale of the objective (1e14):
//   their scalings 1 / q_j of 1e16 swamped the other columns of their
//   rows, the factor lost those rows, and the solve ran to the iteration
//   limit with rows off by 1e-2. Ipopt and Clp's barrier agree to 15
//   digits.
// - a QP of 5 blocks whose five equality rows lie on six columns of which
//   three are fixed: without the fixed columns the rows depend on each
//   other and A Θ Aᵀ is singular; the pivots that rounding left tiny and
//   positive sent y off (to 1e20) and the solve ran to the iteration
//   limit with the dual residual growing. Ipopt and Clp's barrier agree
//   to 12 digits.
TEST(Robustness, GeneratedProblemsFromFilesReachThePeerOptimum) {
    struct Case {
        const char* file;
        double optimum;
    };
    const Case cases[] = {{"scaled_lp_free_columns.mps", -956802.4705734615},
                          {"scaled_qp_free_columns.mps", 153161228343173.7},
                          {"fixed_columns_dependent_rows.mps", 427.5122050697}};
    std::string dir = __FILE__;
    dir = dir.substr(0, dir.find_last_of('/'));
    dir = dir.substr(0, dir.find_last_of('/')) + "/data/";
    // the automatic choice of preconditioner factors the blocks before the
    // scaling: its factors must follow the scaled values
    for (const Case& cs : cases)
        for (Quorvex::TYPE_COMP_DY method :
             {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG, Quorvex::AUT_PWRSTHETA0_PCG}) {
            SCOPED_TRACE(cs.file);
            SCOPED_TRACE(method);
            Quorvex p;
            p.read_mps((dir + cs.file).c_str());
            p.type_comp_dy = method;
            ASSERT_EQ(solve_quietly(p), 0);
            ASSERT_NE(p.stdForm, nullptr);
            const double tol = 1e-6 * std::fabs(cs.optimum);
            EXPECT_NEAR(p.primal_obj + p.stdForm->objConstant, cs.optimum, tol);
            EXPECT_NEAR(p.dual_obj + p.stdForm->objConstant, cs.optimum, tol);
        }
}

// Rows on fixed columns alone: with x_j fixed at 0.1 + j / 7 and sides
// a x of 14 significant digits, as a file gives them, the shift of the
// fixed columns leaves each side a rounding residue of the data. Eight such
// rows and two rows x_8 + x_9 = 3, x_10 - x_11 = 1 (costs 1, 2, 1, 1,
// bounds [0, 5]): optimum x = (3, 0, 1, 0) on them, cost 4 plus the fixed
// columns' cost 0. The residues must not set the scale of the rows.
TEST(Robustness, RowsOnFixedColumnsAloneDoNotSetTheScale) {
    const int m = 10, n = 12;
    std::vector<double> dense(m * n, 0.0);
    std::vector<double> fixed(8);
    for (int i = 0; i < 8; ++i) {
        fixed[i] = 0.1 + i / 7.0;
        dense[i * n + i] = 0.3 + i / 3.0;
    }
    dense[8 * n + 8] = dense[8 * n + 9] = 1.0;
    dense[9 * n + 10] = 1.0, dense[9 * n + 11] = -1.0;
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
        SCOPED_TRACE(method);
        General g(Quorvex::LINEAR, m, n, dense);
        for (int i = 0; i < 8; ++i) {
            g.c[i] = 0.0, g.l[i] = g.u[i] = fixed[i];
            char side[32];
            std::snprintf(side, sizeof side, "%.14g", dense[i * n + i] * fixed[i]);
            g.lhs[i] = g.rhs[i] = std::strtod(side, nullptr);
        }
        const double cost[4] = {1, 2, 1, 1};
        for (int j = 8; j < 12; ++j) g.c[j] = cost[j - 8], g.l[j] = 0.0, g.u[j] = 5.0;
        g.lhs[8] = g.rhs[8] = 3.0;
        g.lhs[9] = g.rhs[9] = 1.0;
        g.p.type_comp_dy = method;
        std::string log;
        ASSERT_EQ(solve_quietly(g.p, &log), 0) << log;
        const double* x = g.p.stdForm->xOrig;
        EXPECT_NEAR(g.p.primal_obj + g.p.stdForm->objConstant, 4.0, 1e-6 * 5.0);
        EXPECT_NEAR(x[8], 3.0, 1e-6 * 4.0);
        EXPECT_NEAR(x[10] - x[11], 1.0, 1e-6 * 2.0);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(x[i], fixed[i]) << i;
    }
}

// A column without cost whose only entry lies in a linking row with a free
// slack (a row the standard form removes), bounded below only: x_0 + x_1 =
// 2, x_1 + x_2 >= 1, costs (1, 2, 1, 0), x_3 >= 3 and 1.5 x_3 + s = 5 with
// s free. Every point of the rows costs 3, whatever x_3. The iteration
// must not drive x_3 off (x z = mu with z going to 0): the slack handed
// back follows it and the row then holds only to the rounding of x_3.
TEST(Robustness, ColumnOnlyInAFreeLinkingRowStaysAtTheScaleOfTheData) {
    testprob::GeneralProblem g;
    g.k = 1, g.m = 2, g.n = 4, g.links = 1;
    g.N = {{1, 1, 0, 0, 0, 1, 1, 0}};
    g.L = {{0, 0, 0, 1.5}};
    g.c = {1, 2, 1, 0, 0};
    g.l = {0, 0, 0, 3, -INF};
    g.u = {10, 10, 10, INF, INF};
    g.lhs = {2, 1, 5};
    g.rhs = {2, INF, 5};
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::CHOL_PWRS_PCG, Quorvex::FULL_CHOL}) {
        SCOPED_TRACE(method);
        testprob::BuiltGeneral s;
        testprob::build_general(g, s);
        s.p.type_comp_dy = method;
        s.p.optim_gap = 1e-10;
        std::string log;
        ASSERT_EQ(solve_quietly(s.p, &log), 0) << log;
        const double* x = s.p.stdForm->xOrig;
        EXPECT_NEAR(s.p.primal_obj + s.p.stdForm->objConstant, 3.0, 1e-8 * 3.0);
        EXPECT_NEAR(x[0] + x[1], 2.0, 1e-9);
        EXPECT_GE(x[1] + x[2], 1.0 - 1e-9);
        EXPECT_GE(x[3], 3.0 - 1e-9);
        EXPECT_LE(x[3], 100.0);
        EXPECT_NEAR(1.5 * x[3] + x[4], 5.0, 1e-12 * 5.0);
    }
}

// An empty box of rows (x0 + x1 = 1 with both in [0, 0.4]) and two rows
// that contradict each other: the iterate diverges and the solve says so,
// by both methods; no exception.
TEST(Robustness, InfeasibleProblemsEndDiverged) {
    struct Case {
        const char* name;
        int m;
        std::vector<double> N, lhs, rhs, up;
    };
    const Case cases[] = {
        {"box too small", 1, {1, 1, 0}, {1}, {1}, {0.4, 0.4, 5}},
        {"contradicting rows", 2, {1, 1, 1, 1, 1, 1}, {1, 3}, {1, 3}, {5, 5, 5}},
    };
    for (const Case& cs : cases)
        for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            SCOPED_TRACE(cs.name);
            SCOPED_TRACE(method);
            General g(Quorvex::LINEAR, cs.m, 3, cs.N);
            for (int j = 0; j < 3; ++j) g.c[j] = 1.0 + j, g.l[j] = 0.0, g.u[j] = cs.up[j];
            for (int i = 0; i < cs.m; ++i) g.lhs[i] = cs.lhs[i], g.rhs[i] = cs.rhs[i];
            g.p.type_comp_dy = method;
            std::string log;
            EXPECT_EQ(solve_quietly(g.p, &log), Quorvex::STATUS_DIVERGED) << log;
            // far from the targets all along: no restart
            EXPECT_EQ(log.find("restarting"), std::string::npos) << log;
        }
}

// Unbounded problems with free columns: a free column with a cost in no
// row, and a problem whose every column is free (min x0 - 2 x2 s.t.
// x0 - x1 = 0, x1 + x2 = 1: x = (t, t, 1 - t) costs 3t - 2). They end
// diverged, never with an internal error from inside the iteration.
TEST(Robustness, UnboundedProblemsWithFreeColumnsEndDiverged) {
    for (Quorvex::TYPE_FREEVARS fv : {Quorvex::REGULARIZE, Quorvex::SPLIT})
        for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            SCOPED_TRACE(fv);
            SCOPED_TRACE(method);
            auto expect_diverged = [&](General& g) {
                g.p.freevars = fv;
                g.p.type_comp_dy = method;
                int status = 0;
                std::string log;
                EXPECT_NO_THROW(status = solve_quietly(g.p, &log));
                EXPECT_EQ(status, Quorvex::STATUS_DIVERGED) << log;
                EXPECT_EQ(log.find("restarting"), std::string::npos) << log;
            };
            {
                // x0 + x1 = 1 in [0, 1]; x2 free with cost -1 and no entry
                General g(Quorvex::LINEAR, 1, 3, {1, 1, 0});
                g.c[0] = 1, g.c[1] = 2, g.c[2] = -1;
                g.l[0] = g.l[1] = 0, g.u[0] = g.u[1] = 1;
                g.l[2] = -INF, g.u[2] = INF;
                g.lhs[0] = g.rhs[0] = 1;
                expect_diverged(g);
            }
            {
                General g(Quorvex::LINEAR, 2, 3, {1, -1, 0, 0, 1, 1});
                g.c[0] = 1, g.c[1] = 0, g.c[2] = -2;
                for (int j = 0; j < 3; ++j) g.l[j] = -INF, g.u[j] = INF;
                g.lhs[0] = g.rhs[0] = 0;
                g.lhs[1] = g.rhs[1] = 1;
                expect_diverged(g);
            }
        }
}

// sum_j exp(x_j) - 20 x_j over x >= 0 without upper bounds, s.t.
// x0 + x1 + x2 = 6: x = (2, 2, 2), cost 3 (e^2 - 40). The simple start
// puts x at 100 (exp(100) = 2.7e43); the fitted one at the data's scale.
void exp_objective(int n, double* x, double& f, double* grad, double* hess, void*) {
    f = 0.0;
    for (int j = 0; j < n; ++j) {
        const double e = std::exp(x[j]);
        f += e - 20.0 * x[j];
        grad[j] = e - 20.0;
        hess[j] = e;
    }
}

// cosh(x0) + (x1 - 3)^4 + x2 log x2 s.t. x0 + x1 + x2 = 4, x >= 0.
void mixed_objective(int n, double* x, double& f, double* grad, double* hess, void*) {
    ASSERT_EQ(n, 3);
    const double d = x[1] - 3.0;
    f = std::cosh(x[0]) + d * d * d * d + x[2] * std::log(x[2]);
    grad[0] = std::sinh(x[0]);
    grad[1] = 4.0 * d * d * d;
    grad[2] = std::log(x[2]) + 1.0;
    hess[0] = std::cosh(x[0]);
    hess[1] = 12.0 * d * d;
    hess[2] = 1.0 / x[2];
}

// The optimum of the mixed objective from its conditions: every variable
// interior, sinh(x0) = 4 (x1 - 3)^3 = log(x2) + 1 = y, and the row; the
// sum of x(y) rises with y, so bisection finds it.
std::vector<double> mixed_optimum() {
    auto at = [](double y) {
        return std::vector<double>{std::asinh(y), 3.0 + std::cbrt(y / 4.0), std::exp(y - 1.0)};
    };
    double lo = -1.0, hi = 2.0;
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (lo + hi);
        const std::vector<double> x = at(mid);
        (x[0] + x[1] + x[2] > 4.0 ? hi : lo) = mid;
    }
    return at(0.5 * (lo + hi));
}

TEST(Robustness, SeparableNonlinearObjectivesWithoutUpperBounds) {
    const std::vector<double> mixed = mixed_optimum();
    ASSERT_GT(mixed[0], 0.0);
    ASSERT_GT(mixed[2], 0.0);
    struct Case {
        const char* name;
        fobj_function f;
        std::vector<double> xopt;
    };
    const Case cases[] = {{"exp", exp_objective, {2.0, 2.0, 2.0}},
                          {"cosh, quartic, x log x", mixed_objective, mixed}};
    for (const Case& cs : cases)
        for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            SCOPED_TRACE(cs.name);
            SCOPED_TRACE(method);
            General g(Quorvex::NONLINEAR, 1, 3, {1, 1, 1}, cs.f);
            for (int j = 0; j < 3; ++j) g.l[j] = 0.0, g.u[j] = INF;
            g.lhs[0] = g.rhs[0] = cs.name[0] == 'e' ? 6.0 : 4.0;
            g.p.type_comp_dy = method;
            ASSERT_EQ(solve_quietly(g.p), 0);
            ASSERT_NE(g.p.stdForm, nullptr);
            const double* x = g.p.stdForm->xOrig;
            double fopt, f, grad[3], hess[3], xo[3] = {cs.xopt[0], cs.xopt[1], cs.xopt[2]};
            cs.f(3, xo, fopt, grad, hess, nullptr);
            double xs[3] = {x[0], x[1], x[2]};
            cs.f(3, xs, f, grad, hess, nullptr);
            EXPECT_NEAR(f, fopt, 1e-6 * (1.0 + std::fabs(fopt)));
            EXPECT_NEAR(x[0] + x[1] + x[2], g.rhs[0], 1e-6 * g.rhs[0]);
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(x[j], cs.xopt[j], 1e-4) << j;
                // interior optimum: every gradient equals the row multiplier
                EXPECT_NEAR(grad[j], grad[0], 1e-4 * (1.0 + std::fabs(grad[0]))) << j;
            }
        }
}

}  // namespace

namespace {

// sum_j exp(x_j) - 10000 x_j + x_j^2 / 200 with x0 free, x1 >= 0 and
// x0 - x1 = 0: from x0 = 0 the full Newton step goes hundreds up the
// exponential (which then overflows or takes a step per unit to come
// down), and no bound stops it.
void steep_free_objective(int n, double* x, double& f, double* grad, double* hess, void*) {
    f = 0.0;
    for (int j = 0; j < n; ++j) {
        const double e = std::exp(x[j]);
        f += e - 1e4 * x[j] + 0.005 * x[j] * x[j];
        grad[j] = e - 1e4 + 0.01 * x[j];
        hess[j] = e + 0.01;
    }
}

// exp(-x0) + (x1 - 990)^2 / 2 with x0 <= 5, x1 >= 0 and x0 + x1 = 1000:
// the fitted start puts x0 a thousand below its bound, where exp(-x0)
// overflows.
void steep_start_objective(int n, double* x, double& f, double* grad, double* hess, void*) {
    ASSERT_EQ(n, 2);
    const double e = std::exp(-x[0]);
    f = e + 0.5 * (x[1] - 990.0) * (x[1] - 990.0);
    grad[0] = -e;
    grad[1] = x[1] - 990.0;
    hess[0] = e;
    hess[1] = 1.0;
}

}  // namespace

// Nonlinear objectives that are steep where the iteration first looks:
// a free column whose full Newton step climbs far up an exponential, and
// a one-sided column whose fitted start lies where exp overflows. The
// optima come from the optimality conditions: for the first, x0 = x1 = t
// with exp(t) + t / 100 = 10000 (bisection);
// for the second, x0 at its bound 5 and x1 = 995.
TEST(Robustness, SteepNonlinearObjectivesAtTheStartAndAlongTheStep) {
    double lo = 0.0, hi = 10.0;
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (lo + hi);
        (std::exp(mid) + 0.01 * mid > 1e4 ? hi : lo) = mid;
    }
    const double x0 = 0.5 * (lo + hi);
    struct Case {
        const char* name;
        fobj_function f;
        double a1, l0, u0, rhs, xopt[2];
    };
    const Case cases[] = {{"free exp", steep_free_objective, -1, -INF, INF, 0.0, {x0, x0}},
                          {"exp start", steep_start_objective, 1, -INF, 5.0, 1000.0, {5.0, 995.0}}};
    for (const Case& cs : cases)
        for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            SCOPED_TRACE(cs.name);
            SCOPED_TRACE(method);
            General g(Quorvex::NONLINEAR, 1, 2, {1, cs.a1}, cs.f);
            g.l[0] = cs.l0, g.u[0] = cs.u0;
            g.l[1] = 0.0, g.u[1] = INF;
            g.lhs[0] = g.rhs[0] = cs.rhs;
            g.p.type_comp_dy = method;
            std::string log;
            ASSERT_EQ(solve_quietly(g.p, &log), 0) << log;
            // a handful of iterations, not one per unit down the wall
            EXPECT_LT(g.p.IPit, 30);
            ASSERT_NE(g.p.stdForm, nullptr);
            double xs[2] = {g.p.stdForm->xOrig[0], g.p.stdForm->xOrig[1]};
            double xo[2] = {cs.xopt[0], cs.xopt[1]};
            double f, fopt, grad[2], hess[2];
            cs.f(2, xo, fopt, grad, hess, nullptr);
            cs.f(2, xs, f, grad, hess, nullptr);
            EXPECT_NEAR(f, fopt, 1e-6 * (1.0 + std::fabs(fopt)));
            EXPECT_NEAR(xs[0] + cs.a1 * xs[1], cs.rhs, 1e-6 * (1.0 + cs.rhs));
            for (int j = 0; j < 2; ++j) EXPECT_NEAR(xs[j], cs.xopt[j], 1e-4) << j;
        }
}

namespace {

// x0 log x0 + 100 x0 + x1 log x1 + (x1 - 2)^2 / 200 + (x2 - 1)^2 / 200
// (x0, x1 >= 0, x2 free): on x0 + x1 + x2 = 3 the optimum has x0 about
// e^-100 (1e-44), far nearer its bound than an iterate comes.
void entropy_objective(int n, double* x, double& f, double* grad, double* hess, void*) {
    ASSERT_EQ(n, 3);
    f = 100.0 * x[0] + 0.005 * (x[1] - 2.0) * (x[1] - 2.0) + 0.005 * (x[2] - 1.0) * (x[2] - 1.0);
    for (int j = 0; j < 2; ++j) {
        f += x[j] > 0.0 ? x[j] * std::log(x[j]) : 0.0;
        grad[j] = std::log(x[j]) + 1.0;
        hess[j] = 1.0 / x[j];
    }
    grad[0] += 100.0;
    grad[1] += 0.01 * (x[1] - 2.0);
    hess[1] += 0.01;
    grad[2] = 0.01 * (x[2] - 1.0);
    hess[2] = 0.01;
}

// Huber terms h(x_j - a_j) (x^2 / 2 within 1 of 0, linear beyond) of free
// columns: no curvature where the conversion probes them, curvature 1 at
// the optimum.
const double HUBER_CENTRE[3] = {0.3, -0.2, 0.5};
void huber_objective(int n, double* x, double& f, double* grad, double* hess, void*) {
    f = 0.0;
    for (int j = 0; j < n; ++j) {
        const double d = x[j] - HUBER_CENTRE[j % 3];
        const bool inner = std::fabs(d) <= 1.0;
        f += inner ? 0.5 * d * d : std::fabs(d) - 0.5;
        grad[j] = inner ? d : (d > 0 ? 1.0 : -1.0);
        hess[j] = inner ? 1.0 : 0.0;
    }
}

}  // namespace

// Nonlinear optima the iteration does not reach by Newton steps alone:
// an x log x column whose optimum lies at 1e-44 above its bound (the bound's
// multiplier takes up its dual residual there), and free columns without
// curvature where the conversion probed them but with curvature at the
// optimum (their scaling follows the curvature of the point). Both end at
// status 0 at the optimum from the optimality conditions.
TEST(Robustness, NonlinearOptimaBeyondTheProbeAndTheBound) {
    for (Quorvex::TYPE_COMP_DY method :
         {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG, Quorvex::DYN_PWRSTHETA0_PCG}) {
        SCOPED_TRACE(method);
        {
            SCOPED_TRACE("x log x");
            // with x0 at 0, x2 = 3 - x1 and log x1 + 0.96 + x1 / 50 = 0
            double lo = 1e-3, hi = 1.0;
            for (int it = 0; it < 200; ++it) {
                const double mid = 0.5 * (lo + hi);
                (std::log(mid) + 0.96 + 0.02 * mid > 0.0 ? hi : lo) = mid;
            }
            const double x1 = 0.5 * (lo + hi), x2 = 3.0 - x1;
            const double fopt = x1 * std::log(x1) + 0.005 * (x1 - 2.0) * (x1 - 2.0) +
                                0.005 * (x2 - 1.0) * (x2 - 1.0);
            General g(Quorvex::NONLINEAR, 1, 3, {1, 1, 1}, entropy_objective);
            for (int j = 0; j < 2; ++j) g.l[j] = 0.0, g.u[j] = INF;
            g.l[2] = -INF, g.u[2] = INF;
            g.lhs[0] = g.rhs[0] = 3.0;
            g.p.type_comp_dy = method;
            std::string log;
            ASSERT_EQ(solve_quietly(g.p, &log), 0) << log;
            const double* x = g.p.stdForm->xOrig;
            EXPECT_LT(x[0], 1e-6);
            EXPECT_NEAR(x[1], x1, 1e-5);
            EXPECT_NEAR(x[0] + x[1] + x[2], 3.0, 1e-9);
            EXPECT_NEAR(g.p.primal_obj, fopt, 1e-7 * (1.0 + std::fabs(fopt)));
            // dual feasibility on the problem as given: the row multiplier
            // is the free column's gradient, and x0's bound multiplier
            // takes up the rest of its gradient
            const double y = g.p.stdForm->yOrig[0];
            EXPECT_NEAR(y, 0.01 * (x[2] - 1.0), 1e-6);
            const double z0 = g.p.stdForm->zOrig[0];
            EXPECT_GE(z0, 0.0);
            EXPECT_NEAR(std::log(x[0]) + 101.0 - y - z0, 0.0, 1e-6 * (1.0 + z0));
        }
        {
            SCOPED_TRACE("free Huber columns");
            // x0 + x1 + x2 = 1.2 and x0 - x2 = -0.4, x free: the optimum
            // within the quadratic parts, x - a = (t + s, t, t - s) with
            // 3 t = 1.2 - 0.6 and 2 s = -0.4 + 0.2 (t = 0.2, s = -0.1)
            General g(Quorvex::NONLINEAR, 2, 3, {1, 1, 1, 1, 0, -1}, huber_objective);
            for (int j = 0; j < 3; ++j) g.l[j] = -INF, g.u[j] = INF;
            g.lhs[0] = g.rhs[0] = 1.2;
            g.lhs[1] = g.rhs[1] = -0.4;
            g.p.type_comp_dy = method;
            std::srand(1);
            std::string log;
            ASSERT_EQ(solve_quietly(g.p, &log), 0) << log;
            ASSERT_EQ(g.p.num_free_reg, 3);
            const double* x = g.p.stdForm->xOrig;
            const double want[3] = {0.3 + 0.1, -0.2 + 0.2, 0.5 + 0.3};
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(x[j], want[j], 1e-6) << j;
            EXPECT_LT(g.p.IPit, 30);
        }
    }
}

namespace {

// The largest violation of a row or bound by x, relative to 1 + |its side|,
// on a problem as read from its file (not converted).
double worst_as_given(Quorvex& g, const double* x) {
    std::vector<double> ax(g.numCons + 1, 0.0);
    g.min_Ax(ax.data(), x);
    double worst = 0.0;
    auto off = [&](double v, double lo, double hi) {
        if (lo > -INF) worst = std::max(worst, (lo - v) / (1.0 + std::fabs(lo)));
        if (hi < INF) worst = std::max(worst, (v - hi) / (1.0 + std::fabs(hi)));
    };
    for (int j = 0; j < g.numVars; ++j) off(x[j], g.l[j], g.u[j]);
    for (int i = 0; i < g.numCons; ++i) off(ax[i], g.lhs[i], g.rhs[i]);
    return worst;
}

}  // namespace

// A quadratic problem (61 blocks, a block row that feeds a linking row
// nearly dependent on others) as a file gives it back: near the end the
// dual step is blocked by a multiplier going to 0 while the primal one is
// full, which leaves the dual residual of a quadratic column,
// (1 - alphaD) rc + (alphaP - alphaD) q dx, behind the gap until mu is too
// small to take it up. Both methods reach the optimum of an independent
// solver (Ipopt), with P = D, and the point holds every row and bound of the
// file within 1e-6 of (1 + |side|), checked on a second reading of it.
TEST(Robustness, QuadraticFileWithALaggingColumnResidualReachesTheOptimum) {
    const double optimum = 542301229.45020247;
    std::string file = __FILE__;
    file = file.substr(0, file.find_last_of('/'));
    file = file.substr(0, file.find_last_of('/')) + "/data/qp_lagging_column_residual.mps";
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
        SCOPED_TRACE(method);
        Quorvex p;
        p.read_mps(file.c_str());
        p.type_comp_dy = method;
        std::string log;
        ASSERT_EQ(solve_quietly(p, &log), 0) << log;
        ASSERT_NE(p.stdForm, nullptr);
        const double oc = p.stdForm->objConstant;
        EXPECT_NEAR(p.primal_obj + oc, optimum, 1e-6 * optimum);
        EXPECT_NEAR(p.dual_obj + oc, optimum, 1e-6 * optimum);
        // the rows and bounds of the file at the point mapped back
        Quorvex g;
        g.read_mps(file.c_str());
        ASSERT_EQ(g.numVars, p.stdForm->nOrig);
        EXPECT_LE(worst_as_given(g, p.stdForm->xOrig), 1e-6);
    }
}


// Five blocks of 7 rows and 21 columns (from a generated LP) where one row
// of each block, of side 0.14, holds free columns that reach 1e4 and
// cancel: its terms sum to 1.2e5. The stopping rule measures
// such a row against its terms, so a point it accepts left the row off its
// side by 1.7e-6 and 2.3e-6 (of 1 + |side|) under both methods. Every row
// holds its side as given within optim_pfeas, at the optimum of the peers
// (Clp's dual simplex, its barrier and GLPK agree to 9 digits).
TEST(Robustness, RowWithTermsFarAboveItsSideHoldsItsSide) {
    std::string file = __FILE__;
    file = file.substr(0, file.find_last_of('/'));
    file = file.substr(0, file.find_last_of('/')) + "/data/cancelling_block_rows.mps";
    const double optimum = 80.876983962886698;
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
        SCOPED_TRACE(method);
        Quorvex p, given;
        p.read_mps(file.c_str());
        given.read_mps(file.c_str());
        p.type_comp_dy = method;
        std::string log;
        ASSERT_EQ(solve_quietly(p, &log), 0) << log;
        ASSERT_NE(p.stdForm, nullptr);
        ASSERT_EQ(p.stdForm->nOrig, given.numVars);
        EXPECT_LE(worst_as_given(given, p.stdForm->xOrig), p.optim_pfeas);
        EXPECT_NEAR(p.primal_obj + p.stdForm->objConstant, optimum, 1e-6 * std::fabs(optimum));
    }
}
