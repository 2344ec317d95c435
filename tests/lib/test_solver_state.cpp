// Setup of a solve: thread count, work storage and starting state,
// preprocessing of matrices, bounds and lists with its messages, the norms
// of b and c, and a second setup after one that ended in an exception.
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

using matref::make_triplets;

void fobj_sq(int n, double* x, double& f, double* grad, double* hess, void*) {
    f = 0.0;
    for (int j = 0; j < n; ++j) {
        f += 0.5 * x[j] * x[j];
        grad[j] = x[j];
        hess[j] = 1.0;
    }
}

struct Small : smallproblem::SmallProblem {
    explicit Small(Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR) : SmallProblem(type, fobj_sq) {}
};

std::vector<int> as_vector(const int* v, int n) { return std::vector<int>(v, v + n); }

class SolverState : public ::testing::Test {
protected:
    void SetUp() override { saved_threads_ = omp_get_max_threads(); }
    void TearDown() override { omp_set_num_threads(saved_threads_); }
    int saved_threads_ = 1;
};

TEST_F(SolverState, ManageThreadsClampsToTheOpenMPMaximumAndTheProcessors) {
    struct Row { int threads; int omp_max; int expected; };
    const int procs = omp_get_num_procs();
    const Row rows[] = {{-5, 4, 1}, {0, 4, 1}, {1, 4, 1}, {3, 4, 3}, {4, 4, 4}, {10, 4, 4},
                        // more threads than processors, also as the OpenMP maximum
                        {procs + 5, procs + 5, procs}};
    for (const Row& r : rows) {
        omp_set_num_threads(r.omp_max);
        Quorvex p;
        p.threads = r.threads;
        p.min_manage_threads();
        const int expected = std::min(r.expected, procs);
        EXPECT_EQ(p.threads_used, expected) << "threads " << r.threads;
        EXPECT_EQ(omp_get_max_threads(), expected) << "threads " << r.threads;
    }
}

TEST_F(SolverState, InitializationsResetTheStartingState) {
    Small s;
    Quorvex& p = s.p;
    p.qreg = 5.0;
    p.CGit_total = 9;
    p.specrad = 0.3;
    p.princ_cos = p.princ_angle = 0.7;
    p.pcg_failed = p.blocks_factorized = true;
    p.num_prec_switches = 4;
    p.wall_time = 12.0;
    s.N[0].num_sharing = s.L[1].num_sharing = 7;
    p.min_manage_threads();
    p.min_initializations();

    EXPECT_EQ(p.wall_time, -1.0);
    EXPECT_EQ(p.epsmach, std::ldexp(1.0, -52));
    EXPECT_EQ(p.init_pcgtol, Quorvex::PCG_TOL_LIN);  // the option itself is resolved
    EXPECT_EQ(p.pcg_tol, 0.01);
    EXPECT_EQ(p.CGit_total, 0);
    EXPECT_EQ(p.qreg, 0.0);
    EXPECT_EQ(p.specrad, -1.0);
    EXPECT_EQ(p.princ_cos, -1.0);
    EXPECT_EQ(p.princ_angle, -1.0);
    EXPECT_FALSE(p.pcg_failed);
    EXPECT_FALSE(p.blocks_factorized);
    EXPECT_EQ(p.num_prec_switches, 0);
    for (int j = 0; j < p.numVars; ++j) {
        EXPECT_EQ(p.rxz[j], 0.0);
        EXPECT_EQ(p.rsw[j], 0.0);
    }
    ASSERT_NE(p.Theta0, nullptr);
    EXPECT_EQ(p.Theta0->type, DIAGONAL);
    EXPECT_EQ(p.Theta0->m, 2);
    EXPECT_EQ(p.Theta0->n, 2);
    ASSERT_NE(p.A, nullptr);
    ASSERT_NE(p.D, nullptr);
    EXPECT_EQ(p.A->type, GENERAL);
    EXPECT_EQ(p.A->m, 0);
    EXPECT_EQ(p.D->m, 0);
    EXPECT_EQ(p.grad, nullptr);  // LINEAR: no gradient storage
    EXPECT_EQ(p.hess, nullptr);
    EXPECT_EQ(s.N[0].num_sharing, 1);
    EXPECT_EQ(s.L[1].num_sharing, 1);
    // CHOL_PWRS_PCG keeps the conjugate-gradient coefficients
    EXPECT_TRUE(p.compute_ritz);
    EXPECT_NE(p.ritz_alpha, nullptr);
    EXPECT_NE(p.ritz_beta, nullptr);
}

