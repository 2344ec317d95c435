// Principal angles between linking vectors and block row spaces, checked
// against an independent dense computation: the rows of N_b Theta_b^(1/2)
// are orthonormalised by Gram-Schmidt and the cosine is the norm of the
// projection of Theta_b^(1/2) v over the norm of Theta_b^(1/2) v.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "Quorvex.h"
#include "matrix_reference.h"

namespace {

using matref::Dense;
using matref::splitting_part;

// This file's sequence of seeded values.
struct Lcg : matref::Lcg {
    explicit Lcg(unsigned seed) : matref::Lcg(seed, 977u, 7) {}
};

// GENERAL block in packed row-wise form from its dense content.
void make_general(MatrixQuorvex& M, const Dense& d) {
    int nz = 0;
    for (double x : d.v) nz += x != 0.0;
    int *p, *q;
    double* a;
    M.create_general_matrix_row_wise(d.m, d.n, nz, p, q, a);
    p[0] = 0;
    for (int i = 0, e = 0; i < d.m; ++i) {
        for (int j = 0; j < d.n; ++j)
            if (d.at(i, j) != 0.0) q[e] = j, a[e] = d.at(i, j), ++e;
        p[i + 1] = e;
    }
}

// Random m x n matrix of full row rank (m <= n): a nonzero diagonal plus
// random entries; row `empty` (if >= 0) is left without entries.
Dense random_full_rank(int m, int n, unsigned seed, int empty = -1) {
    Lcg g(seed);
    Dense d(m, n);
    for (int i = 0; i < m; ++i) {
        if (i == empty) continue;
        for (int j = 0; j < n; ++j)
            if (g.below(3) == 0) d.at(i, j) = g.value();
        if (i < n) d.at(i, i) = 3.0 + g.below(3);
    }
    return d;
}

// Cosine between v and the row space of Nd in the inner product weighted by
// theta (Gram-Schmidt on the rows of Nd diag(theta)^(1/2), done twice);
// nu receives v' diag(theta) v.
double reference_cos(const Dense& Nd, const double* theta, const std::vector<double>& v,
                     double& nu) {
    const int n = Nd.n;
    std::vector<std::vector<double>> basis;
    for (int i = 0; i < Nd.m; ++i) {
        std::vector<double> q(n);
        double q0 = 0.0;
        for (int j = 0; j < n; ++j) q[j] = Nd.at(i, j) * std::sqrt(theta[j]), q0 += q[j] * q[j];
        for (int pass = 0; pass < 2; ++pass)
            for (const std::vector<double>& e : basis) {
                double dot = 0.0;
                for (int j = 0; j < n; ++j) dot += q[j] * e[j];
                for (int j = 0; j < n; ++j) q[j] -= dot * e[j];
            }
        double qn = 0.0;
        for (double x : q) qn += x * x;
        if (qn <= 1e-20 * q0 || q0 == 0.0) continue;  // dependent or empty row
        for (double& x : q) x /= std::sqrt(qn);
        basis.push_back(q);
    }
    std::vector<double> x(n);
    nu = 0.0;
    for (int j = 0; j < n; ++j) x[j] = v[j] * std::sqrt(theta[j]), nu += x[j] * x[j];
    double proj = 0.0;
    for (const std::vector<double>& e : basis) {
        double dot = 0.0;
        for (int j = 0; j < n; ++j) dot += x[j] * e[j];
        proj += dot * dot;
    }
    return nu > 0.0 ? std::sqrt(proj / nu) : 0.0;
}

// A block-angular problem attached to a solver object as the angles see it.
struct AngleProblem {
    int k = 0, l = 0;
    bool sameN = false, sameL = false;
    std::unique_ptr<MatrixQuorvex[]> N, L;
    std::vector<Dense> Nd, Ld;  // per block (a shared block repeated)
    std::vector<int> offset;
    Quorvex Q;

