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
    DenseProblem nan_cost = linked_lp(false);
    nan_cost.c[1] = std::nan("");
    const Case cases[] = {{"negative link side", negative_link, Quorvex::STATUS_DIVERGED},
                          {"box too tight", tight_box, Quorvex::STATUS_DIVERGED},
                          {"NaN cost", nan_cost, Quorvex::STATUS_NOT_FINITE}};
    for (const Case& c : cases) {
        for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            SCOPED_TRACE(std::string(c.name) + (method == Quorvex::FULL_CHOL ? " full" : " pcg"));
            Built bp;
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

TEST(DefaultMethod, DeactivatedLinkViolatedAtTheEndIsRestored) {
    const DenseProblem d = weak_binding_link();
    Built bp;
    build(d, bp);
    int status = 99;
    const std::string out = solve_quietly(bp, status);
    EXPECT_NE(out.find("Removed Linking Constraints= 1"), std::string::npos);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(bp.p.primal_obj, -0.012, 2e-6);
    EXPECT_TRUE(bp.p.active_lnk[0]);
    expect_optimal(d, bp.p, 1e-6);
}

}  // namespace
