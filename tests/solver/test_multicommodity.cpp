// Multicommodity flows: one NETWORK block per commodity tied by one linking
// row per arc (or per tied variable), every linking storage type, solved by
// full Cholesky and by the default block method. Each solution is checked
// against the optimality conditions formed with dense matrices built from
// the instance data (not from the solver's matrices), its rows against the
// instance, and its objective against the other method and the routed flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Quorvex.h"

#include "../../bench/mcf_instance.h"
#include "dense_problem.h"

namespace {

using namespace testprob;

// The dense twin of an instance: incidence matrices from the arc lists
// (column a: +1 at its source, -1 at its destination, the reverse column
// the other way; the last node has no row), linking rows entry by entry.
// For a nonlinear objective c is the gradient at x, which turns the
// stationarity check of expect_optimal into the one of the callback.
DenseProblem dense_twin(const mcf::Instance& I, const double* x) {
    DenseProblem d;
    d.k = I.k;
    d.sameN = false;
    d.m = I.nodes - 1;
    d.n = I.cols;
    d.l = I.rows;
    const int A = I.arcs;
    std::vector<double> inc(static_cast<size_t>(d.m) * d.n, 0.0);
    for (int j = 0; j < d.n; ++j) {
        const int a = j % A;
        const int from = j < A ? I.src[a] : I.dst[a], to = j < A ? I.dst[a] : I.src[a];
        if (from < d.m) inc[static_cast<size_t>(from) * d.n + j] += 1.0;
        if (to < d.m) inc[static_cast<size_t>(to) * d.n + j] -= 1.0;
    }
    d.Nd.assign(d.k, inc);
    d.Ld.assign(d.k, std::vector<double>(static_cast<size_t>(d.l) * d.n));
    for (int b = 0; b < d.k; ++b)
        for (int r = 0; r < d.l; ++r)
            for (int j = 0; j < d.n; ++j) d.Ld[b][static_cast<size_t>(r) * d.n + j] = I.link_coef(b, r, j);
    const int nb = d.k * d.n, nv = nb + d.l;
    d.c.assign(nv, 0.0);
    d.u.assign(nv, 0.0);
    for (int j = 0; j < nb; ++j) {
        d.c[j] = I.cost[j];
        if (I.spec.nonlinear) d.c[j] += 3.0 * I.cubic.r[j] * x[j] * x[j];
        d.u[j] = 1e128;
    }
    for (int r = 0; r < d.l; ++r) d.u[nb + r] = I.slack_ub[r];
    for (int b = 0; b < d.k; ++b)
        for (int v = 0; v < d.m; ++v) d.rhs.push_back(I.supply[static_cast<size_t>(b) * I.nodes + v]);
    for (int r = 0; r < d.l; ++r) d.rhs.push_back(I.cap[r]);
    return d;
}

// The solver's targets are relative (1e-6 of the norms of c and b), so
// the componentwise conditions are checked at 1e-6 (1 + ||c||).
double optimality_tol(const mcf::Instance& I) {
    double cc = 0.0;
    for (double c : I.cost) cc += c * c;
    return 1e-6 * (1.0 + std::sqrt(cc));
}

struct Solved {
    int status = 99;
    double obj = 0.0;
    std::string log;
};

// Solves the instance by `method` and checks the point: optimality
// conditions, rows from the instance data, no cost above the routed flow's.
Solved solve_and_check(const mcf::Spec& spec, Quorvex::TYPE_COMP_DY method, int threads = 1) {
    mcf::Instance I;
    mcf::build(I, spec);
    Quorvex& p = *I.p;
    p.type_comp_dy = method;
    p.threads = threads;
    Solved s;
    testing::internal::CaptureStdout();
    s.status = p.minimize();
    s.log = testing::internal::GetCapturedStdout();
    s.obj = p.primal_obj;
    EXPECT_EQ(s.status, 0);
    const mcf::Violation v = mcf::violation(I, p.x);
    EXPECT_LT(v.conservation, 1e-7);
    // the primal target of the stopping test (the rows' data are of order 1)
    EXPECT_LT(v.linking, 1e-6);
    EXPECT_LT(v.bounds, 1e-7);
    expect_optimal(dense_twin(I, p.x), p, optimality_tol(I));
    // the routed flow is feasible, so the optimum costs at most as much
    double routed = 0.0;
    for (size_t j = 0; j < I.flow.size(); ++j) {
        const double f = I.flow[j];
        routed += I.cost[j] * f + (spec.nonlinear ? I.cubic.r[j] * f * f * f : 0.0);
    }
    EXPECT_LE(s.obj, routed * (1.0 + 1e-9));
    return s;
}

// 8 nodes, 18 arcs.
mcf::Spec small(mcf::LinkKind link, int k, bool oriented, bool shared_n, bool shared_l,
                bool nonlinear = false) {
    return mcf::make_spec(k, 8, 18, link, oriented, shared_n, shared_l, nonlinear, 7 + k);
}

TEST(Multicommodity, EveryLinkingKindIsOptimalByBothMethods) {
    using namespace mcf;
    const Spec cases[] = {
        small(IDENTITY_LINK, 3, true, true, true),
        small(IDENTITY_LINK, 4, false, false, true),
        small(DIAGONAL_LINK, 3, true, true, true),
        small(DIAGONAL_LINK, 5, true, false, false),
        small(IDTY_IDTY_LINK, 4, false, true, true),
        small(IDTY_IDTY_LINK, 3, false, false, false),
        small(DIAG_DIAG_LINK, 3, false, true, true),
        small(DIAG_DIAG_LINK, 4, false, false, false),
        small(DENSE_DIAG_DIAG_LINK, 3, true, true, true),
        small(DENSE_DIAG_DIAG_LINK, 4, true, false, false),
        small(SPLITTING_LINK, 3, true, true, true),
        small(SPLITTING_LINK, 6, false, false, true),
    };
    for (const Spec& s : cases) {
        SCOPED_TRACE(std::string(link_name(s.link)) + (s.oriented ? " oriented" : " nonoriented") +
                     (s.shared_n ? " sharedN" : "") + (s.shared_l ? " sharedL" : "") + " k=" +
                     std::to_string(s.commodities));
        const Solved full = solve_and_check(s, Quorvex::FULL_CHOL);
        const Solved block = solve_and_check(s, Quorvex::CHOL_PWRS_PCG);
        EXPECT_NEAR(block.obj, full.obj, 1e-6 * (1.0 + std::fabs(full.obj)));
    }
}

TEST(Multicommodity, SeparableNonlinearCostsAreOptimalByBothMethods) {
    using namespace mcf;
    for (const Spec& s : {small(IDENTITY_LINK, 3, true, true, true, true),
                          small(DIAG_DIAG_LINK, 3, false, false, false, true)}) {
        SCOPED_TRACE(link_name(s.link));
        const Solved full = solve_and_check(s, Quorvex::FULL_CHOL);
        const Solved block = solve_and_check(s, Quorvex::CHOL_PWRS_PCG);
        EXPECT_NEAR(block.obj, full.obj, 1e-6 * (1.0 + std::fabs(full.obj)));
    }
}

// With hundreds of linking rows the factor of the whole A Theta A' is dense;
// the dense Schur complement of the linking rows is factored instead, and
// the full matrix is never assembled: with fewer than 200 linking rows from
// the start when it is estimated cheap, from 200 on (formed by panels)
// always after the conjugate gradient, on the move away from it (by the
// default rule once it gets expensive, or by gap_changeChol at once). The
// solution is optimal and the same for 1 and 4 threads.
TEST(Multicommodity, ManyLinkingRowsMoveToTheDenseSchurComplement) {
    mcf::Spec s = small(mcf::IDENTITY_LINK, 3, true, true, true);
    s.nodes = 40;
    s.arcs = 220;
    s.demands = 6;
    mcf::Spec few = s;
    few.arcs = 150;
    const Solved full_many = solve_and_check(s, Quorvex::FULL_CHOL);
    const Solved full_few = solve_and_check(few, Quorvex::FULL_CHOL);
    struct Mode {
        bool many;  // 220 linking rows, else 150
        bool at_start;
        double gap_change;
        const char* text;
        bool starts;  // the dense solve takes over before any conjugate gradient
    };
    const Mode modes[] = {
        {false, true, 0.0, "starting with dense Schur complement\n", true},
        {true, true, 0.0, "switching to dense Schur complement", false},
        {true, false, 0.0, "switching to dense Schur complement", false},
        {true, false, 1e300, "switching to dense Schur complement: gap < 1e+300", false},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.text);
        const Solved& full = mode.many ? full_many : full_few;
        std::vector<double> x[2];
        for (int t = 0; t < 2; ++t) {
            mcf::Instance I;
            mcf::build(I, mode.many ? s : few);
            if (mode.many)
                ASSERT_GE(I.rows, 200);
            else
                ASSERT_LT(I.rows, 200);
            Quorvex& p = *I.p;
            p.dense_schur_at_start = mode.at_start;
            p.whole_factor_max_entries = 0.0;  // never the whole factor instead
            p.gap_changeChol = mode.gap_change;
            p.threads = t == 0 ? 1 : 4;
            // the path of the simple start on the data as given, on which
            // the gap rule moves the solve before the conjugate gradient does
            p.scale_data = p.fit_start = false;
            testing::internal::CaptureStdout();
            const int status = p.minimize();
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(status, 0);
            EXPECT_EQ(log.find("subnonz(A*A)="), std::string::npos) << "the full factor was made";
            EXPECT_NE(log.find(mode.text), std::string::npos);
            EXPECT_EQ(log.find("starting with dense"), mode.starts ? log.find(mode.text)
                                                                   : std::string::npos);
            // no conjugate gradient at all when the dense solve starts
            if (mode.starts) {
                EXPECT_EQ(p.CGit_total, 0);
            }
            EXPECT_EQ(log.find("switching to full CHOL"), std::string::npos);
            const mcf::Violation v = mcf::violation(I, p.x);
            EXPECT_LT(std::max({v.conservation, v.linking, v.bounds}), 1e-7);
            expect_optimal(dense_twin(I, p.x), p, optimality_tol(I));
            EXPECT_NEAR(p.primal_obj, full.obj, 1e-6 * (1.0 + std::fabs(full.obj)));
            x[t].assign(p.x, p.x + p.numVars);
        }
        EXPECT_EQ(x[0], x[1]);
    }
}

