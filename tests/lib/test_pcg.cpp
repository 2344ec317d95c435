// Conjugate gradient and Ritz values. The operator and the preconditioner
// are small dense matrices behind the callbacks, with call counters and
// scripted failures; solutions are checked against a dense Cholesky solve
// done here, Ritz values against the known spectrum of diagonal operators.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pcg.h"
#include "ritz_value.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;  // row-major dense matrix

Mat diag(const Vec& d) {
    Mat a(d.size(), Vec(d.size(), 0.0));
    for (size_t i = 0; i < d.size(); i++) a[i][i] = d[i];
    return a;
}

void matvec(const Mat& a, const double* v, double* out) {
    for (size_t i = 0; i < a.size(); i++) {
        double s = 0.0;
        for (size_t j = 0; j < a.size(); j++) s += a[i][j] * v[j];
        out[i] = s;
    }
}

// The callbacks' data: H for every product (H_first, when given, for the
// first product only), M^-1 for the preconditioner (identity when empty),
// 1-based call numbers at which a callback reports failure (0: never).
struct Op {
    Mat H;
    Mat H_first;
    Mat Minv;
    int fail_hv_at = 0;
    int fail_pc_at = 0;
    int hv_calls = 0;
    int pc_calls = 0;
};

int op_Hv(int n, double* v, double* Hv, void* data) {
    Op& op = *static_cast<Op*>(data);
    op.hv_calls++;
    if (op.hv_calls == op.fail_hv_at) return 7;
    matvec(op.hv_calls == 1 && !op.H_first.empty() ? op.H_first : op.H, v, Hv);
    (void)n;
    return 0;
}

int op_precond(int n, double* z, double* r, PCG_Hv_function Hv, void* data) {
    Op& op = *static_cast<Op*>(data);
    EXPECT_EQ(Hv, &op_Hv);  // the product callback is handed through
    op.pc_calls++;
    if (op.pc_calls == op.fail_pc_at) return -1;
    if (op.Minv.empty())
        for (int i = 0; i < n; i++) z[i] = r[i];
    else
        matvec(op.Minv, r, z);
    return 0;
}

// Solves A x = b by a dense Cholesky factorization (A SPD).
Vec dense_solve(const Mat& a, const Vec& b) {
    const size_t n = b.size();
    Mat l(n, Vec(n, 0.0));
    for (size_t j = 0; j < n; j++) {
        double d = a[j][j];
        for (size_t k = 0; k < j; k++) d -= l[j][k] * l[j][k];
        l[j][j] = std::sqrt(d);
        for (size_t i = j + 1; i < n; i++) {
            double s = a[i][j];
            for (size_t k = 0; k < j; k++) s -= l[i][k] * l[j][k];
            l[i][j] = s / l[j][j];
        }
    }
    Vec y(n), x(n);
    for (size_t i = 0; i < n; i++) {
        double s = b[i];
        for (size_t k = 0; k < i; k++) s -= l[i][k] * y[k];
        y[i] = s / l[i][i];
    }
    for (size_t i = n; i-- > 0;) {
        double s = y[i];
        for (size_t k = i + 1; k < n; k++) s -= l[k][i] * x[k];
        x[i] = s / l[i][i];
    }
    return x;
}

// A 6 x 6 SPD matrix with a spread spectrum: B'B + diag(1 .. 6).
Mat spd6() {
    const int n = 6;
    Mat b(n, Vec(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) b[i][j] = std::sin(1.0 + i + 2.3 * j);
    Mat a(n, Vec(n, 0.0));
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++) a[i][j] += b[k][i] * b[k][j];
        a[i][i] += 1.0 + i;
    }
    return a;
}

struct PcgRun {
    int result;
    Vec x;
    double err;
    Vec alpha, beta;
};

PcgRun run_pcg(Op& op, const Vec& b, Vec x0, int maxit, double tol) {
    const int n = static_cast<int>(b.size());
    Vec r(n, 0.0), z(n, 0.0), p(n, 0.0);
    const double untouched = -123.0;
    PcgRun run{0, x0, untouched, Vec(std::max(maxit, 1), untouched),
            Vec(std::max(maxit, 1), untouched)};
    run.result = pcg(n, op_Hv, op_precond, run.x.data(), b.data(), r.data(), z.data(), p.data(),
                     maxit, tol, &run.err, &op, run.alpha.data(), run.beta.data());
    return run;
}

