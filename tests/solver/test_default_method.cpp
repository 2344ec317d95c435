// The default method (block Cholesky with a conjugate gradient on the
// linking rows) against full Cholesky and dense optimality conditions, and
// the end of solves that cannot succeed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Quorvex.h"

#include "dense_problem.h"

namespace {

using namespace testprob;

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

}  // namespace
