// Starting point, KKT residuals, objectives, slacks, Θ, step lengths, the
// update of the iterate and its repair, on a small problem whose matrix is
// written out densely below; expected values are worked by hand or
// evaluated from the defining formulas in the test.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "Quorvex.h"
#include "matrix_reference.h"
#include "small_problem.h"

namespace {

using smallproblem::B0;
using smallproblem::C0;
using smallproblem::INF;
using smallproblem::MB;
using smallproblem::NB;
using smallproblem::NC;
using smallproblem::NV;
using smallproblem::SmallProblem;
using smallproblem::U0;

// f(x) = sum_j (x_j^2 / 2 + x_j): gradient x + 1, Hessian 1.
void fobj_sq(int n, double* x, double& f, double* grad, double* hess, void*) {
    f = 0.0;
    for (int j = 0; j < n; ++j) {
        f += 0.5 * x[j] * x[j] + x[j];
        grad[j] = x[j] + 1.0;
        hess[j] = 1.0;
    }
}

// The standard-form matrix: blocks N_0 (2x3) and N_1 (1x2), linking
// matrices L_0 and L_1 (2 rows each), then the slack columns.
const double Adense[NC][NV] = {
    {1, 2, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0},
    {0, 0, 0, 1, 1, 0, 0},
    {1, 0, 1, 0, 2, 1, 0},
    {0, 1, 0, 1, 0, 0, 1},
};
struct Small : SmallProblem {
    explicit Small(Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR) : SmallProblem(type, fobj_sq) {}

    // Marks variable 1 free (no bounds, zero Hessian term) before setup.
    void make_var1_free() {
        p.num_free = 1;
        p.num_not_free = NV - 1;
        p.is_free = new bool[NV]();
        p.is_free[1] = true;
        p.free_list = new int[1]{1};
        p.not_free_list = new int[NV - 1]{0, 2, 3, 4, 5, 6};
        p.num_free_reg = 1;
        p.free_reg_list = new int[1]{1};
    }

    // Deactivates linking constraint i as the solver does: its slack and
    // multipliers are 0 from then on.
    void deactivate(int i) {
        p.active_lnk[i] = false;
        int a = 0;
        for (int t = 0; t < p.num_active_lnk; ++t)
            if (p.active_lnk_list[t] != i) p.active_lnk_list[a++] = p.active_lnk_list[t];
        p.num_active_lnk = a;
        p.inactive_lnk_list[p.num_inactive_lnk++] = i;
        const int j = NB + i;
        if (u[j] < p.inf) ++p.num_inactive_lnk_ub;
        p.x[j] = p.z[j] = p.w[j] = p.s[j] = 0.0;
        p.y[MB + i] = 0.0;
    }

