// The default method (block Cholesky with a conjugate gradient on the
// linking rows) against full Cholesky and dense optimality conditions, and
// the end of solves that cannot succeed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Quorvex.h"
#include "pcg.h"

#include "dense_problem.h"

namespace {

using namespace testprob;

// H = diag(1, 10, 100, ..., 1e7), no preconditioner.
int diag_decades(int n, double* v, double* Hv, void*) {
    double d = 1.0;
    for (int i = 0; i < n; ++i, d *= 10.0) Hv[i] = d * v[i];
    return 0;
}
int no_precond(int n, double* z, double* r, PCG_Hv_function, void*) {
    for (int i = 0; i < n; ++i) z[i] = r[i];
    return 0;
}

// The angle measure passes while the residual is still large; a residual
// bound keeps the iteration going until the true residual meets it.
TEST(DefaultMethod, PcgResidualBoundHoldsOnTheTrueResidual) {
    const int n = 8;
    const std::vector<double> b(n, 1.0);
    auto residual = [&](const std::vector<double>& x) {
        double sum = 0.0, d = 1.0;
        for (int i = 0; i < n; ++i, d *= 10.0) sum += (b[i] - d * x[i]) * (b[i] - d * x[i]);
        return std::sqrt(sum);
    };
    for (double bound : {0.0, 1e-3, 1e-8}) {
        SCOPED_TRACE(bound);
        std::vector<double> x(n, 0.0), r(n), z(n), p(n);
        double err = -1.0;
        const int its = pcg(n, diag_decades, no_precond, x.data(), b.data(), r.data(), z.data(),
                            p.data(), 50, 1e-2, &err, nullptr, nullptr, nullptr, bound);
        ASSERT_GE(its, 1);
        ASSERT_LT(its, 50);
        EXPECT_LT(err, 1e-2);
        if (bound == 0.0)
            EXPECT_GT(residual(x), 1e-2);  // the measure alone stops early
        else
            EXPECT_LE(residual(x), bound * 1.001);
    }
}

// c'x with gradient c and zero Hessian for the first calls, then NaN.
int nan_calls = 0;
void linear_then_nan(int n, double* x, double& f, double* grad, double* hess, void* data) {
    const DenseProblem& d = *static_cast<const DenseProblem*>(data);
    const bool poisoned = ++nan_calls > 4;
    f = 0.0;
    for (int j = 0; j < n; ++j) {
        f += d.c[j] * x[j];
        grad[j] = poisoned ? std::nan("") : d.c[j];
        hess[j] = 0.0;
    }
    if (poisoned) f = std::nan("");
}

TEST(DefaultMethod, HopelessSolvesEndAtOnceWithTheirOwnStatus) {
    struct Case {
        const char* name;
        DenseProblem d;
        int status;
    };
    // linked rows that no point in the box meets
    DenseProblem negative_link = linked_lp(false);
    negative_link.rhs[2] = -1.0;
    DenseProblem tight_box = linked_lp(true);
    for (double& u : tight_box.u) u = 0.1;
    // NaN data is refused before the solve; a NaN that appears during it
    // comes from a nonlinear objective that turns NaN after a few calls.
    DenseProblem nan_cost = linked_lp(false);
    nan_cost.type = Quorvex::NONLINEAR;
    const Case cases[] = {{"negative link side", negative_link, Quorvex::STATUS_DIVERGED},
                          {"box too tight", tight_box, Quorvex::STATUS_DIVERGED},
                          {"NaN cost", nan_cost, Quorvex::STATUS_NOT_FINITE}};
    for (const Case& c : cases) {
        for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            SCOPED_TRACE(std::string(c.name) + (method == Quorvex::FULL_CHOL ? " full" : " pcg"));
            Built bp;
            nan_calls = 0;
            if (c.d.type == Quorvex::NONLINEAR)
                build(c.d, bp, linear_then_nan, const_cast<DenseProblem*>(&c.d));
            else
                build(c.d, bp);
            bp.p.type_comp_dy = method;
            int status = 99;
            testing::internal::CaptureStderr();
            solve_quietly(bp, status);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(status, c.status);
            EXPECT_GE(bp.p.IPit, 1);
            EXPECT_LE(bp.p.IPit, 20);
        }
    }
}

// Two blocks x_b0 + x_b1 = 10 tied by x_00 + x_10 + s = 12 (s in [0, 12]),
// costs -0.001 on x_b0: the multiplier of the link stays below 0.01 and its
// slack starts mid-range, so the link is deactivated early, though it binds
// at the optimum x_00 + x_10 = 12, objective -0.012.
DenseProblem weak_binding_link() {
    DenseProblem d;
    d.k = 2;
    d.m = 1;
    d.n = 2;
    d.Nd = {{1, 1}, {1, 1}};
    d.l = 1;
    d.Ld = {{1, 0}, {1, 0}};
    d.c = {-0.001, 0, -0.001, 0, 0};
    d.u = {10, 10, 10, 10, 12};
    d.rhs = {10, 10, 12};
    return d;
}

// The same blocks with cost (x_b0 - 3)^2 / 2: the link does not bind, its
// slack is 6 at the optimum x_b0 = 3 (objective twice -3^2 / 2), and the
// link stays deactivated.
DenseProblem weak_free_link() {
    DenseProblem d = weak_binding_link();
    d.type = Quorvex::QUADRATIC;
    d.c = {-3, 0, -3, 0, 0};
    d.q = {1, 0, 1, 0, 0};
    return d;
}

