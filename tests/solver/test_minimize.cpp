// End-to-end solves of small standard-form problems: known optima,
// optimality conditions checked independently, limits, the log text and
// its independence of the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Quorvex.h"

#include "dense_problem.h"

namespace {

using namespace testprob;

// The log is captured only to keep the test output quiet. The objective tolerance 2.5e-6 is a
// relative error of 1e-6 on the optimum 2.5, and expect_optimal then checks the point itself, so a
// right objective at a wrong point does not pass.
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

// Each case is solved twice from a freshly built problem, once per method. A known optimum is
// compared directly; the random problems have none, so there the optimality conditions and the
// agreement of the two objectives carry the check.
TEST(Minimize, SmallProblemsReachOptimalityWithEveryMethod) {
    struct Case {
        const char* name;
        DenseProblem d;
        double known;  // NaN: check the optimality conditions only
    };
    const double unknown = std::nan("");
    const Case cases[] = {
        {"lp linked", linked_lp(false), 2.5},
        {"lp linked shared", linked_lp(true), 2.5},
        {"qp one block", separable_qp(1, false, false, 1.0), 0.25},
        {"qp five blocks shared", separable_qp(5, false, true, 2.0), 2.5},
        {"qp three blocks linked", separable_qp(3, true, false, 1.0), 0.75},
        {"qp four blocks linked shared", separable_qp(4, true, true, 1.0), 1.0},
        {"random lp 1", random_lp(1, false, 1), unknown},
        {"random lp 3", random_lp(3, false, 7), unknown},
        {"random lp 5 shared", random_lp(5, true, 11), unknown},
    };
    for (const Case& c : cases) {
        double objective[2] = {0.0, 0.0};
        const Quorvex::TYPE_COMP_DY methods[] = {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG};
        for (int mi = 0; mi < 2; ++mi) {
            SCOPED_TRACE(std::string(c.name) + (mi == 0 ? " full" : " pcg"));
            Built bp;
            build(c.d, bp);
            bp.p.type_comp_dy = methods[mi];
            // 99 is none of the statuses expected in these tests (0, -1, -2, -3), so a status that
            // was never written cannot pass for success.
            int status = 99;
            solve_quietly(bp, status);
            EXPECT_EQ(status, 0);
            EXPECT_GT(bp.p.IPit, 0);
            objective[mi] = bp.p.primal_obj;
            if (!std::isnan(c.known)) {
                // The tolerance is absolute near zero and relative for large values: 1.25e-6 for
                // the optimum 0.25 and 3.5e-6 for 2.5.
                EXPECT_NEAR(bp.p.primal_obj, c.known, 1e-6 * (1.0 + std::fabs(c.known)));
            }
            expect_optimal(c.d, bp.p, 1e-5);
        }
        EXPECT_NEAR(objective[0], objective[1], 1e-6 * (1.0 + std::fabs(objective[0])))
            << c.name;
    }
}

// Runs one Newton step and compares it with the solution of the whole unreduced system, assembled
// densely from the instance data and the solver's current point and residuals. An error in the
// reduction to dy, or in recovering dx, dz and dw from it, shows up as a difference.
TEST(Minimize, NewtonDirectionEqualsDenseNewtonSystem) {
    const DenseProblem cases[] = {random_lp(3, false, 5), separable_qp(3, true, false, 1.5)};
    for (const DenseProblem& d : cases) {
        for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
            Built bp;
            build(d, bp);
            Quorvex& p = bp.p;
            p.type_comp_dy = method;
            p.type_direction = Quorvex::NEWTON;
            // The conjugate gradient has to be solved far below the 1e-6 comparison tolerance used
            // further down, or its own truncation error would be measured. Both tolerances are set
            // before prepare_first_iteration so that they hold for this first step.
            p.min_pcgtol = 1e-12;
            p.init_pcgtol = 1e-12;
            prepare_first_iteration(p);
            p.min_Newton_direction();
            // unknowns (dx, dy, dz, dw); all bounds finite, no free variables
            const int n = p.numVars, m = p.numCons, N = 3 * n + m;
            // A is stored by rows, entry (i, j) at i * n + j, and M likewise with row length N.
            // The unknowns start at 0 for dx, n for dy, n + m for dz and 2n + m for dw. With n = 5
            // and m = 3, N is 18, dz takes columns 8 to 12 and dw columns 13 to 17.
            const std::vector<double> A = dense_A(d);
            std::vector<double> M(N * N, 0.0), rhs(N, 0.0);
            for (int j = 0; j < n; ++j) {  // A'dy - H dx + dz - dw = rc
                for (int i = 0; i < m; ++i) M[j * N + n + i] = A[i * n + j];
                // q[j] enters as the diagonal of the Hessian itself, without a factor 2. A linear
                // problem leaves this block zero.
                M[j * N + j] = d.type == Quorvex::QUADRATIC ? -d.q[j] : 0.0;
                M[j * N + n + m + j] = 1.0;
                M[j * N + 2 * n + m + j] = -1.0;
                rhs[j] = p.rc[j];
            }
            for (int i = 0; i < m; ++i) {  // A dx = rb
                for (int j = 0; j < n; ++j) M[(n + i) * N + j] = A[i * n + j];
                rhs[n + i] = p.rb[i];
            }
            // The minus sign before W comes from ds = -dx: x and s add up to the upper bound, so a
            // step in x moves s by the opposite amount and ds needs no unknown of its own.
            for (int j = 0; j < n; ++j) {  // Z dx + X dz = rxz; -W dx + S dw = rsw
                const int r1 = n + m + j, r2 = 2 * n + m + j;
                M[r1 * N + j] = p.z[j];
                M[r1 * N + n + m + j] = p.x[j];
                rhs[r1] = p.rxz[j];
                M[r2 * N + j] = -p.w[j];
                M[r2 * N + 2 * n + m + j] = p.s[j];
                rhs[r2] = p.rsw[j];
            }
            const std::vector<double> v = dense_solve(M, rhs);
            // The direct factorization is held to 1e-8; the iterative method gets 1e-6 because its
            // dy carries the remaining conjugate gradient error into dx, dz and dw.
            const double tol = method == Quorvex::FULL_CHOL ? 1e-8 : 1e-6;
            for (int j = 0; j < n; ++j) {
                EXPECT_NEAR(p.dx[j], v[j], tol * (1 + std::fabs(v[j])));
                EXPECT_NEAR(p.dz[j], v[n + m + j], tol * (1 + std::fabs(v[n + m + j])));
                EXPECT_NEAR(p.dw[j], v[2 * n + m + j], tol * (1 + std::fabs(v[2 * n + m + j])));
            }
            for (int i = 0; i < m; ++i) EXPECT_NEAR(p.dy[i], v[n + i], tol * (1 + std::fabs(v[n + i])));
        }
    }
}

