// Solves with variables whose box has width zero (upper bound 0): they stay
// at 0, the others reach the hand-known optimum, and the optimality
// conditions hold on the dense problem.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dense_problem.h"

namespace {

using testprob::Built;
using testprob::DenseProblem;

// min x0 + 2 x1 - 5 x2  s.t.  x0 + x1 + x2 = 1,  x2 in [0, 0]: x = (1, 0, 0).
DenseProblem fixed_lp() {
    DenseProblem d;
    d.m = 1;
    d.n = 3;
    d.Nd = {{1, 1, 1}};
    d.c = {1, 2, -5};
    d.u = {10, 10, 0};
    d.rhs = {1};
    return d;
}

// min (x0^2 + x1^2) / 2 - 5 x2  s.t.  x0 + x1 + x2 = 1,  x2 in [0, 0]:
// x = (0.5, 0.5, 0), objective 0.25.
DenseProblem fixed_qp() {
    DenseProblem d = fixed_lp();
    d.type = Quorvex::QUADRATIC;
    d.c = {0, 0, -5};
    d.q = {1, 1, 0};
    return d;
}

// Two blocks (a_b, 1 - a_b) costing (1, 2), tied by a_0 + a_1 + s = 1.5
// with the slack s fixed at 0 although it would pay -10: the row is an
// equality, objective 4 - 1.5 = 2.5.
DenseProblem equality_link() {
    DenseProblem d = testprob::linked_lp(false);
    d.c[4] = -10;
    d.u[4] = 0;
    return d;
}

// Three blocks x0 + x1 + x2 = 1 with x2 fixed and a cost on x2 of mixed
// sign and large scale, tied by sum_b (x_{b,0} + x_{b,2}) + s = 2, s fixed:
// x_{b,0} carry 2 of the 3 units at cost 1, x_{b,1} the last at cost 3.
DenseProblem badly_scaled() {
    DenseProblem d;
    d.k = 3;
    d.sameN = true;
    d.m = 1;
    d.n = 3;
    d.Nd = {{1, 1, 1}};
    d.l = 1;
    d.Ld = std::vector<std::vector<double>>(3, std::vector<double>{1, 0, 1});
    d.c = {1, 3, -1e6, 1, 3, 1e6, 1, 3, -1e3, 0};
    d.u = {10, 10, 0, 10, 10, 0, 10, 10, 0, 0};
    d.rhs = {1, 1, 1, 2};
    return d;
}

// A random block LP with every third variable and both linking slacks
// fixed at 0, its right-hand side A x^ for x^ = 1 on the others (so the
// point is feasible) and negative costs on the fixed variables.
DenseProblem random_fixed(int k, unsigned seed) {
    DenseProblem d = testprob::random_lp(k, false, seed);
    const int nv = static_cast<int>(d.u.size());
    std::vector<double> xhat(nv, 1.0);
    for (int j = 0; j < nv; ++j) {
        if (j % 3 == 2 || j >= k * d.n) {
            d.u[j] = 0.0;
            d.c[j] = -1e3 * (1 + j % 5);
            xhat[j] = 0.0;
        }
    }
    const std::vector<double> A = testprob::dense_A(d);
    for (size_t i = 0; i < d.rhs.size(); ++i) {
        double sum = 0.0;
        for (int j = 0; j < nv; ++j) sum += A[i * nv + j] * xhat[j];
        d.rhs[i] = sum;
    }
    return d;
}

struct Case {
    std::string name;
    DenseProblem d;
    double fopt;
};

TEST(ZeroWidthBoxes, HandOptimaByBothMethods) {
    const std::vector<Case> cases = {
        {"lp", fixed_lp(), 1.0},
        {"qp", fixed_qp(), 0.25},
        {"equality linking row", equality_link(), 2.5},
        {"badly scaled", badly_scaled(), 2.0 + 3.0},
        // no hand optimum: the dense optimality conditions decide
        {"random 12 blocks", random_fixed(12, 7u), std::nan("")},
        {"random 30 blocks", random_fixed(30, 11u), std::nan("")},
    };
    for (const Case& c : cases) {
        for (auto method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            SCOPED_TRACE(c.name + (method == Quorvex::FULL_CHOL ? ", full Cholesky" : ", block"));
            Built bp;
            testprob::build(c.d, bp);
            bp.p.type_comp_dy = method;
            int status = -2;
            testprob::solve_quietly(bp, status);
            EXPECT_EQ(status, 0);
            if (!std::isnan(c.fopt)) {
                EXPECT_NEAR(bp.p.primal_obj, c.fopt, 1e-6 * (1 + std::fabs(c.fopt)));
            }
            for (int j = 0; j < bp.p.numVars; ++j) {
                if (c.d.u[j] == 0.0) {
                    EXPECT_EQ(bp.p.x[j], 0.0) << "x" << j;
                }
            }
            testprob::expect_optimal(c.d, bp.p, 1e-6);
        }
    }
}

}  // namespace
