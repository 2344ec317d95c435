// The block method: the conjugate-gradient direction against the full
// Cholesky direction, the power-series preconditioner against its dense
// formula, and end-to-end solves of larger generated problems.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Quorvex.h"
#include "dense_problem.h"

namespace {

using namespace testprob;

// Newton direction of the first iteration by the given method.
std::vector<double> first_direction(const DenseProblem& d, Quorvex::TYPE_COMP_DY method,
                                    int terms) {
    Built bp;
    build(d, bp);
    Quorvex& p = bp.p;
    p.type_comp_dy = method;
    p.type_direction = Quorvex::NEWTON;
    p.m_pw_prec = terms;
    // Both tolerances are pinned to the same tight value so that the conjugate-gradient error
    // stays far below the 1e-6 relative margin used when directions are compared; a looser stop
    // would show up there as a difference between methods.
    p.init_pcgtol = 1e-12;
    p.min_pcgtol = 1e-12;
    prepare_first_iteration(p);
    p.min_Newton_direction();
    // The direction must really come from conjugate-gradient iterations; zero iterations would
    // mean the iterative path was not exercised.
    if (method != Quorvex::FULL_CHOL) {
        EXPECT_GT(p.CGit, 0);
    }
    // Guards against a silent change of method during the solve, after which the comparison could
    // be full Cholesky against itself.
    EXPECT_EQ(p.current_comp_dy, method);
    // Layout of the result: numVars entries of dx followed by numCons entries of dy, the same for
    // each method, so callers can compare two results index by index.
    std::vector<double> out(p.dx, p.dx + p.numVars);
    out.insert(out.end(), p.dy, p.dy + p.numCons);
    return out;
}

TEST(BlockPcg, DirectionEqualsFullCholeskyDirection) {
    struct Case {
        Quorvex::TYPE_COMP_DY method;
        int terms;
    };
    const Case cases[] = {{Quorvex::CHOL_PWRS_PCG, 1},
                          {Quorvex::CHOL_PWRS_PCG, 2},
                          {Quorvex::CHOL_PWRS_PCG, 3},
                          {Quorvex::CHOL_THETA0_PCG, 1}};
    for (bool sameN : {false, true}) {
        const DenseProblem d = random_lp(6, sameN, 17);
        const std::vector<double> ref = first_direction(d, Quorvex::FULL_CHOL, 1);
        // One absolute margin is taken from the largest entry of the reference, so entries near
        // zero are not held to relative accuracy. With a largest entry of 50, each component may
        // differ by 5e-5.
        double scale = 0.0;
        for (double v : ref) scale = std::max(scale, std::fabs(v));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "sameN " << sameN << " method " << c.method
                                            << " terms " << c.terms);
            const std::vector<double> got = first_direction(d, c.method, c.terms);
            for (size_t i = 0; i < ref.size(); ++i)
                EXPECT_NEAR(got[i], ref[i], 1e-6 * scale) << i;
        }
    }
}

// z = D^-1 (r + C'B^-1 C z_prev) repeated, from the dense arrow form of
// A Theta A'.
TEST(BlockPcg, PowerSeriesEqualsDenseFormula) {
    const DenseProblem d = random_lp(4, false, 29);
    for (int terms : {1, 2, 3}) {
        Built bp;
        build(d, bp);
        Quorvex& p = bp.p;
        p.m_pw_prec = terms;
        prepare_first_iteration(p);
        // The preconditioner is applied directly below, without a direction computation to prepare
        // it, so its ingredients are made here by hand: first the block factors and the flag that
        // announces them, then the structure of D, then its values.
        p.min_factorize_blocks(p.numBlocks);
        p.blocks_factorized = true;
        p.min_analyze_D();
        p.min_compute_D();

        const int n = p.numVars, m = p.numCons, mB = p.numBlockCons, l = p.numLinkCons;
        const std::vector<double> A = dense_A(d);
        std::vector<double> M(m * m, 0.0);
        // M is the dense A Theta A', using the solver's own Theta, so it can be formed only after
        // prepare_first_iteration has run. The first mB rows and columns belong to the blocks and
        // the last l to the linking rows, which is what the cuts into B, C and Dd rely on.
        for (int i = 0; i < m; ++i)
            for (int k = 0; k < m; ++k)
                for (int j = 0; j < n; ++j) M[i * m + k] += A[i * n + j] * p.Theta[j] * A[k * n + j];
        auto block = [&](int r0, int c0, int rows, int cols) {
            std::vector<double> out(rows * cols);
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j) out[i * cols + j] = M[(r0 + i) * m + c0 + j];
            return out;
        };
        const std::vector<double> B = block(0, 0, mB, mB), C = block(0, mB, mB, l),
                                  Dd = block(mB, mB, l, l);
        std::vector<double> r(l);
        for (int i = 0; i < l; ++i) r[i] = 1.0 + i;
        // This start is already the full result for one term; each pass of the loop adds one more.
        // With terms = 3 the loop runs twice, giving z1 = D^-1 (r + C'B^-1 C z0) and then z2 from
        // z1.
        std::vector<double> z = dense_solve(Dd, r);
        for (int t = 1; t < terms; ++t) {
            std::vector<double> cz(mB, 0.0);
            for (int i = 0; i < mB; ++i)
                for (int j = 0; j < l; ++j) cz[i] += C[i * l + j] * z[j];
            const std::vector<double> bcz = dense_solve(B, cz);
            // Each pass restarts from r rather than from the previous right-hand side;
            // accumulating would count earlier corrections twice.
            std::vector<double> rhs = r;
            for (int j = 0; j < l; ++j)
                for (int i = 0; i < mB; ++i) rhs[j] += C[i * l + j] * bcz[i];
            z = dense_solve(Dd, rhs);
        }
        std::vector<double> got(l), rin = r;
        p.min_PCG_Hz_eq_r(l, got.data(), rin.data());
        for (int i = 0; i < l; ++i) EXPECT_NEAR(got[i], z[i], 1e-10 * (1 + std::fabs(z[i])));
    }
}