// Above dense_schur_max_rows active rows the conjugate gradient is not left
// by choice, however it does; a failed one and gap_changeChol still move,
// to the dense Schur complement, never to the whole factor.
TEST(Multicommodity, AboveTheDenseLimitOnlyForcedMovesLeaveTheConjugateGradient) {
    mcf::Spec s = small(mcf::IDENTITY_LINK, 3, true, true, true);
    s.nodes = 40;
    s.arcs = 220;
    s.demands = 6;
    const Solved full = solve_and_check(s, Quorvex::FULL_CHOL);
    struct Mode {
        double gap_change, pcg_tol;
        const char* text;  // the move, or null for none
    };
    const Mode modes[] = {
        {0.0, -1.0, nullptr},
        {1e300, -1.0, "switching to dense Schur complement: gap < 1e+300"},
        {0.0, 1e-300, "PWRS PCG did not converge, switching to dense Schur complement"},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.text ? mode.text : "no move");
        mcf::Instance I;
        mcf::build(I, s);
        Quorvex& p = *I.p;
        ASSERT_GT(p.numLinkCons, 200);
        p.dense_schur_max_rows = 100;
        p.gap_changeChol = mode.gap_change;
        if (mode.pcg_tol > 0.0) p.init_pcgtol = p.min_pcgtol = mode.pcg_tol;
        testing::internal::CaptureStdout();
        const int status = p.minimize();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(log.find("subnonz(A*A)="), std::string::npos) << "the whole factor was made";
        EXPECT_EQ(log.find("full CHOL"), std::string::npos);
        if (mode.text) {
            EXPECT_NE(log.find(mode.text), std::string::npos);
        } else {
            EXPECT_EQ(log.find("dense Schur"), std::string::npos);
        }
        expect_optimal(dense_twin(I, p.x), p, optimality_tol(I));
        EXPECT_NEAR(p.primal_obj, full.obj, 1e-6 * (1.0 + std::fabs(full.obj)));
    }
}

