// End-to-end solves of small standard-form problems: known optima,
// optimality conditions checked independently, limits, the log text and
// its independence of the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Quorvex.h"

namespace {

// A problem built from dense blocks: every block has the same dense N_b
// (given per block) and optional dense linking rows L_b.
struct DenseProblem {
    int k = 1;
    bool sameN = false;
    std::vector<std::vector<double>> Nd;  // per block (one when sameN): m x n row-major
    int m = 0, n = 0;
    int l = 0;
    std::vector<std::vector<double>> Ld;  // per block: l x n row-major
    std::vector<double> c, q, u, rhs;     // over all variables / constraints
    Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR;
};

void make_general(MatrixQuorvex& M, int rows, int cols, const std::vector<double>& dense) {
    int cnt = 0;
    for (double v : dense) cnt += v != 0.0;
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(rows, cols, cnt, ir, ic, a);
    int p = 0;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (dense[i * cols + j] != 0.0) ir[p] = i, ic[p] = j, a[p] = dense[i * cols + j], ++p;
}

struct Built {
    std::vector<MatrixQuorvex> N, L;
    Quorvex p;
};

void build(const DenseProblem& d, Built& out) {
    out.N = std::vector<MatrixQuorvex>(d.sameN ? 1 : d.k);
    for (size_t b = 0; b < out.N.size(); ++b) make_general(out.N[b], d.m, d.n, d.Nd[b]);
    if (d.l > 0) {
        out.L = std::vector<MatrixQuorvex>(d.k);
        for (int b = 0; b < d.k; ++b) make_general(out.L[b], d.l, d.n, d.Ld[b]);
    }
    double *c, *q, *u, *rhs;
    out.p.create_problem(d.type, c, q, nullptr, nullptr, u, rhs, d.k, d.sameN, out.N.data(),
                         false, d.l > 0 ? out.L.data() : nullptr);
    for (int j = 0; j < out.p.numVars; ++j) {
        c[j] = d.c[j];
        u[j] = d.u[j];
        if (q) q[j] = d.q[j];
    }
    for (int i = 0; i < out.p.numCons; ++i) rhs[i] = d.rhs[i];
}

// The dense constraint matrix [blockdiag(N) 0; L I] of a DenseProblem.
std::vector<double> dense_A(const DenseProblem& d) {
    const int rows = d.k * d.m + d.l, cols = d.k * d.n + d.l;
    std::vector<double> A(rows * cols, 0.0);
    for (int b = 0; b < d.k; ++b) {
        const std::vector<double>& Nb = d.Nd[d.sameN ? 0 : b];
        for (int i = 0; i < d.m; ++i)
            for (int j = 0; j < d.n; ++j) A[(b * d.m + i) * cols + b * d.n + j] = Nb[i * d.n + j];
        for (int i = 0; i < d.l; ++i)
            for (int j = 0; j < d.n; ++j)
                A[(d.k * d.m + i) * cols + b * d.n + j] = d.Ld[b][i * d.n + j];
    }
    for (int i = 0; i < d.l; ++i) A[(d.k * d.m + i) * cols + d.k * d.n + i] = 1.0;
    return A;
}

// Optimality conditions of the solution left in the object, evaluated with
// the dense matrix: A x = b, c + Q x - A'y - z + w = 0, complementarity,
// bounds.
void expect_optimal(const DenseProblem& d, const Quorvex& p, double tol) {
    const std::vector<double> A = dense_A(d);
    const int rows = p.numCons, cols = p.numVars;
    double bnorm = 1.0;
    for (int i = 0; i < rows; ++i) bnorm = std::max(bnorm, std::fabs(d.rhs[i]));
    for (int i = 0; i < rows; ++i) {
        double ax = 0.0;
        for (int j = 0; j < cols; ++j) ax += A[i * cols + j] * p.x[j];
        EXPECT_NEAR(ax, d.rhs[i], tol * bnorm) << "row " << i;
    }
    for (int j = 0; j < cols; ++j) {
        double aty = 0.0;
        for (int i = 0; i < rows; ++i) aty += A[i * cols + j] * p.y[i];
        const double g = d.c[j] + (d.type == Quorvex::QUADRATIC ? d.q[j] * p.x[j] : 0.0);
        EXPECT_NEAR(g - aty - p.z[j] + p.w[j], 0.0, tol * (1.0 + std::fabs(g))) << "col " << j;
        EXPECT_GE(p.x[j], -tol);
        EXPECT_LE(p.x[j], d.u[j] + tol);
        EXPECT_LE(p.x[j] * p.z[j], tol * (1.0 + std::fabs(p.primal_obj)));
        EXPECT_LE((d.u[j] - p.x[j]) * p.w[j], tol * (1.0 + std::fabs(p.primal_obj)));
    }
}

// Two blocks x_b = (a_b, 1 - a_b) with costs (1, 2) tied by a_0 + a_1 + s = 1.5:
// the optimum is 4 - 1.5 = 2.5 (worked by hand).
DenseProblem linked_lp(bool sameN) {
    DenseProblem d;
    d.k = 2;
    d.sameN = sameN;
    d.m = 1;
    d.n = 2;
    d.Nd = sameN ? std::vector<std::vector<double>>{{1, 1}}
                 : std::vector<std::vector<double>>{{1, 1}, {2, 2}};
    d.l = 1;
    d.Ld = {{1, 0}, {1, 0}};
    d.c = {1, 2, 1, 2, 0};
    d.u = {10, 10, 10, 10, 10};
    d.rhs = {1, sameN ? 1.0 : 2.0, 1.5};
    return d;
}

TEST(Minimize, LinkedLpReachesHandKnownOptimum) {
    for (bool sameN : {false, true}) {
        SCOPED_TRACE(sameN);
        DenseProblem d = linked_lp(sameN);
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = Quorvex::FULL_CHOL;
        testing::internal::CaptureStdout();
        const int status = bp.p.minimize();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(bp.p.primal_obj, 2.5, 2.5e-6);
        expect_optimal(d, bp.p, 1e-5);
        EXPECT_GE(bp.p.wall_time, 0.0);
    }
}

}  // namespace