double rel_residual(const Mat& a, const Vec& x, const Vec& b) {
    Vec ax(b.size());
    matvec(a, x.data(), ax.data());
    double rr = 0.0, bb = 0.0;
    for (size_t i = 0; i < b.size(); i++) {
        rr += (b[i] - ax[i]) * (b[i] - ax[i]);
        bb += b[i] * b[i];
    }
    return std::sqrt(rr / bb);
}

}  // namespace

// Edge cases and result codes, each worked by hand.
TEST(Pcg, ResultCodeTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Op op;
        Vec b, x0;
        int maxit;
        double tol;
        int result;
        Vec x;             // expected x
        double err;        // expected *err (-123: untouched)
        int hv_calls, pc_calls;
    };
    Op id2;
    id2.H = diag({1, 1});
    Op indef;  // p = b = e_2 meets p'Hp = -1 at once
    indef.H = diag({1, -1});
    Op hv_fail_first = id2, hv_fail_second = id2, pc_fail = id2;
    hv_fail_first.fail_hv_at = 1;
    hv_fail_second.fail_hv_at = 2;
    pc_fail.fail_pc_at = 1;
    Op d3;
    d3.H = diag({1, 2, 3});
    std::vector<Case> cases = {
        {"n = 0", id2, {}, {}, 10, 1e-8, 0, {}, 0.0, 0, 0},
        {"b = 0 sets x = 0", id2, {0, 0}, {5, nan}, 10, 1e-8, 0, {0, 0}, 0.0, 0, 0},
        {"tol below 1e-12", id2, {1, 1}, {3, 4}, 10, 1e-13, PCG_TOL_TOO_SMALL, {3, 4}, -123.0,
         0, 0},
        {"tol 1e-12 accepted", id2, {1, 1}, {0, 0}, 10, 1e-12, 1, {1, 1}, 0.0, 2, 1},
        {"start already solves", d3, {1, 2, 3}, {1, 1, 1}, 10, 1e-8, 0, {1, 1, 1}, 0.0, 1, 0},
        {"H = M = I, one step", id2, {1, 1}, {0, 0}, 10, 1e-8, 1, {1, 1}, 0.0, 2, 1},
        {"maxit 0 reports the initial residual", id2, {3, 4}, {0, 0}, 0, 1e-8, 0, {0, 0}, 1.0, 1,
         0},
        {"negative maxit returned unchanged", id2, {3, 4}, {0, 0}, -2, 1e-8, -2, {0, 0}, 1.0, 1,
         0},
        {"nonpositive curvature", indef, {0, 1}, {0, 0}, 10, 1e-8, PCG_NOT_POSITIVE, {0, 0}, 1.0,
         2, 1},
        {"product fails (residual)", hv_fail_first, {1, 1}, {0, 0}, 10, 1e-8, PCG_HV_FAILED,
         {0, 0}, -123.0, 1, 0},
        {"product fails (H p)", hv_fail_second, {1, 1}, {0, 0}, 10, 1e-8, PCG_HV_FAILED, {0, 0},
         1.0, 2, 1},
        {"preconditioner fails", pc_fail, {1, 1}, {0, 0}, 10, 1e-8, PCG_PRECOND_FAILED, {0, 0},
         1.0, 1, 1},
    };
    for (Case& c : cases) {
        PcgRun run = run_pcg(c.op, c.b, c.x0, c.maxit, c.tol);
        EXPECT_EQ(run.result, c.result) << c.what;
        ASSERT_EQ(run.x.size(), c.x.size()) << c.what;
        for (size_t i = 0; i < c.x.size(); i++) EXPECT_DOUBLE_EQ(run.x[i], c.x[i]) << c.what;
        EXPECT_NEAR(run.err, c.err, 1e-15) << c.what;
        EXPECT_EQ(c.op.hv_calls, c.hv_calls) << c.what;
        EXPECT_EQ(c.op.pc_calls, c.pc_calls) << c.what;
    }
}