    // Sizes, offsets, Theta and work vectors of Q from the blocks.
    void attach() {
        offset.assign(k + 1, 0);
        int mB = 0, maxm = 0;
        for (int b = 0; b < k; ++b) {
            offset[b + 1] = offset[b] + Nd[b].n;
            mB += Nd[b].m;
            maxm = std::max(maxm, Nd[b].m);
        }
        if (sameN) N[0].num_sharing = k;
        if (L && sameL) L[0].num_sharing = k;
        Q.numBlocks = k;
        Q.sameN = sameN;
        Q.sameL = sameL;
        Q.N = N.get();
        Q.L = L.get();
        Q.numLinkCons = l;
        Q.numBlockVars = offset[k];
        Q.numVars = offset[k] + l;
        Q.numBlockCons = mB;
        Q.numCons = mB + l;
        Q.varOffset = new int[k + 1];
        Q.consOffset = new int[k + 1];
        Q.consOffset[0] = 0;
        for (int b = 0; b <= k; ++b) Q.varOffset[b] = offset[b];
        for (int b = 0; b < k; ++b) Q.consOffset[b + 1] = Q.consOffset[b] + Nd[b].m;
        Q.Theta = new double[Q.numVars];
        Q.col_work1 = new double[std::max(1, offset[k])];
        Q.col_work2 = new double[std::max(1, offset[k])];
        Q.row_work1 = new double[maxm + 1];
        Q.row_work2 = new double[maxm + 1];
        set_theta(1);
    }
    void set_theta(unsigned seed) {
        Lcg g(seed);
        for (int j = 0; j < Q.numVars; ++j) Q.Theta[j] = 0.125 * (1 + g.below(40));
    }
    const double* theta(int b) const { return Q.Theta + offset[b]; }
};

// Builds N blocks (GENERAL of full row rank unless given) and fills Nd.
void build_N(AngleProblem& P, const std::vector<int>& ncols, unsigned seed) {
    const int nN = P.sameN ? 1 : P.k;
    P.N.reset(new MatrixQuorvex[nN]);
    for (int b = 0; b < P.k; ++b) {
        if (P.sameN && b > 0) {
            P.Nd.push_back(P.Nd[0]);
            continue;
        }
        const int m = 2 + (b + seed) % 2;
        P.Nd.push_back(random_full_rank(m, ncols[b], seed * 17 + b));
        make_general(P.N[b], P.Nd[b]);
    }
}

// GENERAL linking blocks with l rows; row 1 of block 1 is left empty.
void build_general_L(AngleProblem& P, int l, unsigned seed) {
    P.l = l;
    const int nL = P.sameL ? 1 : P.k;
    P.L.reset(new MatrixQuorvex[nL]);
    for (int b = 0; b < P.k; ++b) {
        if (P.sameL && b > 0) {
            P.Ld.push_back(P.Ld[0]);
            continue;
        }
        Lcg g(seed * 101 + b);
        Dense d(l, P.Nd[b].n);
        for (int i = 0; i < l; ++i)
            for (int j = 0; j < d.n; ++j)
                if (!(b == 1 && i == 1) && g.below(2) == 0) d.at(i, j) = g.value();
        P.Ld.push_back(d);
        make_general(P.L[b], d);
    }
}

void build_splitting_L(AngleProblem& P, int first, int last) {
    P.sameL = true;
    P.L.reset(new MatrixQuorvex[1]);
    P.L[0].create_splitting_matrix(P.k, first, last);
    P.l = (P.k - 1) * (last - first + 1);
    for (int b = 0; b < P.k; ++b) P.Ld.push_back(splitting_part(P.k, first, last, b, P.Nd[b].n));
}

struct Means {
    double cos, angle;
    int measured;
};

// The two measures from the definition, over blocks 0 .. nb-1; vectors
// with zero Theta-norm have no angle and are left out of the means.
Means reference(const AngleProblem& P, Quorvex::TYPE_COMP_ANGLE type, int nb) {
    Means r{0.0, 0.0, 0};
    auto add = [&](int b, const std::vector<double>& v) {
        double nu;
        const double c = reference_cos(P.Nd[b], P.theta(b), v, nu);
        if (nu == 0.0) return;
        r.cos += c;
        r.angle += std::acos(std::min(1.0, c));
        ++r.measured;
    };
    for (int b = 0; b < nb; ++b) {
        const Dense& d = P.Ld[b];
        if (type == Quorvex::AVERAGE) {
            for (int i = 0; i < P.l; ++i) {
                std::vector<double> v(d.n);
                for (int j = 0; j < d.n; ++j) v[j] = d.at(i, j);
                add(b, v);
            }
        } else {
            std::vector<double> v(d.n, 0.0);
            for (int i = 0; i < P.l; ++i)
                for (int j = 0; j < d.n; ++j) v[j] += d.at(i, j) / P.l;
            add(b, v);
        }
    }
    if (r.measured == 0) return {1.0, 0.0, 0};
    r.cos /= r.measured;
    r.angle /= r.measured;
    return r;
}

struct AngleCase {
    const char* name;
    int k;
    bool sameN, sameL;
    bool splitting;
};

const AngleCase kCases[] = {
    {"general unshared", 3, false, false, false},
    {"general shared N and L", 3, true, true, false},
    {"general shared N", 3, true, false, false},
    {"general shared L", 3, false, true, false},
    {"splitting k=2", 2, true, true, true},
    {"splitting k=3 unshared N", 3, false, true, true},
    {"splitting k=4", 4, true, true, true},
};

TEST(PrincAngles, MatchDenseDefinitionForBothMeasures) {
    unsigned seed = 1;
    for (const AngleCase& c : kCases)
        for (Quorvex::TYPE_COMP_ANGLE type : {Quorvex::LINEARCOMB, Quorvex::AVERAGE}) {
            SCOPED_TRACE(std::string(c.name) + (type == Quorvex::AVERAGE ? " AVERAGE" : " LINEARCOMB"));
            AngleProblem P;
            P.k = c.k;
            P.sameN = c.sameN;
            P.sameL = c.sameL;
            std::vector<int> ncols(c.k);
            for (int b = 0; b < c.k; ++b) ncols[b] = (c.sameN || c.sameL) ? 5 : 4 + b;
            build_N(P, ncols, seed);
            if (c.splitting)
                build_splitting_L(P, 1, 3);
            else
                build_general_L(P, 3, seed);
            P.attach();
            P.set_theta(seed++);  // different scaling in every block

            P.Q.min_compute_princ_angles(false, false, type);
            const Means ref = reference(P, type, c.k);
            ASSERT_GT(ref.measured, 0);
            EXPECT_TRUE(P.Q.blocks_factorized);
            EXPECT_NEAR(P.Q.princ_cos, ref.cos, 1e-10);
            EXPECT_NEAR(P.Q.princ_angle, ref.angle, 1e-8);
            EXPECT_GT(ref.angle, 1e-3);  // a case with something to measure

            // the factors are kept: a second call that reuses them agrees
            P.Q.min_compute_princ_angles(false, true, type);
            EXPECT_NEAR(P.Q.princ_cos, ref.cos, 1e-10);
        }
}

// Closed-form block kinds (diagonal, identity) beside a general one under a
// [D1 D2] link: a square nonsingular block spans everything (cos 1).
TEST(PrincAngles, ClosedFormBlocksAndDiagDiagLink) {
    for (Quorvex::TYPE_COMP_ANGLE type : {Quorvex::LINEARCOMB, Quorvex::AVERAGE}) {
        AngleProblem P;
        P.k = 3;
        P.l = 2;
        P.N.reset(new MatrixQuorvex[3]);
        P.Nd.push_back(random_full_rank(2, 4, 9));
        make_general(P.N[0], P.Nd[0]);
        double* d1;
        P.N[1].create_diagonal_matrix(4, d1);
        P.Nd.emplace_back(4, 4);
        for (int i = 0; i < 4; ++i) d1[i] = P.Nd[1].at(i, i) = 1.5 + i;
        P.N[2].create_identity_matrix(4);
        P.Nd.emplace_back(4, 4);
        for (int i = 0; i < 4; ++i) P.Nd[2].at(i, i) = 1.0;
        P.L.reset(new MatrixQuorvex[3]);
        for (int b = 0; b < 3; ++b) {
            double *e1, *e2;
            P.L[b].create_diag_diag_matrix(2, e1, e2);
            Dense d(2, 4);
            for (int i = 0; i < 2; ++i) e1[i] = d.at(i, i) = 1.0 + b + i, e2[i] = d.at(i, 2 + i) = -2.0 + i;
            P.Ld.push_back(d);
        }
        P.attach();
        P.set_theta(4);
        P.Q.min_compute_princ_angles(false, false, type);
        const Means ref = reference(P, type, 3);
        EXPECT_NEAR(P.Q.princ_cos, ref.cos, 1e-10);
        EXPECT_NEAR(P.Q.princ_angle, ref.angle, 1e-7);
    }
}

// One block N = [1 1 0], Theta = (2, 1, 1): l = (1, -2, 0) satisfies
// N Theta l = 0 (orthogonal: cos 0, angle pi/2); l = (2, 2, 0) = 2 N lies in
// the row space (cos 1, angle 0).
TEST(PrincAngles, RowSpaceAndOrthogonalRows) {
    const double rows[2][3] = {{1, -2, 0}, {2, 2, 0}};
    const double want_cos[2] = {0.0, 1.0};
    for (int c = 0; c < 2; ++c)
        for (Quorvex::TYPE_COMP_ANGLE type : {Quorvex::LINEARCOMB, Quorvex::AVERAGE}) {
            AngleProblem P;
            P.k = 1;
            P.N.reset(new MatrixQuorvex[1]);
            P.Nd.emplace_back(1, 3);
            P.Nd[0].at(0, 0) = P.Nd[0].at(0, 1) = 1.0;
            make_general(P.N[0], P.Nd[0]);
            P.L.reset(new MatrixQuorvex[1]);
            Dense d(1, 3);
            for (int j = 0; j < 3; ++j) d.at(0, j) = rows[c][j];
            P.Ld.push_back(d);
            make_general(P.L[0], d);
            P.l = 1;
            P.attach();
            P.Q.Theta[0] = 2.0, P.Q.Theta[1] = 1.0, P.Q.Theta[2] = 1.0;
            P.Q.min_compute_princ_angles(false, false, type);
            EXPECT_NEAR(P.Q.princ_cos, want_cos[c], 1e-12);
            EXPECT_NEAR(P.Q.princ_angle, std::acos(want_cos[c]), 1e-6);
        }
}

// With init, shared general N and L: only block 0 is measured, at Theta = 1
// over block 0's columns; the rest of Theta is not touched.
TEST(PrincAngles, InitWithIdenticalBlocksMeasuresBlockZero) {
    AngleProblem P;
    P.k = 3;
    P.sameN = P.sameL = true;
    build_N(P, {5, 5, 5}, 3);
    build_general_L(P, 2, 3);
    P.attach();
    for (int j = 0; j < P.Q.numVars; ++j) P.Q.Theta[j] = 7.0;
    P.Q.min_compute_princ_angles(true, false, Quorvex::AVERAGE);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(P.Q.Theta[j], 1.0);
    for (int j = 5; j < P.Q.numVars; ++j) EXPECT_EQ(P.Q.Theta[j], 7.0);
    const Means ref = reference(P, Quorvex::AVERAGE, 1);
    EXPECT_NEAR(P.Q.princ_cos, ref.cos, 1e-10);
    EXPECT_NEAR(P.Q.princ_angle, ref.angle, 1e-8);
    EXPECT_TRUE(P.Q.blocks_factorized);
}

// With init otherwise (here a splitting link): Theta = 1 everywhere and
// every block is measured.
TEST(PrincAngles, InitWithSplittingLinkMeasuresEveryBlock) {
    AngleProblem P;
    P.k = 2;
    P.sameN = true;
    build_N(P, {5, 5}, 6);
    build_splitting_L(P, 0, 2);
    P.attach();
    for (int j = 0; j < P.Q.numVars; ++j) P.Q.Theta[j] = 7.0;
    P.Q.min_compute_princ_angles(true, false, Quorvex::LINEARCOMB);
    for (int j = 0; j < P.Q.numVars; ++j) EXPECT_EQ(P.Q.Theta[j], 1.0);
    const Means ref = reference(P, Quorvex::LINEARCOMB, 2);
    EXPECT_EQ(ref.measured, 2);
    EXPECT_NEAR(P.Q.princ_cos, ref.cos, 1e-10);
    EXPECT_NEAR(P.Q.princ_angle, ref.angle, 1e-8);
}

// A zero linking vector (the middle block of a splitting link in
// LINEARCOMB, rows of other groups in AVERAGE) has no angle: it is left out
// of the means instead of making them NaN.
TEST(PrincAngles, ZeroLinkingVectorsAreNotMeasured) {
    for (Quorvex::TYPE_COMP_ANGLE type : {Quorvex::LINEARCOMB, Quorvex::AVERAGE}) {
        AngleProblem P;
        P.k = 3;
        P.sameN = true;
        build_N(P, {4, 4, 4}, 8);
        build_splitting_L(P, 1, 2);
        P.attach();
        P.Q.min_compute_princ_angles(false, false, type);
        const Means ref = reference(P, type, 3);
        // LINEARCOMB: blocks 0 and 2; AVERAGE: 2 rows per end block, 4 in the middle
        EXPECT_EQ(ref.measured, type == Quorvex::LINEARCOMB ? 2 : 8);
        EXPECT_FALSE(std::isnan(P.Q.princ_cos));
        EXPECT_FALSE(std::isnan(P.Q.princ_angle));
        EXPECT_NEAR(P.Q.princ_cos, ref.cos, 1e-10);
        EXPECT_NEAR(P.Q.princ_angle, ref.angle, 1e-8);
    }
}

// Nothing to measure (no linking rows, or only empty ones): cos 1, angle 0.
TEST(PrincAngles, NothingMeasuredGivesCosOneAngleZero) {
    for (Quorvex::TYPE_COMP_ANGLE type : {Quorvex::LINEARCOMB, Quorvex::AVERAGE}) {
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(variant);
            AngleProblem P;
            P.k = 2;
            build_N(P, {3, 4}, 2);
            if (variant == 1) {  // linking rows without entries
                P.l = 2;
                P.L.reset(new MatrixQuorvex[2]);
                for (int b = 0; b < 2; ++b) {
                    P.Ld.emplace_back(2, P.Nd[b].n);
                    make_general(P.L[b], P.Ld[b]);
                }
            } else if (variant == 2) {  // splitting link over one block: no rows
                P.k = 1;
                P.Nd.resize(1);
                build_splitting_L(P, 0, 1);
            }
            P.attach();
            P.Q.min_compute_princ_angles(false, false, type);
            EXPECT_EQ(P.Q.princ_cos, 1.0);
            EXPECT_EQ(P.Q.princ_angle, 0.0);
            EXPECT_TRUE(P.Q.blocks_factorized);
        }
    }
}