    // A point strictly inside the bounds with nonzero multipliers.
    void interior_point() {
        const double xv[] = {1.5, 3.0, 0.25, 6.0, 40.0, 2.0, 7.0};
        const double yv[] = {0.5, -1.25, 2.0, 0.75, -0.5};
        const double zv[] = {2.0, 0.0, 1.5, 0.25, 3.0, 0.5, 1.0};
        const double wv[] = {1.0, 0.0, 0.5, 2.0, 0.0, 1.25, 0.0};
        for (int j = 0; j < NV; ++j) {
            p.x[j] = xv[j];
            p.z[j] = zv[j];
            p.w[j] = wv[j];
        }
        for (int i = 0; i < NC; ++i) p.y[i] = yv[i];
        if (p.num_free == 0) p.z[1] = 0.75;  // variable 1 keeps z only when not free
    }
};

double norm(const std::vector<double>& v) {
    double s = 0.0;
    for (double e : v) s += e * e;
    return std::sqrt(s);
}

TEST(IterateStartingPoint, LinearProblemByHand) {
    Small s;
    s.u[1] = 500.0;
    s.u[0] = 1.0;
    s.p.fit_start = false;  // the simple start
    s.setup();
    s.p.min_starting_point();
    Quorvex& p = s.p;
    // x = min(100, u/2); z, w from the sign of c; w = 0 without upper bound
    const double x[] = {0.5, 100, 1, 4, 100, 2.5, 100};
    const double z[] = {101, 100, 100.5, 103, 100, 100, 102};
    const double w[] = {100, 102, 100, 100, 0, 100, 0};
    for (int j = 0; j < NV; ++j) {
        EXPECT_EQ(p.x[j], x[j]) << j;
        EXPECT_EQ(p.z[j], z[j]) << j;
        EXPECT_EQ(p.w[j], w[j]) << j;
    }
    for (int i = 0; i < NC; ++i) EXPECT_EQ(p.y[i], 0.0);
}

TEST(IterateStartingPoint, QuadraticUsesTheGradientAtTheStartingX) {
    Small s(Quorvex::QUADRATIC);
    s.p.fit_start = false;
    s.setup();
    s.p.min_starting_point();
    Quorvex& p = s.p;
    for (int j = 0; j < NV; ++j) {
        const double x = std::min(100.0, U0[j] / 2);
        const double v = 0.5 * j * x + C0[j];
        EXPECT_EQ(p.x[j], x) << j;
        EXPECT_EQ(p.z[j], v > 0 ? v + 100 : 100) << j;
        EXPECT_EQ(p.w[j], U0[j] == INF ? 0.0 : (v > 0 ? 100 : 100 - v)) << j;
    }
}

TEST(IterateStartingPoint, NonlinearEvaluatesTheObjective) {
    Small s(Quorvex::NONLINEAR);
    s.p.fit_start = false;
    s.setup();
    s.p.min_starting_point();
    Quorvex& p = s.p;
    double f = 0.0;
    for (int j = 0; j < NV; ++j) {
        const double x = std::min(100.0, U0[j] / 2);
        f += 0.5 * x * x + x;
        EXPECT_EQ(p.grad[j], x + 1.0);
        EXPECT_EQ(p.z[j], x + 101.0) << j;  // gradient positive everywhere
        EXPECT_EQ(p.w[j], U0[j] == INF ? 0.0 : 100.0) << j;
    }
    EXPECT_DOUBLE_EQ(p.primal_obj, f);
}

TEST(IterateStartingPoint, FreeVariablesAndDeactivatedSlacksHaveNoMultipliers) {
    Small s;
    s.make_var1_free();
    s.p.fit_start = false;
    s.setup();
    s.p.inactive_lnk_list[0] = 0;  // linking constraint 0 already out
    s.p.num_inactive_lnk = 1;
    s.p.min_starting_point();
    EXPECT_EQ(s.p.x[1], 100.0);
    EXPECT_EQ(s.p.z[1], 0.0);
    EXPECT_EQ(s.p.w[1], 0.0);
    EXPECT_EQ(s.p.x[NB], 0.0);
    EXPECT_EQ(s.p.z[NB], 0.0);
    EXPECT_EQ(s.p.w[NB], 0.0);
}

// The fitted start: x at the median side magnitude xi inside the box, free
// variables at 0, and each pair centred at mu0 = xi * max |c| beside the
// cost's sign.
TEST(IterateStartingPoint, FittedStartFollowsTheScaleOfTheData) {
    Small s;
    s.make_var1_free();
    s.setup();
    s.p.min_starting_point();
    Quorvex& p = s.p;
    std::vector<double> b(B0, B0 + NC);
    std::sort(b.begin(), b.end(), [](double a, double c) { return std::fabs(a) < std::fabs(c); });
    std::vector<double> nz;
    for (double v : b)
        if (v != 0.0) nz.push_back(std::fabs(v));
    const double xi = nz[nz.size() / 2];
    double cmax = 0.0;
    for (int j = 0; j < NV; ++j) cmax = std::max(cmax, std::fabs(C0[j]));
    const double mu0 = xi * cmax;
    for (int j = 0; j < NV; ++j) {
        if (j == 1) {  // free
            EXPECT_EQ(p.x[j], 0.0);
            EXPECT_EQ(p.z[j], 0.0);
            EXPECT_EQ(p.w[j], 0.0);
            continue;
        }
        const double x = U0[j] == INF ? xi : std::min(xi, U0[j] / 2);
        EXPECT_DOUBLE_EQ(p.x[j], x) << j;
        EXPECT_DOUBLE_EQ(p.z[j], std::max(C0[j], 0.0) + mu0 / x) << j;
        EXPECT_DOUBLE_EQ(p.w[j], U0[j] == INF ? 0.0 : std::max(-C0[j], 0.0) + mu0 / (U0[j] - x))
            << j;
    }
}

TEST(IterateStartingPoint, OnlyTheSimplePointExists) {
    Small s;
    s.setup();
    s.p.type_start_point = Quorvex::QUAD_EQCONS_PROB;
    s.p.x[0] = 42.0;
    try {
        s.p.min_starting_point();
        FAIL() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_START_POINT_NOT_IMPLEMENTED);
        EXPECT_EQ(e.file, "Quorvexminimize");
    }
    EXPECT_EQ(s.p.x[0], 42.0);  // refused before anything changed
}