TEST(Pcg, OneStepOnIdentityRecordsCoefficientsAndRitzValue) {
    Op op;
    op.H = diag({1, 1});
    PcgRun run = run_pcg(op, {1, 1}, {0, 0}, 5, 1e-8);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.alpha[0], 1.0);
    EXPECT_EQ(run.beta[0], 0.0);
    EXPECT_EQ(run.alpha[1], -123.0);  // nothing beyond the iterations made
    EXPECT_EQ(ritz_value(1, run.alpha.data(), run.beta.data()), 0);
    EXPECT_DOUBLE_EQ(run.alpha[0], 1.0);
}

// H x = 0 after a step (x1 = 0): the angle to b is undefined, so the measure
// must read "not converged" (1), not NaN, which no tolerance test rejects.
// H = I, M^-1 = [2 1; 1 1], b = e_2, x0 = e_1: p = -e_1, alpha = 1, x1 = 0;
// the next step gives x2 = b.
TEST(Pcg, ZeroProductMeansNotConvergedNeverNaN) {
    Op op;
    op.H = diag({1, 1});
    op.Minv = {{2, 1}, {1, 1}};
    PcgRun one = run_pcg(op, {0, 1}, {1, 0}, 1, 1e-8);
    EXPECT_EQ(one.result, 1);  // = maxit: the limit, not convergence
    EXPECT_EQ(one.x, (Vec{0, 0}));
    EXPECT_EQ(one.err, 1.0);

    Op again = op;
    again.hv_calls = again.pc_calls = 0;
    PcgRun full = run_pcg(again, {0, 1}, {1, 0}, 5, 1e-8);
    EXPECT_EQ(full.result, 2);
    EXPECT_NEAR(full.x[0], 0.0, 1e-15);
    EXPECT_NEAR(full.x[1], 1.0, 1e-15);
    EXPECT_EQ(full.alpha[0], 1.0);
    EXPECT_EQ(full.alpha[1], 1.0);
    EXPECT_EQ(full.beta[0], 0.0);
    EXPECT_EQ(full.beta[1], 1.0);
}

