// Small fixtures of faults found by scoring random general-form problems
// against peer solvers; each fixture shows its fault on the smallest case.
#include <gtest/gtest.h>

#include <cmath>

#include "Quorvex.h"
#include "StdForm.h"

namespace {

const double INF = 1e128;

// min x0 + q1 x1^2 / 2  s.t.  x0 = 0.5,  x0 in [0, 1],  x1 free and in no
// row. x1 is decoupled: one step takes it to exactly 0, where z1 / x1 would
// read 0 / 0 in its scaling and rxz1 / x1 in the Newton direction of the
// default method. Optimum x = (0.5, 0) with cost 0.5.
TEST(FoundFaults, FreeVariableWithCurvatureReachingZero) {
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG})
    for (double q1 : {1.0, 4.0}) {
        SCOPED_TRACE(q1);
        SCOPED_TRACE(method);
        MatrixQuorvex N[1];
        int *ir, *ic;
        double* a;
        N[0].create_general_matrix_format_ija(1, 2, 1, ir, ic, a);
        ir[0] = 0, ic[0] = 0, a[0] = 1.0;
        Quorvex p;
        double *c, *q, *l, *u, *lhs, *rhs;
        p.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, l, u, lhs, rhs, 1, false, N,
                         false, nullptr);
        c[0] = 1.0, c[1] = 0.0, q[0] = 0.0, q[1] = q1;
        l[0] = 0.0, u[0] = 1.0, l[1] = -INF, u[1] = INF;
        lhs[0] = rhs[0] = 0.5;
        p.type_comp_dy = method;
        testing::internal::CaptureStdout();
        const int status = p.minimize();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        ASSERT_NE(p.stdForm, nullptr);
        EXPECT_NEAR(p.stdForm->xOrig[0], 0.5, 1e-7);
        EXPECT_NEAR(p.stdForm->xOrig[1], 0.0, 1e-7);
        EXPECT_NEAR(p.primal_obj + p.stdForm->objConstant, 0.5, 1e-7);
    }
}

}  // namespace
