// The dense Schur complement of a few linking rows, formed block by block:
// its directions against a dense solve of the normal equations and against
// the full-Cholesky directions, and the same bits for 1 and 4 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Quorvex.h"
#include "dense_problem.h"

namespace {

using namespace testprob;

// k blocks of 3 x 6 and 12 linking rows; each column enters one random
// linking row with probability 0.4, so most blocks touch only some rows.
// x = 1 is interior (u = 4).
DenseProblem few_links_lp(int k, bool sameN, unsigned seed) {
    DenseProblem d;
    d.k = k;
    d.sameN = sameN;
    d.m = 3;
    d.n = 6;
    d.l = 12;
    Lcg next{seed};
    for (int b = 0; b < (sameN ? 1 : k); ++b) {
        std::vector<double> Nb(d.m * d.n, 0.0);
        for (int i = 0; i < d.m; ++i) {
            Nb[i * d.n + i] = 2.0;
            for (int j = d.m; j < d.n; ++j) Nb[i * d.n + j] = next() < 0.5 ? next() - 0.3 : 0.0;
        }
        d.Nd.push_back(Nb);
    }
    for (int b = 0; b < k; ++b) {
        std::vector<double> Lb(d.l * d.n, 0.0);
        for (int j = 0; j < d.n; ++j)
            if (next() < 0.4) Lb[static_cast<int>(next() * d.l) * d.n + j] = 0.5 + next();
        d.Ld.push_back(Lb);
    }
    const int nv = k * d.n + d.l;
    for (int j = 0; j < nv; ++j) d.c.push_back(j < k * d.n ? next() - 0.2 : 0.01);
    d.u.assign(nv, 4.0);
    const std::vector<double> A = dense_A(d);
    for (int i = 0; i < k * d.m + d.l; ++i) {
        double sum = 0.0;
        for (int j = 0; j < nv; ++j) sum += A[i * nv + j];
        d.rhs.push_back(sum);
    }
    return d;
}

struct Direction {
    std::vector<double> dx, dy, Theta, rhsdy;
};

// The first direction of the given kind; schur: solved by the dense Schur
// complement (entered as after a move away from the conjugate gradient),
// else by full Cholesky.
Direction first_direction(const DenseProblem& d, bool schur, bool newton, int threads) {
    Built bp;
    build(d, bp);
    Quorvex& p = bp.p;
    p.type_comp_dy = schur ? Quorvex::CHOL_PWRS_PCG : Quorvex::FULL_CHOL;
    p.type_direction = newton ? Quorvex::NEWTON : Quorvex::SECOND_ORDER;
    p.threads = threads;
    prepare_first_iteration(p);
    p.current_comp_dy = Quorvex::FULL_CHOL;
    p.current_direction = p.type_direction;
    testing::internal::CaptureStdout();
    p.min_compute_direction();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // the dense path keeps S in the full-matrix work block
    EXPECT_EQ(p.A->type == DENSE_DIAG_DIAG, schur);
    Direction out;
    out.dx.assign(p.dx, p.dx + p.numVars);
    out.dy.assign(p.dy, p.dy + p.numCons);
    out.Theta.assign(p.Theta, p.Theta + p.numVars);
    out.rhsdy.assign(p.rhsdy, p.rhsdy + p.numCons);
    return out;
}

TEST(DenseSchur, FewLinksDirectionEqualsFullCholeskyAndDenseSolve) {
    for (bool sameN : {false, true}) {
        for (bool newton : {true, false}) {
            SCOPED_TRACE(testing::Message() << "sameN " << sameN << " newton " << newton);
            const DenseProblem d = few_links_lp(25, sameN, 7 + sameN);
            const Direction got = first_direction(d, true, newton, 1);
            const Direction full = first_direction(d, false, newton, 1);
            double scale = 0.0;
            for (double v : full.dy) scale = std::max(scale, std::fabs(v));
            for (size_t i = 0; i < got.dy.size(); ++i)
                EXPECT_NEAR(got.dy[i], full.dy[i], 1e-8 * scale) << "dy " << i;
            double xscale = 0.0;
            for (double v : full.dx) xscale = std::max(xscale, std::fabs(v));
            for (size_t j = 0; j < got.dx.size(); ++j)
                EXPECT_NEAR(got.dx[j], full.dx[j], 1e-8 * xscale) << "dx " << j;

            // the last solve against A Theta A' formed densely here
            const std::vector<double> A = dense_A(d);
            const int m = static_cast<int>(got.dy.size()), n = static_cast<int>(got.dx.size());
            std::vector<double> M(static_cast<size_t>(m) * m, 0.0);
            for (int i = 0; i < m; ++i)
                for (int r = 0; r < m; ++r) {
                    double sum = 0.0;
                    for (int j = 0; j < n; ++j) sum += A[i * n + j] * got.Theta[j] * A[r * n + j];
                    M[i * m + r] = sum;
                }
            const std::vector<double> ref = dense_solve(M, got.rhsdy);
            for (int i = 0; i < m; ++i) EXPECT_NEAR(got.dy[i], ref[i], 1e-8 * scale) << i;

            const Direction four = first_direction(d, true, newton, 4);
            EXPECT_EQ(four.dy, got.dy);
            EXPECT_EQ(four.dx, got.dx);
        }
    }
}

}  // namespace