// Checks the combined direction by putting it back into its equations instead of solving a
// reference system. The dual equation has no H dx term because the objective is linear here.
TEST(Minimize, SecondOrderDirectionSolvesCorrectorSystem) {
    const DenseProblem d = random_lp(2, false, 3);
    Built bp;
    build(d, bp);
    Quorvex& p = bp.p;
    p.type_comp_dy = Quorvex::FULL_CHOL;
    prepare_first_iteration(p);
    p.min_second_order_predictor_corrector_direction();
    const int n = p.numVars, m = p.numCons;
    const std::vector<double> A = dense_A(d);
    // sigma has to be read after the direction was computed, since that call replaces it; the
    // value from before would give a wrong right-hand side below.
    const double smu = p.sigma * p.mu;
    EXPECT_NE(p.sigma, 0.1);  // overwritten by (mu_aff / mu)^3
    for (int j = 0; j < n; ++j) {
        double aty = 0.0;
        for (int i = 0; i < m; ++i) aty += A[i * n + j] * p.dy[i];
        EXPECT_NEAR(aty + p.dz[j] - p.dw[j], p.rc[j], 1e-8 * (1 + std::fabs(p.rc[j])));
        // This is (x + dx)(z + dz) = sigma mu with the product dx dz replaced by the stored dxdz,
        // which makes the equation linear in the final direction. The next check does the same for
        // s and w, again with ds = -dx.
        EXPECT_NEAR(p.z[j] * p.dx[j] + p.x[j] * p.dz[j],
                    smu - p.x[j] * p.z[j] - p.dxdz[j], 1e-7 * (1 + p.x[j] * p.z[j]));
        EXPECT_NEAR(-p.w[j] * p.dx[j] + p.s[j] * p.dw[j],
                    smu - p.s[j] * p.w[j] - p.dsdw[j], 1e-7 * (1 + p.s[j] * p.w[j]));
    }
    for (int i = 0; i < m; ++i) {
        double adx = 0.0;
        for (int j = 0; j < n; ++j) adx += A[i * n + j] * p.dx[j];
        EXPECT_NEAR(adx, p.rb[i], 1e-8 * (1 + std::fabs(p.rb[i])));
    }
}