// Larger generated problems with the default options: the block method
// reaches the objective of the full Cholesky method.
TEST(BlockPcg, GeneratedProblemsMatchFullCholesky) {
    struct Case {
        int k;
        bool sameN;
    };
    for (const Case& c : {Case{50, false}, Case{200, true}, Case{500, false}}) {
        SCOPED_TRACE(c.k);
        const DenseProblem d = random_lp(c.k, c.sameN, 41 + c.k, 0.05);
        double objective[2];
        const Quorvex::TYPE_COMP_DY methods[] = {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG};
        for (int mi = 0; mi < 2; ++mi) {
            Built bp;
            build(d, bp);
            bp.p.type_comp_dy = methods[mi];
            // The gap is set well below the 1e-6 relative margin on the objectives, so that early
            // stopping of either method does not decide the comparison.
            bp.p.optim_gap = 1e-8;
            int status = 99;
            const std::string out = solve_quietly(bp, status);
            EXPECT_EQ(status, 0);
            objective[mi] = bp.p.primal_obj;
            if (mi == 1) {  // the block method stayed in force throughout
                EXPECT_EQ(out.find("did not converge"), std::string::npos);
                EXPECT_EQ(bp.p.current_comp_dy, Quorvex::CHOL_PWRS_PCG);
                EXPECT_GT(bp.p.CGit_total, 0);
            }
        }
        EXPECT_NEAR(objective[1], objective[0], 1e-6 * std::fabs(objective[0]));
    }
}

// The switching rule: the iteration count against its limit, the spectral
// radius against its threshold, and otherwise the principal angle.
TEST(BlockPcg, SwitchPreconditionersRule) {
    struct Case {
        Quorvex::TYPE_COMP_DY in_force;
        Quorvex::TYPE_DIRECTION direction;
        int cgit;
        double specrad;
        bool angle_decides;  // false: the method in force is kept
    };
    // The limits noted beside the rows hold for the 10 active linking rows set below. Reaching the
    // limit is enough: with limit 2, one iteration keeps the method and two let the angle decide.
    // The spectral radius matters only for CHOL_PWRS_PCG, where -1 stands for no estimate;
    // CHOL_THETA0_PCG goes on to the angle even with -1, and FULL_CHOL is kept whatever the
    // counts.
    const Case cases[] = {
        {Quorvex::CHOL_THETA0_PCG, Quorvex::NEWTON, 1, -1.0, false},         // lim 2
        {Quorvex::CHOL_THETA0_PCG, Quorvex::NEWTON, 2, -1.0, true},
        {Quorvex::CHOL_THETA0_PCG, Quorvex::SECOND_ORDER, 3, -1.0, false},   // lim 4
        {Quorvex::CHOL_PWRS_PCG, Quorvex::NEWTON, 100, 0.5, false},          // specrad small
        {Quorvex::CHOL_PWRS_PCG, Quorvex::NEWTON, 100, -1.0, false},         // no estimate
        {Quorvex::CHOL_PWRS_PCG, Quorvex::NEWTON, 1, 0.97, false},           // below lim
        {Quorvex::CHOL_PWRS_PCG, Quorvex::NEWTON, 2, 0.97, true},
        {Quorvex::FULL_CHOL, Quorvex::NEWTON, 100, 0.97, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in_force << " " << c.direction << " " << c.cgit);
        Built bp;
        build(random_lp(3, false, 5), bp);
        Quorvex& p = bp.p;
        prepare_first_iteration(p);
        const int active = p.num_active_lnk;
        p.num_active_lnk = 10;  // only the limit reads it
        p.current_comp_dy = c.in_force;
        p.current_direction = c.direction;
        p.CGit = c.cgit;
        p.specrad = c.specrad;
        // A marker value: if it is still -1 after the call, the angle was not computed, which is
        // how the checks below tell the two outcomes apart.
        p.princ_angle = -1.0;
        const Quorvex::TYPE_COMP_DY got = p.switch_preconditioners();
        // The real count goes back before the object is used further or destroyed, since the 10
        // does not match its data.
        p.num_active_lnk = active;
        if (!c.angle_decides) {
            EXPECT_EQ(got, c.in_force);
            EXPECT_EQ(p.princ_angle, -1.0);
        } else {
            EXPECT_NE(p.princ_angle, -1.0);
            // The angle depends on the generated problem, so the expected method is derived from
            // the angle just computed rather than fixed in the table. The comparison is strict: an
            // angle equal to the threshold selects CHOL_PWRS_PCG.
            EXPECT_EQ(got, p.princ_angle < p.threshold_angle ? Quorvex::CHOL_THETA0_PCG
                                                             : Quorvex::CHOL_PWRS_PCG);
            EXPECT_TRUE(p.blocks_factorized);
        }
    }
}

}  // namespace
