// The dense Schur complement of the linking rows, formed block by block
// (few rows) or by panels of columns (many rows): its directions against a
// dense solve of the normal equations and against the full-Cholesky
// directions, and the same bits for 1 and 4 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Quorvex.h"

#include "../../bench/mcf_instance.h"
#include "dense_problem.h"

namespace {

using namespace testprob;

// k blocks of 3 x 6 and l linking rows; each column enters one random
// linking row with probability 0.4, so most blocks touch only some rows.
// x = 1 is interior (u = 4).
DenseProblem links_lp(int k, int l, bool sameN, unsigned seed) {
    DenseProblem d;
    d.k = k;
    d.sameN = sameN;
    d.m = 3;
    d.n = 6;
    d.l = l;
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

// The first direction of the given kind of a built problem; schur: solved
// by the dense Schur complement (entered as after a move away from the
// conjugate gradient), else by full Cholesky.
Direction first_direction(Quorvex& p, bool schur, bool newton, int threads) {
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

// by_columns: the blocks and linking blocks keep only their column-wise
// form (the Schur complement then reads the columns of N_b directly, else
// from a transposed copy).
Direction first_direction(const DenseProblem& d, bool schur, bool newton, int threads,
                          bool by_columns = false) {
    Built bp;
    build(d, bp);
    if (by_columns) {
        for (std::vector<MatrixQuorvex>* blocks : {&bp.N, &bp.L})
            for (MatrixQuorvex& M : *blocks) {
                if (!M.is_rowwise) M.ija_to_rowwise();
                M.row_wise_to_column_wise_format();
                EXPECT_TRUE(M.is_colwise && !M.is_rowwise && !M.is_ija);
            }
    }
    return first_direction(bp.p, schur, newton, threads);
}

void expect_near_scaled(const std::vector<double>& got, const std::vector<double>& want,
                        const char* what) {
    ASSERT_EQ(got.size(), want.size());
    double scale = 0.0;
    for (double v : want) scale = std::max(scale, std::fabs(v));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-8 * scale) << what << " " << i;
}

// 12 linking rows: S block by block; 230: S by panels of columns. The
// blocks stored as built (triplets) or by columns only.
TEST(DenseSchur, DirectionEqualsFullCholeskyAndDenseSolve) {
    for (int l : {12, 230}) {
        for (bool sameN : {false, true}) {
            for (bool newton : {true, false}) {
                for (bool by_columns : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "l " << l << " sameN " << sameN << " newton "
                                                    << newton << " by columns " << by_columns);
                    const DenseProblem d = links_lp(l == 12 ? 25 : 60, l, sameN, 7 + sameN);
                    const Direction got = first_direction(d, true, newton, 1, by_columns);
                    const Direction full = first_direction(d, false, newton, 1);
                    expect_near_scaled(got.dy, full.dy, "dy");
                    expect_near_scaled(got.dx, full.dx, "dx");

                    // the last solve against A Theta A' formed densely here
                    const std::vector<double> A = dense_A(d);
                    const int m = static_cast<int>(got.dy.size()),
                              n = static_cast<int>(got.dx.size());
                    std::vector<double> M(static_cast<size_t>(m) * m, 0.0);
                    for (int i = 0; i < m; ++i)
                        for (int r = 0; r < m; ++r) {
                            double sum = 0.0;
                            for (int j = 0; j < n; ++j)
                                sum += A[i * n + j] * got.Theta[j] * A[r * n + j];
                            M[i * m + r] = sum;
                        }
                    expect_near_scaled(got.dy, dense_solve(M, got.rhsdy), "dense dy");

                    const Direction four = first_direction(d, true, newton, 4, by_columns);
                    EXPECT_EQ(four.dy, got.dy);
                    EXPECT_EQ(four.dx, got.dx);
                }
            }
        }
    }
}

// Network blocks with each linking storage type, with 90 to 180 linking
// rows (S block by block; on 80 nodes the columns of W_b are solved one by
// one over their sparse patterns, on 40 all at once as dense rows) and
// over 200 (S by panels): the rows of L and the columns of N are read
// without products where the storage allows it, the others through the
// products; every way gives the direction of full Cholesky, and the same
// bits for 1 and 4 threads.
TEST(DenseSchur, NetworkBlocksEqualFullCholesky) {
    using namespace mcf;
    struct Case {
        LinkKind link;
        bool oriented, shared_n, shared_l;
    };
    const Case cases[] = {
        {IDENTITY_LINK, true, true, true},       {IDENTITY_LINK, false, false, true},
        {DIAGONAL_LINK, true, false, false},     {IDTY_IDTY_LINK, false, true, true},
        {DIAG_DIAG_LINK, false, false, false},   {DENSE_DIAG_DIAG_LINK, true, true, true},
    };
    const std::pair<int, int> sizes[] = {{80, 90}, {40, 90}, {40, 210}};  // nodes, arcs
    for (const Case& c : cases) {
        for (const auto& [nodes, arcs] : sizes) {
            SCOPED_TRACE(std::string(link_name(c.link)) +
                         (c.oriented ? " oriented" : " nonoriented") +
                         (c.shared_n ? " sharedN" : "") + (c.shared_l ? " sharedL" : "") +
                         " nodes " + std::to_string(nodes) + " arcs " + std::to_string(arcs));
            Spec s = make_spec(3, nodes, arcs, c.link, c.oriented, c.shared_n, c.shared_l, false,
                               11);
            Direction got[2], full;
            for (int t = 0; t < 2; ++t) {
                Instance I;
                build(I, s);
                ASSERT_EQ(I.p->numLinkCons >= 200, arcs > 200) << I.p->numLinkCons;
                got[t] = first_direction(*I.p, true, false, t == 0 ? 1 : 4);
            }
            Instance I;
            build(I, s);
            full = first_direction(*I.p, false, false, 1);
            expect_near_scaled(got[0].dy, full.dy, "dy");
            expect_near_scaled(got[0].dx, full.dx, "dx");
            EXPECT_EQ(got[0].dy, got[1].dy);
        }
    }
}

}  // namespace