TEST_F(SolverState, InitialTolerancesRegularizationAndObjectiveStorage) {
    {
        Small s(Quorvex::QUADRATIC);
        s.p.min_initializations();
        EXPECT_EQ(s.p.init_pcgtol, 0.001);
        EXPECT_EQ(s.p.pcg_tol, 0.001);
    }
    {
        Small s(Quorvex::QUADRATIC);
        s.p.init_pcgtol = 0.05;
        s.p.type_reg = Quorvex::QUAD_REG;
        s.p.qreg = 3.0;
        s.p.min_initializations();
        EXPECT_EQ(s.p.pcg_tol, 0.05);
        EXPECT_EQ(s.p.qreg, 3.0);  // kept unless NO_REG
    }
    {
        Small s(Quorvex::NONLINEAR);
        s.p.min_initializations();
        EXPECT_EQ(s.p.pcg_tol, 0.001);
        EXPECT_NE(s.p.grad, nullptr);
        EXPECT_NE(s.p.hess, nullptr);
    }
}

TEST_F(SolverState, SharedMatricesGetOneFactorSlotPerBlock) {
    MatrixQuorvex N, L;
    make_triplets(N, 1, 2, {{0, 0, 1.0}, {0, 1, 1.0}});
    make_triplets(L, 1, 2, {{0, 1, 1.0}});
    Quorvex p;
    double *c, *q, *u, *rhs;
    p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 3, true, &N, true, &L);
    p.min_initializations();
    EXPECT_EQ(N.num_sharing, 3);
    EXPECT_EQ(L.num_sharing, 3);
}

TEST_F(SolverState, RitzCoefficientsAreKeptWhenAnEstimateMayBeNeeded) {
    struct Row { bool show_specrad; int zero_pivots; Quorvex::TYPE_COMP_DY dy; bool expected; };
    const Row rows[] = {
        {false, 2147483647, Quorvex::FULL_CHOL, false},
        {true, 2147483647, Quorvex::FULL_CHOL, true},
        {false, 5, Quorvex::FULL_CHOL, true},
        {false, 2147483647, Quorvex::CHOL_THETA0_PCG, true},
    };
    for (const Row& r : rows) {
        Small s;
        s.p.show_specrad = r.show_specrad;
        s.p.zero_pivots = r.zero_pivots;
        s.p.type_comp_dy = r.dy;
        s.p.min_initializations();
        EXPECT_EQ(s.p.compute_ritz, r.expected);
        EXPECT_EQ(s.p.ritz_alpha != nullptr, r.expected);
        EXPECT_EQ(s.p.ritz_beta != nullptr, r.expected);
    }
}

TEST_F(SolverState, InitialDirection) {
    using Q = Quorvex;
    struct Row { Q::TYPE_DIRECTION option; Q::TYPE_COMP_DY dy; Q::TYPE_PROBLEM type; Q::TYPE_DIRECTION expected; };
    const Row rows[] = {
        {Q::NEWTON, Q::FULL_CHOL, Q::LINEAR, Q::NEWTON},
        {Q::SECOND_ORDER, Q::CHOL_PWRS_PCG, Q::LINEAR, Q::SECOND_ORDER},
        {Q::AUTOMATIC, Q::CHOL_PWRS_PCG, Q::LINEAR, Q::NEWTON},
        {Q::AUTOMATIC, Q::FULL_CHOL, Q::LINEAR, Q::SECOND_ORDER},
        {Q::AUTOMATIC, Q::FULL_CHOL, Q::QUADRATIC, Q::SECOND_ORDER},
        {Q::AUTOMATIC, Q::FULL_CHOL, Q::NONLINEAR, Q::NEWTON},
        {static_cast<Q::TYPE_DIRECTION>(7), Q::CHOL_PWRS_PCG, Q::LINEAR, Q::SECOND_ORDER},
    };
    for (const Row& r : rows) {
        Small s(r.type);
        s.p.type_direction = r.option;
        s.p.type_comp_dy = r.dy;
        s.p.min_initializations();
        EXPECT_EQ(s.p.current_direction, r.expected)
            << "option " << r.option << " dy " << r.dy << " type " << r.type;
    }
}

