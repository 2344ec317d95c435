// Small block-angular test problems given by dense blocks, built into
// Quorvex objects, with dense references (the constraint matrix, an
// optimality check, a dense linear solve).
#ifndef QUORVEX_TESTS_SOLVER_DENSE_PROBLEM_H
#define QUORVEX_TESTS_SOLVER_DENSE_PROBLEM_H

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Quorvex.h"

namespace testprob {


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

inline void make_general(MatrixQuorvex& M, int rows, int cols, const std::vector<double>& dense) {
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

// A NONLINEAR problem takes its objective callback f and data.
inline void build(const DenseProblem& d, Built& out, fobj_function f = nullptr,
                  void* data = nullptr) {
    out.N = std::vector<MatrixQuorvex>(d.sameN ? 1 : d.k);
    for (size_t b = 0; b < out.N.size(); ++b) make_general(out.N[b], d.m, d.n, d.Nd[b]);
    if (d.l > 0) {
        out.L = std::vector<MatrixQuorvex>(d.k);
        for (int b = 0; b < d.k; ++b) make_general(out.L[b], d.l, d.n, d.Ld[b]);
    }
    double *c, *q, *u, *rhs;
    out.p.create_problem(d.type, c, q, f, data, u, rhs, d.k, d.sameN, out.N.data(),
                         false, d.l > 0 ? out.L.data() : nullptr);
    for (int j = 0; j < out.p.numVars; ++j) {
        if (c) c[j] = d.c[j];
        u[j] = d.u[j];
        if (q && !d.q.empty()) q[j] = d.q[j];
    }
    for (int i = 0; i < out.p.numCons; ++i) rhs[i] = d.rhs[i];
}

// A general-form problem given by dense blocks (row-major; every block m x
// n, its linking rows links x n), with its optimum where known.
struct GeneralProblem {
    std::string name;
    Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR;
    int k = 1;
    bool sameN = false, sameL = false;
    int m = 0, n = 0, links = 0;
    std::vector<std::vector<double>> N;  // k, or 1 with sameN
    std::vector<std::vector<double>> L;  // k, or 1 with sameL
    std::vector<double> c, q, l, u, lhs, rhs;
    std::vector<double> xopt;  // optimum of the block variables, where known
    double fopt = 0.0;
};

struct BuiltGeneral {
    std::unique_ptr<MatrixQuorvex[]> N, L;
    Quorvex p;
};

inline void build_general(const GeneralProblem& g, BuiltGeneral& s) {
    s.N.reset(new MatrixQuorvex[g.N.size()]);
    for (size_t b = 0; b < g.N.size(); ++b) make_general(s.N[b], g.m, g.n, g.N[b]);
    if (g.links > 0) {
        s.L.reset(new MatrixQuorvex[g.L.size()]);
        for (size_t b = 0; b < g.L.size(); ++b) make_general(s.L[b], g.links, g.n, g.L[b]);
    }
    double *c, *q, *l, *u, *lhs, *rhs;
    s.p.create_problem(g.type, c, q, nullptr, nullptr, l, u, lhs, rhs, g.k, g.sameN, s.N.get(),
                       g.sameL, s.L.get());
    for (int j = 0; j < s.p.numVars; ++j) {
        c[j] = g.c[j];
        if (q) q[j] = g.q[j];
        l[j] = g.l[j];
        u[j] = g.u[j];
    }
    for (int i = 0; i < s.p.numCons; ++i) lhs[i] = g.lhs[i], rhs[i] = g.rhs[i];
}

// The dense constraint matrix [blockdiag(N) 0; L I] of a DenseProblem.
inline std::vector<double> dense_A(const DenseProblem& d) {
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
inline void expect_optimal(const DenseProblem& d, const Quorvex& p, double tol) {
    const std::vector<double> A = dense_A(d);
    const int rows = p.numCons, cols = p.numVars;
    double bnorm = 1.0;
    for (int i = 0; i < rows; ++i) bnorm = std::max(bnorm, std::fabs(d.rhs[i]));
    // Every row holds on the point handed back, deactivated linking rows
    // included (their slacks carry the rows' values).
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
inline DenseProblem linked_lp(bool sameN) {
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

// k copies of min sum_j x_j^2 / 2 * qscale s.t. x_0 + x_1 = 1, optionally tied by
// x_{b,0} summed over the blocks + s = k * 0.5 (non-binding at the optimum
// x_b = (0.5, 0.5)); optimum k * 0.25 * qscale.
inline DenseProblem separable_qp(int k, bool link, bool sameN, double qscale) {
    DenseProblem d;
    d.type = Quorvex::QUADRATIC;
    d.k = k;
    d.sameN = sameN;
    d.m = 1;
    d.n = 2;
    d.Nd = std::vector<std::vector<double>>(sameN ? 1 : k, std::vector<double>{1, 1});
    d.l = link ? 1 : 0;
    d.Ld = std::vector<std::vector<double>>(k, std::vector<double>{1, 0});
    const int nv = k * 2 + d.l;
    d.c.assign(nv, 0.0);
    d.q.assign(nv, qscale);
    d.u.assign(nv, 10.0);
    d.rhs.assign(k, 1.0);
    if (link) {
        d.q[nv - 1] = 0.0;
        d.rhs.push_back(0.5 * k + 1.0);  // slack 1 at the optimum
    }
    return d;
}

// Numbers in [0, 1) from a linear congruential generator: the same
// sequence on every platform.
struct Lcg {
    unsigned state;
    double operator()() {
        state = state * 1103515245u + 12345u;
        return ((state >> 16) & 0x7fff) / 32768.0;
    }
};

// A random feasible LP with k blocks of 3 x 5 and 2 linking rows; the
// point x = 1 is interior, costs are positive (the linking slacks cost
// slack_cost, so a positive value keeps every linking row active).
inline DenseProblem random_lp(int k, bool sameN, unsigned seed, double slack_cost = 0.0) {
    DenseProblem d;
    d.k = k;
    d.sameN = sameN;
    d.m = 3;
    d.n = 5;
    d.l = 2;
    Lcg next{seed};
    for (int b = 0; b < (sameN ? 1 : k); ++b) {
        std::vector<double> Nb(15, 0.0);
        for (int i = 0; i < 3; ++i) {
            Nb[i * 5 + i] = 2.0;
            for (int j = 3; j < 5; ++j) Nb[i * 5 + j] = next() < 0.6 ? 0.5 + next() : 0.0;
        }
        d.Nd.push_back(Nb);
    }
    for (int b = 0; b < k; ++b) {
        std::vector<double> Lb(10, 0.0);
        for (int j = 0; j < 5; ++j) Lb[(j % 2) * 5 + j] = next() < 0.5 ? 1.0 : 0.0;
        d.Ld.push_back(Lb);
    }
    const int nv = k * 5 + 2;
    for (int j = 0; j < nv; ++j) d.c.push_back(j < k * 5 ? 0.1 + next() : slack_cost);
    d.u.assign(nv, 4.0);
    const std::vector<double> A = dense_A(d);
    for (int i = 0; i < k * 3 + 2; ++i) {
        double sum = 0.0;
        for (int j = 0; j < nv; ++j) sum += A[i * nv + j];
        d.rhs.push_back(sum);
    }
    return d;
}

inline std::string solve_quietly(Built& bp, int& status) {
    testing::internal::CaptureStdout();
    status = bp.p.minimize();
    return testing::internal::GetCapturedStdout();
}

// Runs the setup of a solve and the scaling of its first iteration.
inline void prepare_first_iteration(Quorvex& p) {
    p.min_manage_threads();
    p.min_initializations();
    p.min_preprocess();
    p.min_normb_normc();
    p.min_starting_point();
    p.min_compute_s();
    p.min_KKT_residuals();
    p.mu0 = p.mu;
    p.min_objective_functions_linquad();
    p.min_compute_Theta();
}

// Dense Gaussian elimination with partial pivoting: solves M v = rhs.
inline std::vector<double> dense_solve(std::vector<double> M, std::vector<double> rhs) {
    const int n = static_cast<int>(rhs.size());
    for (int col = 0; col < n; ++col) {
        int piv = col;
        for (int i = col + 1; i < n; ++i)
            if (std::fabs(M[i * n + col]) > std::fabs(M[piv * n + col])) piv = i;
        for (int j = 0; j < n; ++j) std::swap(M[col * n + j], M[piv * n + j]);
        std::swap(rhs[col], rhs[piv]);
        for (int i = col + 1; i < n; ++i) {
            const double f = M[i * n + col] / M[col * n + col];
            for (int j = col; j < n; ++j) M[i * n + j] -= f * M[col * n + j];
            rhs[i] -= f * rhs[col];
        }
    }
    std::vector<double> v(n);
    for (int i = n - 1; i >= 0; --i) {
        double sum = rhs[i];
        for (int j = i + 1; j < n; ++j) sum -= M[i * n + j] * v[j];
        v[i] = sum / M[i * n + i];
    }
    return v;
}

// Deactivates linking row i as the deactivation step does.
inline void deactivate(Quorvex& p, int i) {
    p.active_lnk[i] = false;
    int kept = 0;
    for (int t = 0; t < p.num_active_lnk; ++t)
        if (p.active_lnk_list[t] != i) p.active_lnk_list[kept++] = p.active_lnk_list[t];
    p.num_active_lnk = kept;
    p.inactive_lnk_list[p.num_inactive_lnk++] = i;
    const int j = p.numBlockVars + i;
    if (p.u[j] < p.inf) ++p.num_inactive_lnk_ub;
    p.x[j] = p.z[j] = p.w[j] = p.s[j] = 0.0;
    p.y[p.numBlockCons + i] = 0.0;
}

}  // namespace testprob

#endif
