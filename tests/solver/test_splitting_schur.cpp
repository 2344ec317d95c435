// The block-tridiagonal Schur complement of a SPLITTING link (split-variable
// two-stage problems): its directions against a dense solve of the normal
// equations and against full Cholesky, with deactivated linking rows, the
// same bits for 1 and 4 threads, and whole solves that reach full
// Cholesky's objective.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Quorvex.h"
#include "dense_problem.h"

namespace {

using namespace testprob;

// A split-variable problem: k blocks of m x n, the columns first .. first +
// s - 1 of every block tied to the next block's by a SPLITTING link.
struct SplitProblem {
    DenseProblem d;  // the same problem with the link written out densely
    int first = 0, s = 0;
};

// x = 1 meets every block row; the linking rows x^g - x^(g+1) + slack =
// 0.5 u_slack hold there with the slack in the middle of its range (the
// slacks' boxes are `width` wide; 0 fixes them).
SplitProblem split_problem(int k, int m, int n, int first, int s, bool qp, unsigned seed,
                           double width = 0.5) {
    SplitProblem sp;
    sp.first = first;
    sp.s = s;
    DenseProblem& d = sp.d;
    d.k = k;
    d.m = m;
    d.n = n;
    d.l = (k - 1) * s;
    d.type = qp ? Quorvex::QUADRATIC : Quorvex::LINEAR;
    Lcg next{seed};
    for (int b = 0; b < k; ++b) {
        std::vector<double> Nb(m * n, 0.0);
        for (int i = 0; i < m; ++i) {
            Nb[i * n + (i * 3) % n] = 2.0 + next();
            for (int j = 0; j < n; ++j)
                if (next() < 0.4) Nb[i * n + j] += next() - 0.3;
        }
        d.Nd.push_back(Nb);
    }
    for (int b = 0; b < k; ++b) {
        std::vector<double> Lb(d.l * n, 0.0);
        for (int t = 0; t < s; ++t) {
            if (b < k - 1) Lb[(b * s + t) * n + first + t] = 1.0;
            if (b > 0) Lb[((b - 1) * s + t) * n + first + t] = -1.0;
        }
        d.Ld.push_back(Lb);
    }
    const int nv = k * n + d.l;
    for (int j = 0; j < nv; ++j) d.c.push_back(j < k * n ? next() - 0.3 : 0.0);
    if (qp)
        for (int j = 0; j < nv; ++j) d.q.push_back(j < k * n && next() < 0.5 ? next() : 0.0);
    d.u.assign(nv, 4.0);
    for (int j = k * n; j < nv; ++j) d.u[j] = width;
    const std::vector<double> A = dense_A(d);
    for (int i = 0; i < k * m + d.l; ++i) {
        double sum = 0.0;
        for (int j = 0; j < k * n; ++j) sum += A[i * nv + j];
        d.rhs.push_back(i < k * m ? sum : 0.5 * width);
    }
    return sp;
}

// The problem built with the SPLITTING link (sameL).
struct SplitBuilt {
    std::vector<MatrixQuorvex> N;
    MatrixQuorvex L[1];
    Quorvex p;
};

void build_split(const SplitProblem& sp, SplitBuilt& out) {
    const DenseProblem& d = sp.d;
    out.N = std::vector<MatrixQuorvex>(d.k);
    for (int b = 0; b < d.k; ++b) make_general(out.N[b], d.m, d.n, d.Nd[b]);
    out.L[0].create_splitting_matrix(d.k, sp.first, sp.first + sp.s - 1);
    double *c, *q, *u, *rhs;
    out.p.create_problem(d.type, c, q, nullptr, nullptr, u, rhs, d.k, false, out.N.data(), true,
                         out.L);
    for (int j = 0; j < out.p.numVars; ++j) {
        c[j] = d.c[j];
        u[j] = d.u[j];
        if (q) q[j] = d.q[j];
    }
    for (int i = 0; i < out.p.numCons; ++i) rhs[i] = d.rhs[i];
}

struct Direction {
    std::vector<double> dx, dy, Theta, rhsdy;
    std::vector<bool> active;
    bool eliminated = false;  // the splitting solve eliminated the copies
};

// The first direction of a built problem, with the given linking rows
// deactivated; split: entered as after a move away from the conjugate
// gradient (the splitting solve), else by full Cholesky.
Direction first_direction(const SplitProblem& sp, bool split, bool newton, int threads,
                          const std::vector<int>& inactive) {
    SplitBuilt sb;
    build_split(sp, sb);
    Quorvex& p = sb.p;
    p.type_comp_dy = split ? Quorvex::CHOL_PWRS_PCG : Quorvex::FULL_CHOL;
    p.type_direction = newton ? Quorvex::NEWTON : Quorvex::SECOND_ORDER;
    p.threads = threads;
    testing::internal::CaptureStdout();
    prepare_first_iteration(p);
    EXPECT_EQ(p.min_uses_splitting_schur(), true);
    if (!inactive.empty()) {
        for (int i : inactive) deactivate(p, i);
        p.min_compute_s();
        p.min_KKT_residuals();
        p.min_compute_Theta();
    }
    p.current_comp_dy = Quorvex::FULL_CHOL;
    p.current_direction = p.type_direction;
    p.min_compute_direction();
    testing::internal::GetCapturedStdout();
    // the splitting solve keeps its factor; full Cholesky never makes one
    EXPECT_EQ(p.splitting_schur != nullptr, split);
    Direction out;
    out.dx.assign(p.dx, p.dx + p.numVars);
    out.dy.assign(p.dy, p.dy + p.numCons);
    out.Theta.assign(p.Theta, p.Theta + p.numVars);
    out.rhsdy.assign(p.rhsdy, p.rhsdy + p.numCons);
    for (int i = 0; i < p.numLinkCons; ++i) out.active.push_back(p.active_lnk[i]);
    out.eliminated = p.min_splitting_eliminated();
    return out;
}

void expect_near_scaled(const std::vector<double>& got, const std::vector<double>& want,
                        double tol, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    double scale = 0.0;
    for (double v : want) scale = std::max(scale, std::fabs(v));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * scale) << what << " " << i;
}