// A small problem whose whole normal matrix has a sparse factor (and whose
// W_b are sparse: 80 nodes, 90 arcs) starts with that factor: announced, its banner (with the whole factor's fill) before
// the header, no conjugate gradient, the optimum of full Cholesky, the same
// bits for 1 and 4 threads. The entry limit decides at its exact value;
// without the direct start the conjugate gradient runs.
TEST(Multicommodity, SmallSparseProblemStartsWithTheWholeFactor) {
    mcf::Spec s = small(mcf::IDENTITY_LINK, 3, true, true, true);
    s.nodes = 80;
    s.arcs = 90;
    s.demands = 6;
    const Solved full = solve_and_check(s, Quorvex::FULL_CHOL);
    struct Run {
        int status;
        std::string log;
        double obj;
        long long cg;
        std::vector<double> x;
    };
    auto run = [&](int threads, double max_entries, bool at_start) {
        mcf::Instance I;
        mcf::build(I, s);
        Quorvex& p = *I.p;
        p.threads = threads;
        p.dense_schur_at_start = at_start;
        if (max_entries >= 0.0) p.whole_factor_max_entries = max_entries;
        testing::internal::CaptureStdout();
        Run r;
        r.status = p.minimize();
        r.log = testing::internal::GetCapturedStdout();
        r.obj = p.primal_obj;
        r.cg = p.CGit_total;
        r.x.assign(p.x, p.x + p.numVars);
        if (r.status == 0) expect_optimal(dense_twin(I, p.x), p, optimality_tol(I));
        return r;
    };
    const Run one = run(1, -1.0, true), four = run(4, -1.0, true);
    for (const Run* r : {&one, &four}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->cg, 0);
        EXPECT_NEAR(r->obj, full.obj, 1e-6 * (1.0 + std::fabs(full.obj)));
        const std::string banner = "starting with full Cholesky\n" + std::string(104, '-') +
                                   "\ncomputation direction dy: full Cholesky \nsubnonz(A*A)=";
        EXPECT_EQ(r->log.find(banner), 0u) << r->log.substr(0, 400);
        EXPECT_LT(r->log.find(banner), r->log.find("number of threads="));
        EXPECT_EQ(r->log.find("dense Schur"), std::string::npos);
    }
    EXPECT_EQ(one.x, four.x);

    // the factor's entries: the off-diagonal ones of the banner and the diagonal
    const size_t at = one.log.find("subnonz(R*R)=");
    ASSERT_NE(at, std::string::npos);
    mcf::Instance I;
    mcf::build(I, s);
    const double entries = std::stod(one.log.substr(at + 13)) + I.p->numCons;
    EXPECT_NE(run(1, entries, true).log.find("starting with full Cholesky"), std::string::npos);
    EXPECT_NE(run(1, entries - 1.0, true).log.find("starting with dense Schur complement"),
              std::string::npos);
    const Run cg = run(1, -1.0, false);
    EXPECT_EQ(cg.status, 0);
    EXPECT_EQ(cg.log.find("starting with"), std::string::npos);
    EXPECT_GT(cg.cg, 0);
}

