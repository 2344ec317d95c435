// Errors raised inside the parallel block loops reach the caller of
// minimize as ExceptionQuorvex (not std::terminate) on one thread and on
// several, the work storage is released, and a new solve then succeeds.
#include <gtest/gtest.h>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"

#include "dense_problem.h"

namespace {

using namespace testprob;

TEST(ParallelErrors, FactorizationErrorInBlockLoopReachesCaller) {
    // Unshared block matrices make their symbolic step inside the parallel
    // factorization loop, where the unavailable back end raises code 3; a
    // shared one makes it before the loop. The full-Cholesky method fails on
    // its serial factorization after the same kind of setup.
    struct Case {
        bool sameN;
        Quorvex::TYPE_COMP_DY method;
    };
    const Case cases[] = {{false, Quorvex::CHOL_PWRS_PCG},
                          {true, Quorvex::CHOL_PWRS_PCG},
                          {false, Quorvex::FULL_CHOL}};
    for (const Case& c : cases) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "sameN " << c.sameN << " method " << c.method
                                            << " threads " << threads);
            Built bp;
            build(random_lp(9, c.sameN, 5), bp);
            bp.p.type_comp_dy = c.method;
            bp.p.chol_solver = CHOLMOD;
            bp.p.threads = threads;
            int code = -1;
            testing::internal::CaptureStdout();
            try {
                bp.p.minimize();
            } catch (const ExceptionQuorvex& e) {
                code = e.code;
            }
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(code, ERR_CHOLMOD_NOT_IMPLEMENTED);
            // work storage released by the failed solve itself
            EXPECT_EQ(bp.p.Theta, nullptr);
            EXPECT_EQ(bp.p.A, nullptr);
            EXPECT_EQ(bp.p.D, nullptr);
            EXPECT_EQ(bp.p.col_work1, nullptr);
        }
    }

    // afterwards a valid solve on a new object reaches its hand-known optimum
    DenseProblem d = linked_lp(false);
    Built ok;
    build(d, ok);
    ok.p.threads = 4;
    testing::internal::CaptureStdout();
    const int status = ok.p.minimize();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(ok.p.primal_obj, 2.5, 2.5e-6);
}

}  // namespace