// dy of (A Theta A') dy = rhsdy solved densely over the block rows and the
// active linking rows; 0 on the deactivated ones.
std::vector<double> dense_reference(const DenseProblem& d, const Direction& got) {
    const std::vector<double> A = dense_A(d);
    const int m = static_cast<int>(got.dy.size()), n = static_cast<int>(got.dx.size());
    const int mB = d.k * d.m;
    std::vector<int> rows;
    for (int i = 0; i < m; ++i)
        if (i < mB || got.active[i - mB]) rows.push_back(i);
    const int r = static_cast<int>(rows.size());
    std::vector<double> M(static_cast<size_t>(r) * r, 0.0), rhs(r);
    for (int a = 0; a < r; ++a) {
        rhs[a] = got.rhsdy[rows[a]];
        for (int b = 0; b < r; ++b) {
            double sum = 0.0;
            for (int j = 0; j < n; ++j)
                sum += A[rows[a] * n + j] * got.Theta[j] * A[rows[b] * n + j];
            M[a * r + b] = sum;
        }
    }
    const std::vector<double> v = dense_solve(M, rhs);
    std::vector<double> dy(m, 0.0);
    for (int a = 0; a < r; ++a) dy[rows[a]] = v[a];
    return dy;
}

// 51 blocks with 4 tied columns starting at column 1 (200 linking rows), or
// 41 blocks with 6 tied columns from column 0; some cases deactivate rows
// of the first group, inside a group, of a middle group and of the last
// one (a whole group in one case).
TEST(SplittingSchur, DirectionEqualsDenseSolveAndFullCholesky) {
    struct Case {
        int k, m, n, first, s;
        bool qp, newton;
        std::vector<int> inactive;
    };
    const Case cases[] = {
        {51, 3, 7, 1, 4, false, true, {}},
        {51, 3, 7, 1, 4, false, false, {0, 5, 6, 101, 199}},
        {41, 4, 9, 0, 6, true, false, {}},
        {41, 4, 9, 0, 6, true, true, {60, 61, 62, 63, 64, 65, 3, 239}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " s " << c.s << " qp " << c.qp
                                        << " newton " << c.newton << " inactive "
                                        << c.inactive.size());
        const SplitProblem sp = split_problem(c.k, c.m, c.n, c.first, c.s, c.qp, 3 + c.k);
        ASSERT_GE(sp.d.l, 200);
        const Direction got = first_direction(sp, true, c.newton, 1, c.inactive);
        const Direction full = first_direction(sp, false, c.newton, 1, c.inactive);
        expect_near_scaled(got.dy, full.dy, 1e-8, "dy");
        expect_near_scaled(got.dx, full.dx, 1e-8, "dx");
        expect_near_scaled(got.dy, dense_reference(sp.d, got), 1e-8, "dense dy");
        for (int i : c.inactive) EXPECT_EQ(got.dy[c.k * c.m + i], 0.0) << "row " << i;

        const Direction four = first_direction(sp, true, c.newton, 4, c.inactive);
        EXPECT_EQ(four.dy, got.dy);
        EXPECT_EQ(four.dx, got.dx);
    }
}