// Counts the lines that end in " CHOL", the method column of an iteration line. The banner's
// "Cholesky" differs in case and does not match, but a message ending in "switching to full CHOL"
// would, so this suits only runs that use full Cholesky from the start.
int count_iteration_lines(const std::string& out) {
    int lines = 0;
    size_t pos = 0;
    while ((pos = out.find(" CHOL\n", pos)) != std::string::npos) ++lines, ++pos;
    return lines;
}

// Each row sets the tolerances and limits, then states the exit status and iteration count: 0 for
// optimal, -1 for the iteration limit, -2 for the zero pivot limit. A limit of 0 pivots is already
// reached with none counted, hence no iteration; a limit of 1 on the singular problem stops after
// one.
TEST(Minimize, StoppingLimits) {
    struct Case {
        const char* name;
        double optim_gap;
        double optim_feas;  // optim_pfeas and optim_dfeas
        int maxiter;
        int zero_pivots;
        bool singular;
        int status;
        int ipit;  // -2: at least one
    };
    const Case cases[] = {
        {"start already optimal", 1e300, 1e300, 200, 2147483647, false, 0, 0},
        // the gap alone is no success: the infeasible start is iterated on
        {"gap met, start infeasible", 1e300, 1e-6, 200, 2147483647, false, 0, -2},
        {"maxiter 0", 1e-6, 1e-6, 0, 2147483647, false, -1, 0},
        {"maxiter negative", 1e-6, 1e-6, -3, 2147483647, false, -1, 0},
        {"maxiter 2", 1e-6, 1e-6, 2, 2147483647, false, -1, 2},
        {"zero pivot limit", 1e-6, 1e-6, 200, 1, true, -2, 1},
        {"zero pivot limit 0", 1e-6, 1e-6, 200, 0, false, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DenseProblem d = linked_lp(false);
        if (c.singular) {  // two equal rows: A Theta A' is singular
            // With two rows per block the right-hand side holds 2 + 2 block entries and then the
            // linking one. The doubled rows also have equal right-hand sides, so the constraints
            // stay consistent and only the factorization sees the dependence.
            d.m = 2;
            d.Nd = {{1, 1, 1, 1}, {1, 1, 1, 1}};
            d.rhs = {1, 1, 1, 1, 1.5};
        }
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = Quorvex::FULL_CHOL;
        bp.p.optim_gap = c.optim_gap;
        bp.p.optim_pfeas = bp.p.optim_dfeas = c.optim_feas;
        bp.p.maxiter = c.maxiter;
        bp.p.zero_pivots = c.zero_pivots;
        int status = 99;
        const std::string out = solve_quietly(bp, status);
        EXPECT_EQ(status, c.status);
        // The number of iterations is left open here; what matters is that at least one was made
        // and that both infeasibilities ended below their targets, although the gap target was met
        // from the start.
        if (c.ipit == -2) {
            EXPECT_GE(bp.p.IPit, 1);
            EXPECT_LE(bp.p.p_infeas, c.optim_feas);
            EXPECT_LE(bp.p.d_infeas, c.optim_feas);
        } else {
            EXPECT_EQ(bp.p.IPit, c.ipit);
        }
        EXPECT_EQ(count_iteration_lines(out), bp.p.IPit);
        // The column header belongs to the first iteration, so a run that stops before it must not
        // print one.
        if (c.ipit == 0) {
            EXPECT_EQ(out.find("Iter    mu"), std::string::npos);
        }
        EXPECT_GE(bp.p.wall_time, 0.0);
        EXPECT_EQ(bp.p.s, nullptr);  // work storage released, solution kept
        EXPECT_NE(bp.p.x, nullptr);
    }
}

// Zero and a negative period must both turn the check off: the solve still reaches optimality and
// no change of preconditioner is counted.
TEST(Minimize, NonpositivePreconditionerPeriodMeansNoCheck) {
    for (int period : {0, -2}) {
        DenseProblem d = random_lp(3, false, 9);
        Built bp;
        build(d, bp);
        bp.p.type_comp_dy = Quorvex::PWRS_THETA0_PCG;
        bp.p.it_Theta0PWRS = period;
        int status = 99;
        solve_quietly(bp, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(bp.p.num_prec_switches, 0);
    }
}

// Regression: after a linking row was deactivated, the full-Cholesky solve
// moved dy on that row (the row was still in A Theta A').
TEST(Minimize, FullCholeskyKeepsDeactivatedRowOut) {
    const DenseProblem d = random_lp(3, false, 21);
    Built bp;
    build(d, bp);
    Quorvex& p = bp.p;
    p.type_comp_dy = Quorvex::FULL_CHOL;
    p.type_direction = Quorvex::NEWTON;
    prepare_first_iteration(p);
    // deactivate linking row 0 as the deactivation step does
    const int row = p.numBlockCons, slack = p.numBlockVars;
    // The state of a linking row is kept in several places that must agree: the flag, the inactive
    // list with its counters, and the active list with its count. Row 0 is appended to the
    // inactive list, and row 1 moves to the front of the active list as its only entry.
    p.active_lnk[0] = false;
    p.inactive_lnk_list[p.num_inactive_lnk++] = 0;
    ++p.num_inactive_lnk_ub;
    p.active_lnk_list[0] = p.active_lnk_list[1];
    p.num_active_lnk = 1;
    // The row's slack, its multipliers and its dy entry are cleared together. dy[row] has to start
    // at zero because the check after the solve is for exactly 0.0, which holds only if the solve
    // leaves the entry alone.
    p.x[slack] = p.y[row] = p.z[slack] = p.w[slack] = p.s[slack] = p.dy[row] = 0.0;
    // The residuals and Theta still describe the point before the row was taken out, so both are
    // recomputed before the direction that uses them.
    p.min_KKT_residuals();
    p.min_compute_Theta();
    p.min_Newton_direction();
    EXPECT_EQ(p.dy[row], 0.0);
    // A copy is needed because the second call of min_Newton_direction overwrites dy.
    std::vector<double> full(p.dy, p.dy + p.numCons);

    // the block method keeps the row out by construction: same direction
    p.current_comp_dy = Quorvex::CHOL_PWRS_PCG;
    // The iteration is already prepared, so the current tolerance pcg_tol is set itself, along
    // with its lower limit, rather than the initial one.
    p.pcg_tol = p.min_pcgtol = 1e-12;
    p.min_Newton_direction();
    for (int i = 0; i < p.numCons; ++i)
        EXPECT_NEAR(p.dy[i], full[i], 1e-6 * (1 + std::fabs(full[i]))) << i;
}

const std::string kDash = std::string(104, '-') + "\n";

// Golden log of the linked LP solved by the full Cholesky method (default
// options otherwise): header, iteration lines, final objective 2.5.
TEST(Minimize, GoldenLogFullCholesky) {
    // One row x1 + x2 = 1 per block replaces the generated block matrices, which pins the instance
    // to the data the golden text was recorded for.
    DenseProblem d = linked_lp(false);
    d.Nd = {{1, 1}, {1, 1}};
    d.rhs = {1, 1, 1.5};
    Built bp;
    build(d, bp);
    bp.p.type_comp_dy = Quorvex::FULL_CHOL;
    bp.p.scale_data = bp.p.fit_start = false;  // the log of the simple start
    int status = 99;
    const std::string out = solve_quietly(bp, status);
    EXPECT_EQ(status, 0);
    // The sizes follow from the instance: 2 blocks of 2 variables plus one linking slack give 5
    // variables, and 2 block rows plus one linking row give 3 constraints. In A*A the linking row
    // meets both block rows, which do not meet each other: 2 of the 3 places below the diagonal,
    // or 66.7%. The factor adds no entry, so the fill-in is 0.0%.
    const std::string expected =
        kDash +
        "number of threads= 1\n"
        "all-block variables= 4    all-block constraints= 2    blocks= 2   linking constraints= 1\n"
        "objective is linear\n"
        "no regularization \n"
        "Cholesky solver: Ng-Peyton Sprsblkllt\n"
        "constraints= 3    variables= 5 (0 lower, 5 lower and upper, 0 free)\n"
        "linking constraints initially inactive= 0\n"
        "type of direction: automatic\n"
        "computation direction dy: full Cholesky \n"
        "subnonz(A*A)= 2             subnonz(R*R)= 2                fill-in=  0.0%\n"
        "density(A*A)= 66.7%         density(R*R)= 66.7%\n" +
        kDash +
        "Iter    mu      Primal Obj.   P. Infeas  Dual Obj.     D. Infeas   Gap     CGit    dy\n" +
        kDash;
    // A fatal check, because the parsing below cuts the log at the length of the expected header
    // and would read nonsense after a mismatch.
    ASSERT_EQ(out.substr(0, expected.size()), expected);
    // one line per iteration in the fixed format, then nothing else
    std::string lines = out.substr(expected.size());
    int count = 0;
    size_t start = 0;
    while (start < lines.size()) {
        const size_t end = lines.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = lines.substr(start, end - start);
        int it = -1, cg = -1;
        double mu, po, pi, dob, di, gap;
        char dy[8] = {0};
        // All nine columns must convert. The width in %7s leaves room for the terminating zero in
        // dy[8].
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %le %le %le %le %le %le %d %7s", &it, &mu, &po,
                              &pi, &dob, &di, &gap, &cg, dy),
                  9)
            << line;
        EXPECT_EQ(it, count);
        EXPECT_EQ(cg, 0);
        EXPECT_STREQ(dy, "CHOL");
        // 85 characters without the newline, which is why the comparison of the first line below
        // takes 86.
        EXPECT_EQ(line.size(), 85u) << line;
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, bp.p.IPit);
    // The first line pins the simple starting point. Its numbers fit together: a primal objective
    // of 30 and a dual one of -5000 give a gap of 5030 / (1 + 30) = 162.
    EXPECT_EQ(lines.substr(0, 86),
              "0    5.03e+02   3.000000e+01  6.06e+00  -5.000000e+03  0.00e+00  1.62e+02     0 "
              " CHOL\n");
}