// H x = -b is the opposite direction, not a solution: the signed cosine
// gives err = 2. H = I, M^-1 = [1 2; 2 5], b = e_1, x0 = (-1, 1): one step
// lands on x1 = -b; the second reaches b.
TEST(Pcg, OppositeDirectionIsNotConverged) {
    Op op;
    op.H = diag({1, 1});
    op.Minv = {{1, 2}, {2, 5}};
    PcgRun one = run_pcg(op, {1, 0}, {-1, 1}, 1, 1e-8);
    EXPECT_EQ(one.result, 1);  // = maxit
    EXPECT_NEAR(one.x[0], -1.0, 1e-15);
    EXPECT_NEAR(one.x[1], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(one.err, 2.0);

    Op again = op;
    again.hv_calls = again.pc_calls = 0;
    PcgRun full = run_pcg(again, {1, 0}, {-1, 1}, 5, 1e-8);
    EXPECT_EQ(full.result, 2);
    EXPECT_NEAR(full.x[0], 1.0, 1e-15);
    EXPECT_NEAR(full.x[1], 0.0, 1e-15);
    EXPECT_EQ(full.beta[1], 4.0);
}

// A measure rising above 100 x the initial relative residual is divergence.
// x0 = b + 1e-3 e_2 gives err0 = 1e-3; the scripted product H p = (-3, -1e-3)
// (p'Hp = 1e-6 > 0, alpha = 1) turns H x1 against b: err = 2 > 0.1.
TEST(Pcg, DivergenceIsReported) {
    Op op;
    op.H_first = diag({1, 1});
    op.H = {{1, 3000}, {0, 1}};
    PcgRun run = run_pcg(op, {1, 0}, {1, 1e-3}, 10, 1e-8);
    EXPECT_EQ(run.result, PCG_DIVERGED);
    EXPECT_NEAR(run.err, 2.0, 1e-12);
}

TEST(Pcg, SolvesSpdSystemLikeDenseCholesky) {
    const Mat a = spd6();
    const Vec b = {1.0, -2.0, 0.5, 3.0, -1.0, 2.0};
    const Vec want = dense_solve(a, b);
    Mat jacobi(6, Vec(6, 0.0));
    for (int i = 0; i < 6; i++) jacobi[i][i] = 1.0 / a[i][i];
    for (bool precond : {false, true}) {
        for (const Vec& x0 : {Vec(6, 0.0), Vec{0.3, 0.1, -0.2, 0.5, 0.0, 1.0}}) {
            Op op;
            op.H = a;
            if (precond) op.Minv = jacobi;
            PcgRun run = run_pcg(op, b, x0, 30, 1e-12);
            ASSERT_GE(run.result, 1) << "precond " << precond;
            ASSERT_LT(run.result, 30) << "precond " << precond;
            EXPECT_LT(run.err, 1e-12);
            EXPECT_EQ(op.pc_calls, run.result);
            EXPECT_EQ(op.hv_calls, run.result + 1);
            // err < 1e-12 bounds the relative residual by about 1.5e-6.
            EXPECT_LT(rel_residual(a, run.x, b), 2e-6);
            for (int i = 0; i < 6; i++) EXPECT_NEAR(run.x[i], want[i], 1e-5) << i;
        }
    }
}

TEST(Pcg, IterationLimitLeavesMeasureAboveTolerance) {
    Op op;
    op.H = spd6();
    const Vec b = {1.0, -2.0, 0.5, 3.0, -1.0, 2.0};
    PcgRun run = run_pcg(op, b, Vec(6, 0.0), 2, 1e-12);
    EXPECT_EQ(run.result, 2);
    EXPECT_GT(run.err, 1e-12);
    EXPECT_EQ(op.hv_calls, 3);
    EXPECT_EQ(op.pc_calls, 2);
    EXPECT_GT(rel_residual(op.H, run.x, b), 1e-3);
}

// CG on a diagonal operator with n distinct eigenvalues ends after n steps;
// the Ritz values of those n steps are the eigenvalues of M^-1 H.
TEST(RitzValue, DiagonalOperatorSpectrumComesBack) {
    struct Case {
        const char* what;
        Vec h, m;  // H = diag(h), M = diag(m) (empty: identity)
        Vec eig;   // eigenvalues of M^-1 H, ascending
    };
    std::vector<Case> cases = {
        {"H = diag(1..5)", {3, 1, 5, 2, 4}, {}, {1, 2, 3, 4, 5}},
        {"diagonal preconditioner", {2, 9, 1.2, 8}, {4, 3, 2, 1}, {0.5, 0.6, 3, 8}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.h.size());
        Op op;
        op.H = diag(c.h);
        if (!c.m.empty()) {
            Vec minv(n);
            for (int i = 0; i < n; i++) minv[i] = 1.0 / c.m[i];
            op.Minv = diag(minv);
        }
        PcgRun run = run_pcg(op, Vec(n, 1.0), Vec(n, 0.0), 3 * n, 1e-12);
        ASSERT_EQ(run.result, n) << c.what;
        ASSERT_EQ(ritz_value(n, run.alpha.data(), run.beta.data()), 0) << c.what;
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(run.alpha[i], c.eig[i], 1e-10 * c.eig[n - 1]) << c.what << " " << i;
    }
}

TEST(RitzValue, TwoStepsGiveTheLanczosTridiagonal) {
    // alpha = (1/2, 1/4), beta = (0, 1/4): d = (2, 1/2 + 4) = (2, 4.5),
    // e = -sqrt(1/4)/(1/2) = -1; eigenvalues of [2 -1; -1 4.5].
    Vec alpha = {0.5, 0.25}, beta = {0.0, 0.25};
    ASSERT_EQ(ritz_value(2, alpha.data(), beta.data()), 0);
    const double mid = 3.25, rad = std::sqrt(1.25 * 1.25 + 1.0);
    EXPECT_NEAR(alpha[0], mid - rad, 1e-14);
    EXPECT_NEAR(alpha[1], mid + rad, 1e-14);
}

TEST(RitzValue, EmptyAndIllegalOrders) {
    Vec alpha = {7.0}, beta = {8.0};
    EXPECT_EQ(ritz_value(0, alpha.data(), beta.data()), 0);
    EXPECT_EQ(ritz_value(-1, alpha.data(), beta.data()), -1);
    EXPECT_EQ(alpha[0], 7.0);
    EXPECT_EQ(beta[0], 8.0);
}