// rb, rc, the infeasibilities, mu and the Newton right-hand sides against
// the dense matrix, for each objective type and regularization.
TEST(IterateResiduals, MatchTheDenseFormulas) {
    struct Row { Quorvex::TYPE_PROBLEM type; Quorvex::TYPE_REG reg; };
    const Row rows[] = {{Quorvex::LINEAR, Quorvex::NO_REG},
                        {Quorvex::LINEAR, Quorvex::QUAD_REG},
                        {Quorvex::QUADRATIC, Quorvex::PROX_REG},
                        {Quorvex::NONLINEAR, Quorvex::NO_REG}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " reg " << r.reg);
        Small s(r.type);
        s.setup();
        Quorvex& p = s.p;
        p.type_reg = r.reg;
        p.qreg = 0.125;
        p.current_direction = Quorvex::NEWTON;
        p.min_starting_point();
        s.interior_point();
        if (r.type == Quorvex::NONLINEAR) {
            double f;
            fobj_sq(NV, p.x, f, p.grad, p.hess, nullptr);
        }
        p.min_compute_s();
        p.min_KKT_residuals();

        std::vector<double> rb(NC), rc(NV), g(NV);
        for (int i = 0; i < NC; ++i) {
            rb[i] = B0[i];
            for (int j = 0; j < NV; ++j) rb[i] -= Adense[i][j] * p.x[j];
        }
        for (int j = 0; j < NV; ++j) {
            g[j] = r.type == Quorvex::LINEAR      ? C0[j]
                   : r.type == Quorvex::QUADRATIC ? 0.5 * j * p.x[j] + C0[j]
                                                  : p.x[j] + 1.0;
            rc[j] = g[j] - p.z[j] + p.w[j];
            for (int i = 0; i < NC; ++i) rc[j] -= Adense[i][j] * p.y[i];
            if (r.reg == Quorvex::QUAD_REG && j < NB) rc[j] += 0.125 * p.x[j];
        }
        for (int i = 0; i < NC; ++i) EXPECT_NEAR(p.rb[i], rb[i], 1e-13) << "rb " << i;
        for (int j = 0; j < NV; ++j) EXPECT_NEAR(p.rc[j], rc[j], 1e-13) << "rc " << j;
        double b2 = 0, c2 = 0;
        for (int i = 0; i < NC; ++i) b2 += B0[i] * B0[i];
        for (int j = 0; j < NV; ++j) c2 += C0[j] * C0[j];
        EXPECT_NEAR(p.p_infeas, norm(rb) / (1 + std::sqrt(b2)), 1e-14);
        const double dnorm = r.type == Quorvex::NONLINEAR ? norm(g) : std::sqrt(c2);
        EXPECT_NEAR(p.d_infeas, norm(rc) / (1 + dnorm), 1e-14);

        // n_c = n + num_ub = 7 + 4 (bounds of 0, 2, 3 and 5 finite) = 11
        double sum = 0;
        for (int j = 0; j < NV; ++j) sum += p.x[j] * p.z[j] + (U0[j] - p.x[j]) * p.w[j];
        const double mu = sum / 11.0;
        EXPECT_NEAR(p.mu, mu, 1e-13 * mu);
        for (int j = 0; j < NV; ++j) {
            EXPECT_NEAR(p.rxz[j], 0.1 * mu - p.x[j] * p.z[j], 1e-12) << j;
            const double rsw = U0[j] == INF ? 0.0 : 0.1 * mu - (U0[j] - p.x[j]) * p.w[j];
            EXPECT_NEAR(p.rsw[j], rsw, 1e-12) << j;
        }
    }
}

TEST(IterateResiduals, DeactivatedLinkLeavesRowSlackAndPairsOut) {
    Small s;
    s.setup();
    Quorvex& p = s.p;
    p.current_direction = Quorvex::NEWTON;
    p.min_starting_point();
    s.interior_point();
    s.deactivate(0);  // slack 5 has the finite bound 5
    p.min_compute_s();
    p.min_KKT_residuals();
    EXPECT_EQ(p.rb[MB + 0], 0.0);
    EXPECT_EQ(p.Ax[MB + 0], 0.0);
    EXPECT_EQ(p.rxz[NB], 0.0);
    EXPECT_EQ(p.rsw[NB], 0.0);
    double sum = 0;
    for (int j = 0; j < NV; ++j) sum += p.x[j] * p.z[j] + p.s[j] * p.w[j];
    EXPECT_NEAR(p.mu, sum / 9.0, 1e-13);  // 7 + 4 - 2 pairs of the slack
}