TEST_F(SolverState, InitialMethodForTheNormalEquations) {
    using Q = Quorvex;
    struct Row { Q::TYPE_COMP_DY option; Q::TYPE_COMP_DY expected; };
    const Row rows[] = {
        {Q::CHOL_PWRS_PCG, Q::CHOL_PWRS_PCG},
        {Q::FULL_CHOL, Q::FULL_CHOL},
        {Q::HYBRID_PCG, Q::HYBRID_PCG},
        {Q::CHOL_THETA0_PCG, Q::CHOL_THETA0_PCG},
        {Q::PWRS_THETA0_PCG, Q::CHOL_PWRS_PCG},
        {Q::THETA0_PWRS_PCG, Q::CHOL_THETA0_PCG},
        {static_cast<Q::TYPE_COMP_DY>(42), Q::FULL_CHOL},  // unknown: left as it was
    };
    for (const Row& r : rows) {
        Small s;
        s.p.type_comp_dy = r.option;
        s.p.current_comp_dy = Q::FULL_CHOL;
        s.p.min_initializations();
        EXPECT_EQ(s.p.current_comp_dy, r.expected) << "option " << r.option;
    }
}

// The automatic choices measure the principal angles at Θ = 1 and take the
// power-series preconditioner when the mean angle exceeds threshold_angle.
TEST_F(SolverState, AngleBasedMethodsChooseByTheThresholdAngle) {
    using Q = Quorvex;
    struct Row { Q::TYPE_COMP_DY option; double threshold; Q::TYPE_COMP_DY expected; };
    const Row rows[] = {
        {Q::AUT_PWRSTHETA0_PCG, -1.0, Q::CHOL_PWRS_PCG},
        {Q::AUT_PWRSTHETA0_PCG, 10.0, Q::CHOL_THETA0_PCG},
        {Q::DYN_PWRSTHETA0_PCG, -1.0, Q::CHOL_PWRS_PCG},
        {Q::DYN_PWRSTHETA0_PCG, 10.0, Q::CHOL_THETA0_PCG},
    };
    for (const Row& r : rows) {
        Small s;
        s.p.type_comp_dy = r.option;
        s.p.threshold_angle = r.threshold;
        s.p.min_initializations();
        EXPECT_GE(s.p.princ_angle, 0.0);  // measured: no longer -1
        EXPECT_EQ(s.p.current_comp_dy, r.expected) << "option " << r.option;
    }
}