// The elimination of the copies (every row active): slack boxes 1e-12
// wide as the programs write them (the conjugate gradient on S polishes
// the solve), fixed slacks (exact equations), and a block with a row on
// split columns only, whose factor without them is singular, so that the
// block-tridiagonal factor serves; wide boxes may go either way. Each
// against the dense solve and full Cholesky, the same bits on 4 threads.
TEST(SplittingSchur, EliminatedCopiesAgreeWithDenseSolve) {
    struct Case {
        double width;
        bool split_only_row, qp;
        int expect;  // 1 eliminated, 0 block-tridiagonal, -1 either
    };
    const Case cases[] = {
        {1e-12, false, false, 1}, {0.0, false, true, 1}, {0.5, false, false, -1},
        {1e-12, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " split-only row "
                                        << c.split_only_row << " qp " << c.qp);
        // 11 blocks of 3 x 60, 40 split columns from column 10 (400 linking
        // rows): the block-tridiagonal factor would cost far more than the
        // elimination; the block rows' leading entries (columns 0, 3, 6)
        // lie outside the split columns
        SplitProblem sp = split_problem(11, 3, 60, 10, 40, c.qp, 17, c.width);
        if (c.split_only_row) {
            // block 7's row 2 keeps only its entries on the split columns
            std::vector<double>& Nb = sp.d.Nd[7];
            ASSERT_LT(7, sp.d.k);
            for (int j = 0; j < sp.d.n; ++j)
                if (j < sp.first || j >= sp.first + sp.s) Nb[2 * sp.d.n + j] = 0.0;
            Nb[2 * sp.d.n + sp.first] = 1.5;
            double sum = 0.0;
            for (int j = 0; j < sp.d.n; ++j) sum += Nb[2 * sp.d.n + j];
            sp.d.rhs[7 * sp.d.m + 2] = sum;
        }
        const Direction got = first_direction(sp, true, false, 1, {});
        if (c.expect >= 0) {
            EXPECT_EQ(got.eliminated, c.expect == 1);
        }
        const Direction full = first_direction(sp, false, false, 1, {});
        expect_near_scaled(got.dy, full.dy, 1e-8, "dy");
        expect_near_scaled(got.dx, full.dx, 1e-8, "dx");
        expect_near_scaled(got.dy, dense_reference(sp.d, got), 1e-8, "dense dy");
        const Direction four = first_direction(sp, true, false, 4, {});
        EXPECT_EQ(four.dy, got.dy);
        EXPECT_EQ(four.dx, got.dx);
    }
}

// First-stage blocks larger than the factor's tiles: several tiles per
// group in the factorization and the solves, the same bits for 1 and 4
// threads.
TEST(SplittingSchur, TiledGroupsAgreeWithDenseSolveForEveryThreadCount) {
    const SplitProblem sp = split_problem(4, 90, 160, 5, 140, false, 21);
    const std::vector<int> inactive = {7, 150, 419};
    const Direction got = first_direction(sp, true, false, 1, inactive);
    expect_near_scaled(got.dy, dense_reference(sp.d, got), 1e-8, "dense dy");
    const Direction four = first_direction(sp, true, false, 4, inactive);
    EXPECT_EQ(four.dy, got.dy);
    EXPECT_EQ(four.dx, got.dx);
}

// Whole solves by the default method, moved to the splitting solve once
// the gap falls below gap_changeChol, against full Cholesky, with slack
// boxes 0.5 and 1e-12 wide.
TEST(SplittingSchur, SolveReachesFullCholeskyObjective) {
    for (double width : {0.5, 1e-12}) {
    for (bool qp : {false, true}) {
        SCOPED_TRACE(testing::Message() << (qp ? "QP" : "LP") << " width " << width);
        const SplitProblem sp = width == 0.5 ? split_problem(51, 3, 7, 1, 4, qp, 5)
                                             : split_problem(51, 3, 12, 7, 4, qp, 5, width);
        double objective[2];
        for (int full = 0; full < 2; ++full) {
            SplitBuilt sb;
            build_split(sp, sb);
            Quorvex& p = sb.p;
            p.type_comp_dy = full ? Quorvex::FULL_CHOL : Quorvex::CHOL_PWRS_PCG;
            p.gap_changeChol = 1e30;
            testing::internal::CaptureStdout();
            const int status = p.minimize();
            const std::string log = testing::internal::GetCapturedStdout();
            ASSERT_EQ(status, 0) << log;
            if (!full) {
                // with 200 linking rows the direct solve may serve from the start
                EXPECT_TRUE(log.find("switching to dense Schur complement") != std::string::npos ||
                            log.find("starting with dense Schur complement") != std::string::npos);
            }
            objective[full] = p.primal_obj;
            expect_optimal(sp.d, p, 1e-5);
        }
        EXPECT_NEAR(objective[0], objective[1], 1e-6 * (1.0 + std::fabs(objective[1])));
    }
    }
}

}  // namespace