// Factors made at Theta = 1 but Theta_0 raised afterwards, with factorized
// set: N = [1 0], l = (1 0) gives cos = sqrt(Theta_0). 1.0008 yields a
// cosine of 1.0004, counted as angle 0; 4 yields 2 and raises code 55.
TEST(PrincAngles, CosineAboveOne) {
    for (Quorvex::TYPE_COMP_ANGLE type : {Quorvex::LINEARCOMB, Quorvex::AVERAGE}) {
        AngleProblem P;
        P.k = 1;
        P.N.reset(new MatrixQuorvex[1]);
        P.Nd.emplace_back(1, 2);
        P.Nd[0].at(0, 0) = 1.0;
        make_general(P.N[0], P.Nd[0]);
        P.L.reset(new MatrixQuorvex[1]);
        P.Ld.push_back(P.Nd[0]);
        make_general(P.L[0], P.Ld[0]);
        P.l = 1;
        P.attach();
        for (int j = 0; j < P.Q.numVars; ++j) P.Q.Theta[j] = 1.0;
        P.Q.min_compute_princ_angles(false, false, type);
        EXPECT_NEAR(P.Q.princ_cos, 1.0, 1e-14);

        P.Q.Theta[0] = 1.0008;
        P.Q.min_compute_princ_angles(false, true, type);
        EXPECT_NEAR(P.Q.princ_cos, std::sqrt(1.0008), 1e-12);
        EXPECT_EQ(P.Q.princ_angle, 0.0);

        P.Q.Theta[0] = 4.0;
        try {
            P.Q.min_compute_princ_angles(false, true, type);
            ADD_FAILURE() << "no exception for a cosine of 2";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_ANGLE_ABOVE_ONE);
            EXPECT_EQ(e.file, "Quorvexminimize");
        }
    }
}

// A linking matrix type without row queries (a network) raises code 48.
TEST(PrincAngles, NetworkLinkRaisesCode48) {
    for (Quorvex::TYPE_COMP_ANGLE type : {Quorvex::LINEARCOMB, Quorvex::AVERAGE}) {
        AngleProblem P;
        P.k = 1;
        build_N(P, {3}, 4);
        P.L.reset(new MatrixQuorvex[1]);
        int *src, *dst;
        P.L[0].create_network_matrix(3, 3, src, dst, true);
        src[0] = 0, dst[0] = 1, src[1] = 1, dst[1] = 2, src[2] = 2, dst[2] = 0;
        P.l = 2;
        P.attach();
        try {
            P.Q.min_compute_princ_angles(false, false, type);
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_NOT_FOR_MATRIX_TYPE);
            EXPECT_EQ(e.file, "MatrixQuorvex");
        }
    }
}

}  // namespace
