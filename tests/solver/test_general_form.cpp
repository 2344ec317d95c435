// End-to-end solves of general-form problems (lower bounds, reflected and
// free variables, ranges, '>=' and '<=' rows, free rows, linking rows of
// every kind) with optima worked by hand. minimize converts each problem to
// the standard form; the solution mapped back (stdForm->xOrig) must match
// the hand optimum and satisfy the untransformed bounds and rows, and the
// objective plus objConstant must match the hand value. Each problem runs
// with full Cholesky and with the default block method.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Quorvex.h"
#include "dense_problem.h"

namespace {

const double INF = 1e128;

using GeneralLP = testprob::GeneralProblem;
using Solved = testprob::BuiltGeneral;

// The untransformed rows and bounds at x (block variables only; linking
// rows read sum_b L_b x_b).
void expect_feasible(const GeneralLP& g, const double* x, double tol) {
    const int nb = g.k * g.n;
    for (int j = 0; j < nb; ++j) {
        if (g.l[j] != -INF) {
            EXPECT_GE(x[j], g.l[j] - tol) << "x" << j;
        }
        if (g.u[j] != INF) {
            EXPECT_LE(x[j], g.u[j] + tol) << "x" << j;
        }
    }
    auto check_row = [&](int i, double v) {
        if (g.lhs[i] != -INF) {
            EXPECT_GE(v, g.lhs[i] - tol) << "row " << i;
        }
        if (g.rhs[i] != INF) {
            EXPECT_LE(v, g.rhs[i] + tol) << "row " << i;
        }
    };
    for (int b = 0; b < g.k; ++b) {
        const std::vector<double>& Nb = g.N[g.sameN ? 0 : b];
        for (int r = 0; r < g.m; ++r) {
            double v = 0.0;
            for (int j = 0; j < g.n; ++j) v += Nb[r * g.n + j] * x[b * g.n + j];
            check_row(b * g.m + r, v);
        }
    }
    for (int r = 0; r < g.links; ++r) {
        double v = 0.0;
        for (int b = 0; b < g.k; ++b) {
            const std::vector<double>& Lb = g.L[g.sameL ? 0 : b];
            for (int j = 0; j < g.n; ++j) v += Lb[r * g.n + j] * x[b * g.n + j];
        }
        check_row(g.k * g.m + r, v);
    }
}

// ---------------- problems with hand optima ----------------

// min x0 + 2 x1  s.t.  x0 + x1 >= 3,  x0 <= 2 (a row),  x0 in [1, 5],
// x1 in (-inf, 10]: x1 >= 3 - x0 >= 1 gives x0 + 2 x1 >= 6 - x0 >= 4 at
// x = (2, 1).
GeneralLP shifted_and_reflected_lp() {
    GeneralLP g;
    g.name = "shifted and reflected LP";
    g.m = 2, g.n = 2;
    g.N = {{1, 1, 1, 0}};
    g.c = {1, 2};
    g.l = {1, -INF};
    g.u = {5, 10};
    g.lhs = {3, -INF};
    g.rhs = {INF, 2};
    g.xopt = {2, 1};
    g.fopt = 4;
    return g;
}

// min 2 x0 + x1  s.t.  x0 - x1 = -1,  x0 free,  x1 in [0, 4]: the cost is
// 3 x1 - 2, least at x1 = 0, x0 = -1.
GeneralLP free_variable_lp() {
    GeneralLP g;
    g.name = "free variable LP";
    g.m = 1, g.n = 2;
    g.N = {{1, -1}};
    g.c = {2, 1};
    g.l = {-INF, 0};
    g.u = {INF, 4};
    g.lhs = g.rhs = {-1};
    g.xopt = {-1, 0};
    g.fopt = -2;
    return g;
}

// Two blocks (a_b, c_b): a_b + c_b = 4 and a free row a_b - c_b; linking
// rows a_0 + a_1 >= 3, a free row, 1 <= a_0 - a_1 <= 2; min a_0 + 2 a_1.
// With a_0 = a_1 + t, t in [1, 2]: cost 3 a_1 + t, a_1 >= (3 - t) / 2,
// so 4.5 - t / 2, least at t = 2: a = (2.5, 0.5), cost 3.5.
GeneralLP linking_rows_lp() {
    GeneralLP g;
    g.name = "linking rows LP";
    g.k = 2;
    g.m = 2, g.n = 2, g.links = 3;
    g.N = {{1, 1, 1, -1}, {1, 1, 1, -1}};
    g.L = {{1, 0, 1, 0, 1, 0}, {1, 0, 0, 1, -1, 0}};
    g.c = {1, 0, 2, 0, 0, 0, 0};
    g.l = {0, 0, 0, 0, 0, 0, 0};
    g.u = {4, 10, 4, 10, 0, 0, 0};  // linking slacks fixed at 0
    g.lhs = {4, -INF, 4, -INF, 3, -INF, 1};
    g.rhs = {4, INF, 4, INF, INF, INF, 2};
    g.xopt = {2.5, 1.5, 0.5, 3.5};
    g.fopt = 3.5;
    return g;
}

// min (x0^2 + x1^2) / 2  s.t.  x0 + x1 >= 2,  x0 in [1, 3],  x1 <= 0.5:
// at (1.5, 0.5) the gradient (1.5, 0.5) = 1.5 (1, 1) - 1 (0, 1), with both
// multipliers nonnegative; cost 1.25.
GeneralLP bounded_qp() {
    GeneralLP g;
    g.name = "shifted and reflected QP";
    g.type = Quorvex::QUADRATIC;
    g.m = 1, g.n = 2;
    g.N = {{1, 1}};
    g.c = {0, 0};
    g.q = {1, 1};
    g.l = {1, -INF};
    g.u = {3, 0.5};
    g.lhs = {2};
    g.rhs = {INF};
    g.xopt = {1.5, 0.5};
    g.fopt = 1.25;
    return g;
}

// min -x0 + x1^2 / 2  s.t.  x0 - x1 = -3,  x0 free (zero Hessian term),
// x1 in [0, 5]: the cost is 3 - x1 + x1^2 / 2, least at x1 = 1, x0 = -2.
GeneralLP free_linear_term_qp() {
    GeneralLP g;
    g.name = "QP with a free linear variable";
    g.type = Quorvex::QUADRATIC;
    g.m = 1, g.n = 2;
    g.N = {{1, -1}};
    g.c = {-1, 0};
    g.q = {0, 1};
    g.l = {-INF, 0};
    g.u = {INF, 5};
    g.lhs = g.rhs = {-3};
    g.xopt = {-2, 1};
    g.fopt = 2.5;
    return g;
}

// Three blocks sharing N = [1 1] and L = [1 0]: x_b0 + x_b1 = b + 1,
// x_b0 free with q = 1, x_b1 in [-1, 5] with q = 1, and the linking row
// sum_b x_b0 >= 4. Stationarity: x_b0 = (b + 1 + lambda) / 2, x_b1 =
// (b + 1 - lambda) / 2 with (6 + 3 lambda) / 2 = 4, lambda = 2/3; the cost
// is (sum (b + 1)^2 + 3 lambda^2) / 4 = 23/6.
GeneralLP shared_blocks_qp() {
    GeneralLP g;
    g.name = "shared blocks QP";
    g.type = Quorvex::QUADRATIC;
    g.k = 3;
    g.sameN = g.sameL = true;
    g.m = 1, g.n = 2, g.links = 1;
    g.N = {{1, 1}};
    g.L = {{1, 0}};
    g.c = {0, 0, 0, 0, 0, 0, 0};
    g.q = {1, 1, 1, 1, 1, 1, 0};
    g.l = {-INF, -1, -INF, -1, -INF, -1, 0};
    g.u = {INF, 5, INF, 5, INF, 5, 0};  // linking slack fixed at 0
    g.lhs = {1, 2, 3, 4};
    g.rhs = {1, 2, 3, INF};
    const double lam = 2.0 / 3.0;
    for (int b = 0; b < 3; ++b) {
        g.xopt.push_back((b + 1 + lam) / 2);
        g.xopt.push_back((b + 1 - lam) / 2);
    }
    g.fopt = 23.0 / 6.0;
    return g;
}

struct SolveCase {
    GeneralLP g;
    Quorvex::TYPE_FREEVARS freevars;
};

std::vector<SolveCase> cases() {
    std::vector<SolveCase> r;
    for (auto fv : {Quorvex::SPLIT, Quorvex::REGULARIZE}) {
        r.push_back({free_variable_lp(), fv});
        r.push_back({free_linear_term_qp(), fv});
        r.push_back({shared_blocks_qp(), fv});
    }
    r.push_back({shifted_and_reflected_lp(), Quorvex::REGULARIZE});
    r.push_back({linking_rows_lp(), Quorvex::REGULARIZE});
    r.push_back({bounded_qp(), Quorvex::REGULARIZE});
    return r;
}

TEST(GeneralForm, HandOptimaByBothMethods) {
    for (const SolveCase& run : cases()) {
        for (auto method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            const GeneralLP& g = run.g;
            SCOPED_TRACE(g.name + (run.freevars == Quorvex::SPLIT ? ", SPLIT" : ", REGULARIZE") +
                         (method == Quorvex::FULL_CHOL ? ", full Cholesky" : ", block method"));
            Solved s;
            testprob::build_general(g, s);
            Quorvex& p = s.p;
            p.freevars = run.freevars;
            p.type_comp_dy = method;
            testing::internal::CaptureStdout();
            const int status = p.minimize();
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(status, 0);
            ASSERT_TRUE(p.instdForm);
            ASSERT_NE(p.stdForm, nullptr);
            const StdForm& sf = *p.stdForm;
            ASSERT_EQ(sf.nOrig, static_cast<int>(g.l.size()));
            for (size_t j = 0; j < g.xopt.size(); ++j)
                EXPECT_NEAR(sf.xOrig[j], g.xopt[j], 1e-4 * (1 + std::fabs(g.xopt[j])))
                    << "x" << j;
            expect_feasible(g, sf.xOrig, 1e-6);
            EXPECT_NEAR(p.primal_obj + sf.objConstant, g.fopt, 1e-5 * (1 + std::fabs(g.fopt)));
            EXPECT_NEAR(p.dual_obj + sf.objConstant, g.fopt, 1e-4 * (1 + std::fabs(g.fopt)));
        }
    }
}

}  // namespace