// Upper bounds: 0, negative and tiny ones are raised to epsmach, normal ones
// kept, ones above the infinity value capped at it; the warning is printed
// once and the bound lists follow the repaired bounds.
TEST_F(SolverState, PreprocessRepairsUpperBoundsAndBuildsTheLists) {
    Small s;
    const double in[] = {0.0, -3.0, 1e-17, 2.5, 1e129, 1e128, 7.0};
    for (int j = 0; j < 7; ++j) s.u[j] = in[j];
    testing::internal::CaptureStdout();
    s.setup();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Warning: close to 0 upper bounds replaced by epsmach=2.22045e-16\n");

    const double eps = std::ldexp(1.0, -52);
    const double want[] = {eps, eps, eps, 2.5, 1e128, 1e128, 7.0};
    for (int j = 0; j < 7; ++j) EXPECT_EQ(s.u[j], want[j]) << "u[" << j << "]";
    Quorvex& p = s.p;
    EXPECT_EQ(p.num_ub, 5);
    EXPECT_EQ(as_vector(p.ub_list, p.num_ub), (std::vector<int>{0, 1, 2, 3, 6}));
    EXPECT_EQ(p.num_no_ub, 2);
    EXPECT_EQ(as_vector(p.no_ub_list, p.num_no_ub), (std::vector<int>{4, 5}));

    // no conversion described free variables: none are free
    ASSERT_NE(p.is_free, nullptr);
    for (int j = 0; j < 7; ++j) EXPECT_FALSE(p.is_free[j]);
    EXPECT_EQ(p.num_not_free, 7);
    EXPECT_EQ(as_vector(p.not_free_list, 7), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // every linking constraint active
    EXPECT_EQ(p.num_active_lnk, 2);
    EXPECT_EQ(p.num_inactive_lnk, 0);
    EXPECT_EQ(p.num_inactive_lnk_ub, 0);
    EXPECT_TRUE(p.active_lnk[0] && p.active_lnk[1]);
    EXPECT_EQ(as_vector(p.active_lnk_list, 2), (std::vector<int>{0, 1}));
}

TEST_F(SolverState, PreprocessReplacesAnInfinityAboveTheDefault) {
    Small s;
    s.p.inf = 1e300;
    s.u[1] = 1e300;
    s.u[4] = 1e200;
    testing::internal::CaptureStdout();
    s.setup();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Infinity provided 1e+300 replaced by default infinity 1e+128\n");
    EXPECT_EQ(s.p.inf, 1e128);
    EXPECT_EQ(s.u[1], 1e128);
    EXPECT_EQ(s.u[4], 1e128);
    EXPECT_EQ(s.p.num_ub, 4);  // 0, 2, 3, 5
    EXPECT_EQ(as_vector(s.p.no_ub_list, s.p.num_no_ub), (std::vector<int>{1, 4, 6}));
}

TEST_F(SolverState, PreprocessIsSilentWhenNothingIsRepaired) {
    Small s;
    testing::internal::CaptureStdout();
    s.setup();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Every general block and linking matrix ends packed by rows, columns
// ascending inside each row; a triplet-only matrix keeps its triplets.
TEST_F(SolverState, PreprocessPacksGeneralMatricesByRows) {
    Small s;
    // N_0 = [1 2 0; 0 1 1] column-wise with the rows of column 1 descending
    int *inicola, *irowa;
    double* a;
    s.N[0].create_general_matrix_column_wise(2, 3, 4, inicola, irowa, a);
    const int starts[] = {0, 1, 3, 4}, rows[] = {0, 1, 0, 1};
    const double vals[] = {1.0, 1.0, 2.0, 1.0};
    for (int j = 0; j < 4; ++j) inicola[j] = starts[j];
    for (int p = 0; p < 4; ++p) { irowa[p] = rows[p]; a[p] = vals[p]; }
    s.setup();

    const MatrixQuorvex& M = s.N[0];
    EXPECT_TRUE(M.is_rowwise);
    EXPECT_FALSE(M.is_colwise);
    EXPECT_EQ(as_vector(M.inirowa, 3), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(as_vector(M.icola, 4), (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(std::vector<double>(M.a, M.a + 4), (std::vector<double>{1.0, 2.0, 1.0, 1.0}));
    EXPECT_TRUE(s.N[1].is_ija);
    EXPECT_FALSE(s.N[1].is_rowwise);
}

TEST_F(SolverState, PreprocessErrorsCarryTheSolverModule) {
    struct Row { const char* what; Quorvex::TYPE_PROBLEM type; int q_index; double q_value;
                 int rhs_index; double rhs_value; int code; };
    const Row rows[] = {
        {"negative quadratic cost", Quorvex::QUADRATIC, 2, -1e-300, -1, 0.0, ERR_QUAD_NOT_PSD},
        {"right-hand side at infinity", Quorvex::LINEAR, -1, 0.0, 1, 1e128, ERR_INFINITE_RHS},
        {"right-hand side above infinity", Quorvex::LINEAR, -1, 0.0, 4, 1e200, ERR_INFINITE_RHS},
    };
    for (const Row& r : rows) {
        Small s(r.type);
        if (r.q_index >= 0) s.q[r.q_index] = r.q_value;
        if (r.rhs_index >= 0) s.rhs[r.rhs_index] = r.rhs_value;
        try {
            s.setup();
            ADD_FAILURE() << "no exception: " << r.what;
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, r.code) << r.what;
            EXPECT_EQ(e.file, "Quorvexminimize") << r.what;
            const std::string msg = e.what();
            EXPECT_EQ(msg.rfind(error_text(r.code), 0), 0u) << msg;
            EXPECT_NE(msg.find(" At Quorvexminimize:"), std::string::npos) << msg;
        }
    }
}

TEST_F(SolverState, PreprocessAcceptsMinusZeroCostAndMinusInfiniteSide) {
    Small s(Quorvex::QUADRATIC);
    s.q[3] = -0.0;
    s.rhs[2] = -1e128;
    EXPECT_NO_THROW(s.setup());
}

TEST_F(SolverState, NormsOfRightHandSideAndCosts) {
    Small s;
    s.setup();
    const double b2 = 9.0 + 1.0 + 4.0 + 16.0 + 0.25;
    const double c2 = 1.0 + 4.0 + 0.25 + 9.0 + 1.0 + 0.0 + 4.0;
    EXPECT_DOUBLE_EQ(s.p.normb, std::sqrt(b2));
    EXPECT_DOUBLE_EQ(s.p.normc, std::sqrt(c2));

    // linking constraint 1 (rhs 0.5, slack cost 2) deactivated
    s.p.active_lnk[1] = false;
    s.p.num_active_lnk = 1;
    s.p.inactive_lnk_list[0] = 1;
    s.p.num_inactive_lnk = 1;
    s.p.min_normb_normc();
    EXPECT_DOUBLE_EQ(s.p.normb, std::sqrt(b2 - 0.25));
    EXPECT_DOUBLE_EQ(s.p.normc, std::sqrt(c2 - 4.0));

    Small nl(Quorvex::NONLINEAR);
    nl.setup();
    EXPECT_DOUBLE_EQ(nl.p.normb, std::sqrt(b2));
    EXPECT_EQ(nl.p.normc, 0.0);
}

// The bound lists follow the bounds of each call, not those of the first.
TEST_F(SolverState, BoundListsAreRebuiltOnEveryCall) {
    Small s;
    s.setup();
    EXPECT_EQ(as_vector(s.p.ub_list, s.p.num_ub), (std::vector<int>{0, 2, 3, 5}));
    s.u[0] = 1e128;
    s.u[1] = 6.0;
    s.u[4] = 6.0;
    s.setup();
    EXPECT_EQ(as_vector(s.p.ub_list, s.p.num_ub), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(as_vector(s.p.no_ub_list, s.p.num_no_ub), (std::vector<int>{0, 6}));
}

// A setup that ended in an exception leaves its storage allocated; the next
// one releases it first (the leak sanitizer checks that nothing is lost),
// and the linking set deactivated in between is active again.
TEST_F(SolverState, SecondSetupAfterAnExceptionStartsClean) {
    Small s(Quorvex::QUADRATIC);
    s.q[0] = -1.0;
    EXPECT_THROW(s.setup(), ExceptionQuorvex);
    EXPECT_NE(s.p.rb, nullptr);  // storage of the failed call still held
    s.q[0] = 1.0;
    s.setup();
    s.p.min_starting_point();
    s.p.min_compute_s();
    s.p.min_KKT_residuals();
    s.p.active_lnk[0] = false;
    s.p.num_active_lnk = 1;
    s.p.active_lnk_list[0] = 1;
    s.p.inactive_lnk_list[0] = 0;
    s.p.num_inactive_lnk = 1;
    s.setup();
    EXPECT_EQ(s.p.num_active_lnk, 2);
    EXPECT_EQ(s.p.num_inactive_lnk, 0);
    EXPECT_TRUE(s.p.active_lnk[0]);
}

}  // namespace

// The same through minimize: a solve that raised from its preprocessing,
// then a full solve on the repaired data.
TEST_F(SolverState, MinimizeAfterAFailedMinimize) {
    Small s(Quorvex::QUADRATIC);
    const double feasible_rhs[] = {3.0, 1.5, 5.0, 8.5, 4.0};  // A (1, 1, 0.5, 2, 3, 1, 1)
    std::copy(feasible_rhs, feasible_rhs + 5, s.rhs);
    s.q[2] = -1.0;
    testing::internal::CaptureStdout();
    EXPECT_THROW(s.p.minimize(), ExceptionQuorvex);
    s.q[2] = 1.0;
    const int status = s.p.minimize();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.p.rb, nullptr);  // work storage released after the solve
    EXPECT_NE(s.p.x, nullptr);   // the solution kept
}

// A solve sets the process's OpenMP thread count for its own loops; the
// caller's setting comes back afterwards, after an error too, so a solve
// with few threads does not limit a later one with more (or the caller's own
// parallel code).
TEST_F(SolverState, MinimizeRestoresTheCallersThreadCount) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed solve" : "solve");
        omp_set_num_threads(3);
        Small s(Quorvex::QUADRATIC);
        const double feasible_rhs[] = {3.0, 1.5, 5.0, 8.5, 4.0};  // A (1, 1, 0.5, 2, 3, 1, 1)
        std::copy(feasible_rhs, feasible_rhs + 5, s.rhs);
        if (fails) s.q[2] = -1.0;
        s.p.threads = 1;
        testing::internal::CaptureStdout();
        if (fails)
            EXPECT_THROW(s.p.minimize(), ExceptionQuorvex);
        else
            EXPECT_EQ(s.p.minimize(), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(omp_get_max_threads(), 3);
    }
}
