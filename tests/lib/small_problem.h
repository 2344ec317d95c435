// Test helper of the solver-side tests: a small two-block problem in
// standard form, held with its own matrices, and the setup minimize does
// before the starting point.
//   N_0 = [1 2 0; 0 1 1]   N_1 = [1 1]
//   L_0 = [1 0 1; 0 1 0]   L_1 = [0 2; 1 0]
// 5 block columns + 2 slacks, 3 block rows + 2 linking rows.
#ifndef QUORVEX_TESTS_SMALL_PROBLEM_H
#define QUORVEX_TESTS_SMALL_PROBLEM_H

#include "Quorvex.h"
#include "matrix_reference.h"

namespace smallproblem {

constexpr int NV = 7, NC = 5, NB = 5, MB = 3;
constexpr double INF = 1e128;

const double C0[NV] = {1.0, -2.0, 0.5, 3.0, -1.0, 0.0, 2.0};
const double U0[NV] = {4.0, INF, 2.0, 8.0, INF, 5.0, INF};
const double B0[NC] = {3.0, -1.0, 2.0, 4.0, 0.5};

// Costs C0 (linear and quadratic problems), quadratic terms 0.5 j
// (quadratic), upper bounds U0 and sides B0; fobj is the objective of a
// nonlinear problem.
struct SmallProblem {
    MatrixQuorvex N[2];
    MatrixQuorvex L[2];
    Quorvex p;
    double *c = nullptr, *q = nullptr, *u = nullptr, *rhs = nullptr;

    SmallProblem(Quorvex::TYPE_PROBLEM type, fobj_function fobj) {
        matref::make_triplets(N[0], 2, 3, {{0, 0, 1.0}, {0, 1, 2.0}, {1, 1, 1.0}, {1, 2, 1.0}});
        matref::make_triplets(N[1], 1, 2, {{0, 0, 1.0}, {0, 1, 1.0}});
        matref::make_triplets(L[0], 2, 3, {{0, 0, 1.0}, {0, 2, 1.0}, {1, 1, 1.0}});
        matref::make_triplets(L[1], 2, 2, {{0, 1, 2.0}, {1, 0, 1.0}});
        p.create_problem(type, c, q, type == Quorvex::NONLINEAR ? fobj : nullptr, nullptr, u,
                         rhs, 2, false, N, false, L);
        for (int j = 0; j < NV; ++j) {
            if (c) c[j] = C0[j];
            if (q) q[j] = 0.5 * j;
            u[j] = U0[j];
        }
        for (int i = 0; i < NC; ++i) rhs[i] = B0[i];
    }

    // What minimize does before the starting point.
    void setup() {
        p.min_manage_threads();
        p.min_initializations();
        p.min_preprocess();
        p.min_normb_normc();
    }
};

}  // namespace smallproblem

#endif