TEST(IterateResiduals, SecondOrderLeavesTheNewtonRightHandSides) {
    Small s;
    s.setup();
    s.p.current_direction = Quorvex::SECOND_ORDER;
    s.p.min_starting_point();
    std::fill(s.p.rxz, s.p.rxz + NV, -3.0);
    std::fill(s.p.rsw, s.p.rsw + NV, -4.0);
    s.p.min_compute_s();
    s.p.min_KKT_residuals();
    for (int j = 0; j < NV; ++j) {
        EXPECT_EQ(s.p.rxz[j], -3.0);
        EXPECT_EQ(s.p.rsw[j], -4.0);
    }
}

// All bounds finite and no free variable: the starting point is dually
// feasible, and mu averages n + num_ub pairs.
TEST(IterateResiduals, LinearStartIsDuallyFeasibleWithFiniteBounds) {
    Small s;
    const double u[] = {4, 6, 2, 8, 3, 5, 9};
    std::copy(u, u + NV, s.u);
    s.p.fit_start = false;  // a property of the simple start
    s.setup();
    s.p.min_starting_point();
    s.p.min_compute_s();
    s.p.min_KKT_residuals();
    for (int j = 0; j < NV; ++j) EXPECT_EQ(s.p.rc[j], 0.0) << j;
    EXPECT_EQ(s.p.d_infeas, 0.0);
    double sum = 0;
    for (int j = 0; j < NV; ++j) sum += s.p.x[j] * s.p.z[j] + s.p.s[j] * s.p.w[j];
    EXPECT_DOUBLE_EQ(s.p.mu, sum / 14.0);
}

TEST(IterateObjectives, LinearAndQuadratic) {
    for (Quorvex::TYPE_PROBLEM type : {Quorvex::LINEAR, Quorvex::QUADRATIC}) {
        Small s(type);
        s.setup();
        Quorvex& p = s.p;
        p.constantFObj = 1.5;
        p.min_starting_point();
        s.interior_point();
        p.min_objective_functions_linquad();
        double cx = 0, qxx = 0, by = 0, uw = 0;
        for (int j = 0; j < NV; ++j) {
            cx += C0[j] * p.x[j];
            qxx += 0.5 * j * p.x[j] * p.x[j];
            uw += U0[j] * p.w[j];
        }
        for (int i = 0; i < NC; ++i) by += B0[i] * p.y[i];
        const double half = type == Quorvex::QUADRATIC ? 0.5 * qxx : 0.0;
        const double P = cx + 1.5 + half, D = by - uw + 1.5 - half;
        EXPECT_DOUBLE_EQ(p.primal_obj, P);
        EXPECT_DOUBLE_EQ(p.dual_obj, D);
        EXPECT_DOUBLE_EQ(p.gap, std::fabs(P - D) / (1 + std::fabs(P)));
    }
}

TEST(IterateObjectives, NonlinearDualFromResidualsAndComplementarity) {
    Small s(Quorvex::NONLINEAR);
    s.setup();
    Quorvex& p = s.p;
    p.min_starting_point();
    s.interior_point();
    p.min_compute_s();
    p.min_KKT_residuals();
    p.primal_obj = 0.0;  // a zero objective: the gap is |P - D|
    p.min_objective_functions_nonlin();
    double yrb = 0, comp = 0;
    for (int i = 0; i < NC; ++i) yrb += p.y[i] * p.rb[i];
    for (int j = 0; j < NV; ++j) comp += p.x[j] * p.z[j] + p.w[j] * p.s[j];
    EXPECT_DOUBLE_EQ(p.dual_obj, yrb - comp);
    EXPECT_DOUBLE_EQ(p.gap, std::fabs(yrb - comp));
}

TEST(IterateSlacks, UpperBoundSlacksAndTheirRefusal) {
    Small s;
    s.setup();
    Quorvex& p = s.p;
    p.min_starting_point();
    s.interior_point();
    s.deactivate(0);
    p.min_compute_s();
    for (int j = 0; j < NV; ++j)
        EXPECT_EQ(p.s[j], j == NB ? 0.0 : U0[j] - p.x[j]) << j;  // deactivated slack kept 0

    p.x[3] = 8.0;  // at its upper bound
    try {
        p.min_compute_s();
        FAIL() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_NONPOSITIVE_SLACK);
        EXPECT_EQ(e.file, "Quorvexminimize");
    }
}