// Removes the thread count line together with its newline, as the one line that must differ
// between the runs. The argument is a copy, and a text without that line comes back unchanged.
std::string without_thread_line(std::string out) {
    const size_t pos = out.find("number of threads= ");
    if (pos != std::string::npos) out.erase(pos, out.find('\n', pos) - pos + 1);
    return out;
}

// The log and the solution do not depend on the number of threads.
TEST(Minimize, SameOutputWithOneAndFourThreads) {
    for (Quorvex::TYPE_COMP_DY method : {Quorvex::FULL_CHOL, Quorvex::CHOL_PWRS_PCG}) {
        std::string logs[2];
        std::vector<double> xs[2];
        const int thread_counts[2] = {1, 4};
        for (int t = 0; t < 2; ++t) {
            Built bp;
            // The same seed in both rounds gives the same instance, so the thread count is the
            // only difference between the two runs.
            build(random_lp(7, false, 33), bp);
            bp.p.type_comp_dy = method;
            bp.p.threads = thread_counts[t];
            int status = 99;
            logs[t] = without_thread_line(solve_quietly(bp, status));
            EXPECT_EQ(status, 0);
            // The solution is copied out because bp, which holds the problem, ends with this round
            // of the loop.
            xs[t].assign(bp.p.x, bp.p.x + bp.p.numVars);
        }
        EXPECT_EQ(logs[0], logs[1]);
        // Exact equality without a tolerance: even the rounding must not depend on how the work is
        // divided, so a sum whose order of terms varies with the threads would fail here.
        EXPECT_EQ(xs[0], xs[1]);
    }
}