// A link deactivated on the way: restored when the end point violates it,
// else left out, and in both cases met by the point handed back, its slack
// included.
TEST(DefaultMethod, DeactivatedLinkHoldsOnTheFinalPoint) {
    struct Case {
        const char* name;
        DenseProblem d;
        double obj, slack, tol;
        bool active_at_end;
    };
    const Case cases[] = {{"binding link restored", weak_binding_link(), -0.012, 0.0, 2e-6, true},
                          {"free link left out", weak_free_link(), -9.0, 6.0, 1e-5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built bp;
        build(c.d, bp);
        // the path of the simple start on the data as given, on which the
        // link is deactivated
        bp.p.scale_data = bp.p.fit_start = false;
        int status = 99;
        const std::string out = solve_quietly(bp, status);
        EXPECT_NE(out.find("Removed Linking Constraints= 1"), std::string::npos);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(bp.p.primal_obj, c.obj, c.tol);
        EXPECT_EQ(bp.p.active_lnk[0], c.active_at_end);
        EXPECT_NEAR(bp.p.x[4], c.slack, 1e-4);
        expect_optimal(c.d, bp.p, c.tol);
    }
}

// k blocks of m x n (diagonal 3 on the first m columns, two random entries
// of either sign per column) and l linking rows; x0 in (2, 8) meets every
// row with the linking slacks mid-range, so the problem is feasible and
// bounded. Costs of both signs (or 0/1 ties), optional quadratic costs and
// narrow slack ranges.
DenseProblem generated(int k, bool sameN, int l, bool qp, bool ties, double slack_range,
                       unsigned seed) {
    DenseProblem d;
    d.type = qp ? Quorvex::QUADRATIC : Quorvex::LINEAR;
    d.k = k;
    d.sameN = sameN;
    d.m = 4;
    d.n = 9;
    d.l = l;
    unsigned state = seed;
    auto uni = [&]() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xffff) / 65536.0;
    };
    for (int b = 0; b < (sameN ? 1 : k); ++b) {
        std::vector<double> Nb(d.m * d.n, 0.0);
        for (int j = 0; j < d.n; ++j) {
            if (j < d.m) Nb[j * d.n + j] = 3.0;
            for (int e = 0; e < 2; ++e) {
                const int i = static_cast<int>(uni() * d.m) % d.m;
                if (Nb[i * d.n + j] == 0.0) Nb[i * d.n + j] = (uni() < 0.5 ? -1 : 1) * (0.5 + uni());
            }
        }
        d.Nd.push_back(Nb);
    }
    for (int b = 0; b < k; ++b) {
        std::vector<double> Lb(l * d.n, 0.0);
        for (int j = 0; j < d.n; ++j)
            if (uni() < 0.5) Lb[(static_cast<int>(uni() * l) % l) * d.n + j] = 0.5 + uni();
        d.Ld.push_back(Lb);
    }
    const int nb = k * d.n, nv = nb + l;
    std::vector<double> x0(nv);
    for (int j = 0; j < nv; ++j) {
        const bool slack = j >= nb;
        d.u.push_back(slack ? slack_range : 10.0);
        x0[j] = slack ? 0.5 * slack_range : 2.0 + 6.0 * uni();
        d.c.push_back(slack ? 0.0 : ties ? (uni() < 0.5 ? 0.0 : 1.0) : 2.0 * uni() - 1.0);
        d.q.push_back(slack || !qp ? 0.0 : 0.1 + uni());
    }
    const std::vector<double> A = dense_A(d);
    for (int i = 0; i < k * d.m + l; ++i) {
        double sum = 0.0;
        for (int j = 0; j < nv; ++j) sum += A[i * nv + j] * x0[j];
        d.rhs.push_back(sum);
    }
    return d;
}

// The default method reaches the optimum of full Cholesky on generated
// block-angular problems, with a feasible point: status 0, the solver's
// and a dense check of the optimality conditions, and at most 1.5 times
// full Cholesky's iterations plus 5.
TEST(DefaultMethod, GeneratedProblemsReachFullCholeskysOptimum) {
    struct Case {
        const char* name;
        DenseProblem d;
    };
    const Case cases[] = {
        {"lp mixed signs", generated(12, false, 5, false, false, 10.0, 3)},
        {"lp shared, tied costs", generated(10, true, 4, false, true, 10.0, 5)},
        {"lp narrow links", generated(8, false, 6, false, false, 0.01, 7)},
        {"qp", generated(12, false, 5, true, false, 10.0, 9)},
        {"qp shared, narrow links", generated(10, true, 6, true, false, 0.01, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double objective[2] = {0.0, 0.0};
        int iterations[2] = {0, 0};
        const Quorvex::TYPE_COMP_DY methods[] = {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG};
        for (int mi = 0; mi < 2; ++mi) {
            SCOPED_TRACE(mi == 0 ? "full" : "default");
            Built bp;
            build(c.d, bp);
            bp.p.type_comp_dy = methods[mi];
            int status = 99;
            testing::internal::CaptureStderr();
            solve_quietly(bp, status);
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(status, 0);
            EXPECT_LE(bp.p.p_infeas, 1e-6);
            EXPECT_LE(bp.p.d_infeas, 1e-6);
            expect_optimal(c.d, bp.p, 1e-5);
            objective[mi] = bp.p.primal_obj;
            iterations[mi] = bp.p.IPit;
        }
        EXPECT_NEAR(objective[1], objective[0], 1e-6 * (1.0 + std::fabs(objective[0])));
        EXPECT_LE(iterations[1], 1.5 * iterations[0] + 5);
    }
}

}  // namespace