TEST(IterateTheta, TableByObjectiveAndRegularization) {
    struct Row { Quorvex::TYPE_PROBLEM type; Quorvex::TYPE_REG reg; };
    const Row rows[] = {{Quorvex::LINEAR, Quorvex::NO_REG},   {Quorvex::LINEAR, Quorvex::QUAD_REG},
                        {Quorvex::QUADRATIC, Quorvex::NO_REG}, {Quorvex::QUADRATIC, Quorvex::PROX_REG},
                        {Quorvex::NONLINEAR, Quorvex::QUAD_REG}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " reg " << r.reg);
        Small s(r.type);
        s.setup();
        Quorvex& p = s.p;
        p.type_reg = r.reg;
        p.qreg = 0.25;
        p.min_starting_point();
        s.interior_point();
        if (r.type == Quorvex::NONLINEAR) std::fill(p.hess, p.hess + NV, 1.5);
        p.min_compute_s();
        p.min_compute_Theta();
        for (int j = 0; j < NV; ++j) {
            double d = p.z[j] / p.x[j] + p.w[j] / (U0[j] - p.x[j]);
            if (r.type == Quorvex::QUADRATIC) d += 0.5 * j;
            if (r.type == Quorvex::NONLINEAR) d += 1.5;
            if (r.reg != Quorvex::NO_REG && j < NB) d += 0.25;
            EXPECT_DOUBLE_EQ(p.Theta[j], 1.0 / d) << j;
        }
    }
}

TEST(IterateTheta, DeactivatedSlackAndRegularizedFreeVariable) {
    Small s;
    s.make_var1_free();
    s.setup();
    Quorvex& p = s.p;
    p.type_reg = Quorvex::QUAD_REG;
    p.qreg = 0.5;
    p.min_starting_point();
    s.interior_point();
    s.deactivate(1);
    p.min_compute_s();
    p.min_compute_Theta();
    EXPECT_EQ(p.Theta[1], 1e8);       // free, no Hessian term, whatever qreg
    EXPECT_EQ(p.Theta[NB + 1], 0.0);  // deactivated slack
    EXPECT_DOUBLE_EQ(p.Theta[NB], 1.0 / (p.z[NB] / p.x[NB] + p.w[NB] / p.s[NB]));
}

TEST(IterateStepLengths, RatioTests) {
    Small s;
    s.make_var1_free();
    s.setup();
    Quorvex& p = s.p;
    p.min_starting_point();
    s.interior_point();  // x = {1.5, 3, 0.25, 6, 40, 2, 7}, u = {4, -, 2, 8, -, 5, -}
    std::vector<double> dx(NV, 0.0), dz(NV, 0.0), dw(NV, 0.0);
    double aP = -1, aD = -1;

    // no blocking component: both ratios stay at infinity
    dz[0] = 3.0;
    dw[2] = 1.0;
    p.min_steplengths(aP, aD, dx.data(), dz.data(), dw.data());
    EXPECT_EQ(aP, 1.0);
    EXPECT_EQ(aD, 1.0);

    // a bound reached at ratio 2 still allows the full step
    dx[0] = -0.75;
    p.min_steplengths(aP, aD, dx.data(), dz.data(), dw.data());
    EXPECT_EQ(aP, 1.0);

    // blocking: x_0 reaches 0 at ratio 1.5/6 = 0.25, x_2 its upper bound 2
    // at 1.75/17.5 = 0.1; z_3 reaches 0 at 0.25/2.5 = 0.1, w_5 at 1.25/25 = 0.05
    dx[0] = -6.0;
    dx[2] = 17.5;
    dx[1] = -1e6;  // free: never blocks
    dz[3] = -2.5;
    dw[5] = -25.0;
    p.min_steplengths(aP, aD, dx.data(), dz.data(), dw.data());
    EXPECT_DOUBLE_EQ(aP, 0.995 * 0.1);
    EXPECT_DOUBLE_EQ(aD, 0.995 * 0.05);
}