// A tolerance below 1e-12 makes every conjugate-gradient solve fail, which
// drives the fallbacks of the directions.
TEST(Minimize, FallbacksAfterFailedConjugateGradient) {
    // Each case names the starting method and the messages expected as it falls back. The theta0
    // preconditioner first gives way to the power series and that one to full Cholesky, so it
    // reports two failures; with stop set, the first failure ends the run with status -3.
    struct Case {
        const char* name;
        Quorvex::TYPE_COMP_DY method;
        bool stop;
        int status;
        const char* first_lines;  // standard output up to the first header or banner
    };
    const Case cases[] = {
        {"power series", Quorvex::CHOL_PWRS_PCG, false, 0,
         "PCG did not converge\nPWRS PCG did not converge, switching to full CHOL\n"},
        {"theta0 then power series", Quorvex::CHOL_THETA0_PCG, false, 0,
         "PCG did not converge\nTHETA0 PCG did not converge, switching to PWRS PCG\n"
         "PCG did not converge\nPWRS PCG did not converge, switching to full CHOL\n"},
        {"stop on failure", Quorvex::CHOL_PWRS_PCG, true, -3, "PCG did not converge\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built bp;
        build(separable_qp(3, true, false, 1.0), bp);
        bp.p.type_comp_dy = c.method;
        // Both tolerances are lowered, so neither the first solve nor a later, tighter one can
        // succeed.
        bp.p.init_pcgtol = bp.p.min_pcgtol = 1e-13;
        bp.p.stop_if_PCG_fails = c.stop;
        int status = 99;
        const std::string out = solve_quietly(bp, status);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(out.substr(0, std::string(c.first_lines).size()), c.first_lines) << out;
        if (c.stop) {
            // The whole output must be the failure message, which shows that the failure came
            // before the first iteration was logged.
            EXPECT_EQ(out, c.first_lines);  // no header, no iteration line
            EXPECT_EQ(bp.p.IPit, 0);
            continue;
        }
        // the full Cholesky banner follows the switch, the quadratic problem
        // continues with second-order directions: " CHOL" and CGit 0
        const std::string rest = out.substr(std::string(c.first_lines).size());
        // rfind with start position 0 can match only at the beginning, so this tests that the
        // banner follows the switch message directly.
        EXPECT_EQ(rest.rfind(kDash + "computation direction dy: full Cholesky \n", 0), 0u);
        EXPECT_NE(out.find("     0  CHOL\n"), std::string::npos);
        EXPECT_EQ(out.find(" PWRS\n"), std::string::npos);
        EXPECT_EQ(bp.p.current_direction, Quorvex::SECOND_ORDER);
        // 0.75 is the known optimum of this problem, so the fallback must still arrive at the same
        // solution.
        EXPECT_NEAR(bp.p.primal_obj, 0.75, 1e-5);
    }
}

}  // namespace