TEST(Multicommodity, SameSolutionWithOneAndFourThreads) {
    const mcf::Spec s = small(mcf::DIAGONAL_LINK, 9, true, false, false);
    std::vector<double> x[2];
    for (int t = 0; t < 2; ++t) {
        mcf::Instance I;
        mcf::build(I, s);
        I.p->threads = t == 0 ? 1 : 4;
        testing::internal::CaptureStdout();
        EXPECT_EQ(I.p->minimize(), 0);
        testing::internal::GetCapturedStdout();
        x[t].assign(I.p->x, I.p->x + I.p->numVars);
    }
    EXPECT_EQ(x[0], x[1]);
}

// D of a shared SPLITTING link over four blocks (split size 2, D of order 6,
// shift 2) against its definition Theta0 + sum_b L_b Theta_b L_b' formed
// densely, with deactivated rows as unit rows without couplings.
TEST(Multicommodity, SplittingLinkNormalBlockKeepsDeactivatedRowsApart) {
    const int k = 4, s = 2, cols = 5, m = (k - 1) * s;
    MatrixQuorvex L;
    L.create_splitting_matrix(k, 1, 2);
    std::vector<int> offset(k + 1);
    for (int b = 0; b <= k; ++b) offset[b] = b * cols;
    std::vector<double> theta(k * cols + m);
    for (size_t j = 0; j < theta.size(); ++j) theta[j] = 0.5 + 0.25 * static_cast<double>(j % 7);
    for (const std::vector<int>& inactive : {std::vector<int>{}, std::vector<int>{2},
                                             std::vector<int>{0, 5}, std::vector<int>{1, 3}}) {
        SCOPED_TRACE(inactive.size());
        bool active[m];
        for (int i = 0; i < m; ++i) active[i] = true;
        for (int i : inactive) active[i] = false;
        // dense reference: row g*s+t is +1 at column 1+t of block g, -1 at block g+1
        std::vector<double> want(m * m, 0.0);
        for (int i = 0; i < m; ++i) want[i * m + i] = active[i] ? theta[k * cols + i] : 1.0;
        for (int b = 0; b < k; ++b)
            for (int t = 0; t < s; ++t) {
                const double th = theta[offset[b] + 1 + t];
                for (int g1 = 0; g1 < k - 1; ++g1)
                    for (int g2 = 0; g2 < k - 1; ++g2) {
                        const int i = g1 * s + t, c = g2 * s + t;
                        const double li = g1 == b ? 1.0 : (g1 + 1 == b ? -1.0 : 0.0);
                        const double lc = g2 == b ? 1.0 : (g2 + 1 == b ? -1.0 : 0.0);
                        if (active[i] && active[c]) want[i * m + c] += li * th * lc;
                    }
            }
        MatrixQuorvex D;
        D.m = D.n = m;
        D.type = TRIDIAG_SHIFTED;
        D.analyze_D_tridiag_shifted(k, true, &L);
        D.compute_D_tridiag_shifted(k, true, &L, active, offset.data(), theta.data());
        for (int i = 0; i < m; ++i)
            for (int c = 0; c < m; ++c) {
                double got = 0.0;
                if (c == i) got = D.tridiag_diag[i];
                if (c == i + s) got = D.tridiag_offdiag[i];
                if (i == c + s) got = D.tridiag_offdiag[c];
                EXPECT_DOUBLE_EQ(got, want[i * m + c]) << "(" << i << "," << c << ")";
            }
    }
}

}  // namespace