TEST(IterateUpdate, StepsAndRecentresSplitPairs) {
    const int saved_threads = omp_get_max_threads();
    for (int T : {1, 3}) {
        omp_set_num_threads(T);
        Small s;
        s.setup();
        Quorvex& p = s.p;
        p.min_starting_point();
        s.interior_point();
        p.num_split = 1;
        p.split_plus = new int[1]{0};
        p.split_minus = new int[1]{2};
        p.x[0] = 0.3;
        p.x[2] = 5.0;
        std::vector<double> x0(p.x, p.x + NV), y0(p.y, p.y + NC), z0(p.z, p.z + NV), w0(p.w, p.w + NV);
        for (int j = 0; j < NV; ++j) {
            p.dx[j] = 0.0;  // the split pair does not move
            p.dz[j] = 0.5 - j;
            p.dw[j] = 0.25 * j;
            if (j != 0 && j != 2) p.dx[j] = 1.0 + j;
        }
        for (int i = 0; i < NC; ++i) p.dy[i] = 2.0 - i;
        p.alphaP = 0.5;
        p.alphaD = 0.25;
        p.min_update_newpoint();
        for (int j = 0; j < NV; ++j) {
            EXPECT_EQ(p.w[j], w0[j] + 0.25 * p.dw[j]) << j;
            if (j == 0 || j == 2) continue;  // the split pair, below
            EXPECT_EQ(p.x[j], x0[j] + 0.5 * p.dx[j]) << j;
            EXPECT_EQ(p.z[j], z0[j] + 0.25 * p.dz[j]) << j;
        }
        for (int i = 0; i < NC; ++i) EXPECT_EQ(p.y[i], y0[i] + 0.25 * p.dy[i]) << i;
        // 0.3 and 5 become 1 and 5.7; x z of each part is kept
        EXPECT_DOUBLE_EQ(p.x[0], 1.0);
        EXPECT_DOUBLE_EQ(p.x[2], 5.7);
        const double xz0 = 0.3 * (z0[0] + 0.25 * p.dz[0]);
        const double xz2 = 5.0 * (z0[2] + 0.25 * p.dz[2]);
        EXPECT_NEAR(p.x[0] * p.z[0], xz0, 1e-14 * std::fabs(xz0));
        EXPECT_NEAR(p.x[2] * p.z[2], xz2, 1e-14 * std::fabs(xz2));
    }
    omp_set_num_threads(saved_threads);
}

// Components outside their bounds are pushed back by a small margin, one
// warning on standard error per call; free variables, variables without
// upper bound (for w) and deactivated slacks are left alone.
TEST(IterateRepair, PushesComponentsBackInside) {
    Small s;
    s.make_var1_free();
    s.u[2] = 1e-20;  // raised to epsmach by the preprocessing
    testing::internal::CaptureStdout();
    s.setup();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: close to 0 upper bounds replaced by epsmach=2.22045e-16\n");
    Quorvex& p = s.p;
    p.min_starting_point();
    s.interior_point();
    s.deactivate(0);  // slack 5
    const double e = std::ldexp(1.0, -52), beta = 1.0 - 100.0 * e;

    p.x[0] = -1e-20;  // u = 4
    p.x[2] = 0.0;     // u = epsmach: min(u beta, e) = u beta
    p.x[3] = 8.0;     // at u = 8
    p.x[6] = 1e128;   // no upper bound: at u = inf
    p.x[1] = -5.0;    // free
    p.z[4] = 0.0;
    p.z[3] = -1.0;
    p.z[5] = 0.0;     // deactivated slack
    p.w[0] = -2.0;    // finite bound
    p.w[4] = -2.0;    // no upper bound: w not repaired
    p.w[1] = -2.0;    // free
    testing::internal::CaptureStderr();
    p.min_test_newpoint();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Updated point out of bounds: small perturbations added\n");
    EXPECT_EQ(p.x[0], e);
    EXPECT_EQ(p.x[2], e * beta);
    EXPECT_EQ(p.x[3], 8.0 * beta);
    EXPECT_EQ(p.x[6], 1e128 * beta);
    EXPECT_EQ(p.x[1], -5.0);
    EXPECT_EQ(p.x[NB], 0.0);
    EXPECT_EQ(p.z[4], e);
    EXPECT_EQ(p.z[3], e);
    EXPECT_EQ(p.z[5], 0.0);
    EXPECT_EQ(p.w[0], e);
    EXPECT_EQ(p.w[4], -2.0);
    EXPECT_EQ(p.w[1], -2.0);

    // nothing out of bounds: silent
    testing::internal::CaptureStderr();
    p.min_test_newpoint();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
