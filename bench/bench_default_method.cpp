// The default method (block Cholesky + conjugate gradient on the linking
// rows) against full Cholesky on generated block-angular LPs and QPs.
//
// Every instance has k blocks N_b (m x n: a diagonal entry 3 in the first
// m columns keeps the rows of full rank, two more random entries per
// column) and l linking rows L_b (each column enters one random linking row
// with probability 0.3). A point x0 strictly inside the bounds meets every
// row, so the problem is feasible; the bounds are finite, so it is bounded.
// Variants: shared blocks (N_0 for all), mixed signs (matrix entries and
// costs of both signs), degenerate costs (0 or 1, ties everywhere), tight
// linking rows (slack range 0.01), a quadratic objective, and the general
// form (ranges and inequality rows, lower bounds of both signs, and free
// variables, kept free in the quadratic case) that minimize converts to the
// standard form.
//
// For each instance: full Cholesky at T threads, the default method at 1
// and T threads (the two must agree exactly). The table shows status,
// iterations, conjugate-gradient iterations, the method at the end (CG, or
// FC after a switch to a direct solve: full Cholesky or the dense Schur
// complement), the relative primal
// infeasibility of the final point (recomputed here from the generated
// data), the objective, the wall times (fastest of `repeat` solves, default
// 3), the threads the solver's team really used at T and the checks:
// status 0, primal
// infeasibility <= 1e-6, objective within 1e-6 of full Cholesky's,
// iterations <= 1.5 x full Cholesky's + 5, same result at 1 and T threads.
// With an MPS directory, each instance is also written there (fresh object,
// write_mps) for the peer solvers.
//
// Usage: bench_default_method [threads] [mps_dir|-] [name-filter|-] [repeat]
#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Quorvex.h"

namespace {

const double INF = 1e128;

struct Shape {
    const char* name;
    int k, m, n, l;
    bool qp, shared, general, mixed, degenerate, tight;
};

struct Triplets {
    std::vector<int> row, col;
    std::vector<double> val;
};

// The generated data, kept to rebuild the object and to check the result.
struct Instance {
    Shape shape;
    std::vector<Triplets> N, L;  // N: 1 when shared, else k; L: k
    std::vector<double> c, q, lo, up, lhs, rhs;  // general form over block vars / rows
    std::vector<double> slack_up;                // standard form: linking slack bounds
};

// Activities of the block rows and of the linking rows (block variables
// only) at x.
std::vector<double> row_activities(const Instance& in, const double* x) {
    const Shape& s = in.shape;
    const int mb = s.k * s.m;
    std::vector<double> act(mb + s.l, 0.0);
    for (int b = 0; b < s.k; ++b) {
        const Triplets& t = in.N[s.shared ? 0 : b];
        for (size_t e = 0; e < t.val.size(); ++e)
            act[b * s.m + t.row[e]] += t.val[e] * x[b * s.n + t.col[e]];
        const Triplets& lt = in.L[b];
        for (size_t e = 0; e < lt.val.size(); ++e)
            act[mb + lt.row[e]] += lt.val[e] * x[b * s.n + lt.col[e]];
    }
    return act;
}

Instance generate(const Shape& s, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    auto sign = [&]() { return (s.mixed && uni(gen) < 0.5) ? -1.0 : 1.0; };
    Instance in;
    in.shape = s;
    const int nmat = s.shared ? 1 : s.k;
    in.N.resize(nmat);
    for (Triplets& t : in.N) {
        for (int j = 0; j < s.n; ++j) {
            const size_t first = t.row.size();
            if (j < s.m) t.row.push_back(j), t.col.push_back(j), t.val.push_back(3.0);
            for (int e = 0; e < 2; ++e) {
                const int i = static_cast<int>(uni(gen) * s.m) % s.m;
                const double v = sign() * (0.5 + uni(gen));
                if (std::find(t.row.begin() + first, t.row.end(), i) != t.row.end()) continue;
                t.row.push_back(i), t.col.push_back(j), t.val.push_back(v);
            }
        }
    }
    in.L.resize(s.k);
    for (Triplets& t : in.L)
        for (int j = 0; j < s.n; ++j)
            if (uni(gen) < 0.3) {
                t.row.push_back(static_cast<int>(uni(gen) * s.l) % s.l);
                t.col.push_back(j);
                t.val.push_back(sign() * (0.5 + uni(gen)));
            }

    const int nb = s.k * s.n, mb = s.k * s.m;
    in.c.resize(nb);
    in.q.assign(nb, 0.0);
    in.lo.assign(nb, 0.0);
    in.up.assign(nb, 10.0);
    std::vector<double> x0(nb);
    for (int j = 0; j < nb; ++j) {
        if (s.degenerate)
            in.c[j] = uni(gen) < 0.5 ? 0.0 : 1.0;
        else
            in.c[j] = s.mixed ? 2.0 * uni(gen) - 1.0 : 0.1 + uni(gen);
        if (s.qp) in.q[j] = 0.1 + uni(gen);
        const int local = j % s.n;
        if (s.general && local < s.m / 2 && uni(gen) < 0.1) {
            in.lo[j] = -INF, in.up[j] = INF;  // free; its own equality row bounds it
            x0[j] = 6.0 * uni(gen) - 3.0;
        } else if (s.general && uni(gen) < 0.3) {
            in.lo[j] = -5.0, in.up[j] = 5.0;
            x0[j] = 8.0 * uni(gen) - 4.0;
        } else {
            x0[j] = 2.0 + 6.0 * uni(gen);
        }
    }
    const std::vector<double> act = row_activities(in, x0.data());
    in.lhs.resize(mb + s.l);
    in.rhs.resize(mb + s.l);
    const double range = s.tight ? 0.01 : 10.0;
    in.slack_up.assign(s.l, range);
    for (int i = 0; i < mb; ++i) {
        in.lhs[i] = in.rhs[i] = act[i];
        // general form: some block rows are '>=' rows, not those that bound
        // a free variable
        if (s.general && i % s.m >= s.m / 2 && uni(gen) < 0.3) in.lhs[i] = act[i] - 1.0,
                                                                in.rhs[i] = INF;
    }
    for (int i = 0; i < s.l; ++i) {
        // standard form: L x + s = b with s in [0, range], x0's slack mid-range
        in.rhs[mb + i] = act[mb + i] + 0.5 * range;
        in.lhs[mb + i] = in.rhs[mb + i] - range;
        if (s.general && uni(gen) < 0.5) in.lhs[mb + i] = -INF;  // a '<=' row
    }
    return in;
}

void make_matrix(MatrixQuorvex& M, int rows, int cols, const Triplets& t) {
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(rows, cols, static_cast<int>(t.val.size()), ir, ic, a);
    for (size_t e = 0; e < t.val.size(); ++e) ir[e] = t.row[e], ic[e] = t.col[e], a[e] = t.val[e];
}

struct Built {
    std::unique_ptr<MatrixQuorvex[]> N, L;
    Quorvex p;
};

void build(const Instance& in, Built& out) {
    const Shape& s = in.shape;
    const int nmat = s.shared ? 1 : s.k;
    out.N.reset(new MatrixQuorvex[nmat]);
    out.L.reset(new MatrixQuorvex[s.k]);
    for (int b = 0; b < nmat; ++b) make_matrix(out.N[b], s.m, s.n, in.N[b]);
    for (int b = 0; b < s.k; ++b) make_matrix(out.L[b], s.l, s.n, in.L[b]);
    const Quorvex::TYPE_PROBLEM type = s.qp ? Quorvex::QUADRATIC : Quorvex::LINEAR;
    const int nb = s.k * s.n, mb = s.k * s.m;
    double *c, *q;
    if (s.general) {
        double *lo, *up, *lhs, *rhs;
        out.p.create_problem(type, c, q, nullptr, nullptr, lo, up, lhs, rhs, s.k, s.shared,
                             out.N.get(), false, out.L.get());
        // the linking slacks are fixed at 0: the rows' ranges hold the links
        for (int j = 0; j < out.p.numVars; ++j)
            lo[j] = j < nb ? in.lo[j] : 0.0, up[j] = j < nb ? in.up[j] : 0.0;
        for (int i = 0; i < mb + s.l; ++i) lhs[i] = in.lhs[i], rhs[i] = in.rhs[i];
    } else {
        double *up, *rhs;
        out.p.create_problem(type, c, q, nullptr, nullptr, up, rhs, s.k, s.shared, out.N.get(),
                             false, out.L.get());
        for (int j = 0; j < nb; ++j) up[j] = in.up[j];
        for (int i = 0; i < s.l; ++i) up[nb + i] = in.slack_up[i], c[nb + i] = 0.0;
        for (int i = 0; i < mb + s.l; ++i) rhs[i] = in.rhs[i];
        if (q)
            for (int i = 0; i < s.l; ++i) q[nb + i] = 0.0;
    }
    for (int j = 0; j < out.p.numVars; ++j) {
        c[j] = j < nb ? in.c[j] : 0.0;
        if (q) q[j] = j < nb ? in.q[j] : 0.0;
    }
}

// Relative violation of the rows and bounds at the final point, from the
// generated data: ||violation|| / (1 + ||b||).
double primal_infeasibility(const Instance& in, const Quorvex& p) {
    const Shape& s = in.shape;
    const int nb = s.k * s.n, mb = s.k * s.m;
    const double* x = s.general ? p.stdForm->xOrig : p.x;
    const std::vector<double> act = row_activities(in, x);
    double viol2 = 0.0, b2 = 0.0;
    auto add = [&](double v) { viol2 += v * v; };
    for (int i = 0; i < mb + s.l; ++i) {
        double lo = in.lhs[i], hi = in.rhs[i];
        if (!s.general && i >= mb) {
            // L x + s = b with the solver's slack s in [0, range]
            const double sl = x[nb + i - mb];
            add(act[i] + sl - hi);
            add(std::max(0.0, -sl));
            add(std::max(0.0, sl - in.slack_up[i - mb]));
            b2 += hi * hi;
            continue;
        }
        if (lo > -INF) add(std::max(0.0, lo - act[i]));
        if (hi < INF) add(std::max(0.0, act[i] - hi));
        b2 += (hi < INF ? hi * hi : lo * lo);
    }
    for (int j = 0; j < nb; ++j) {
        if (in.lo[j] > -INF) add(std::max(0.0, in.lo[j] - x[j]));
        if (in.up[j] < INF) add(std::max(0.0, x[j] - in.up[j]));
    }
    return std::sqrt(viol2) / (1.0 + std::sqrt(b2));
}

struct Result {
    int status = 0, it = 0, cg = 0, threads = 0;
    bool ended_full = false;  // the solve ended under full Cholesky
    double obj = 0.0, pinf = 0.0, time = 0.0;
    std::vector<double> x;
};

Result solve(const Instance& in, int method, int threads) {
    Built bt;
    build(in, bt);
    bt.p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(method);
    bt.p.threads = threads;
    // the solver's log goes to the null device; the table stays on stdout
    std::fflush(stdout);
    const int saved = dup(1);
    const int sink = open("/dev/null", O_WRONLY);
    if (sink >= 0) dup2(sink, 1);
    const double t0 = omp_get_wtime();
    Result r;
    r.status = bt.p.minimize();
    r.time = omp_get_wtime() - t0;
    std::cout.flush();
    std::fflush(stdout);
    if (saved >= 0) dup2(saved, 1), close(saved);
    if (sink >= 0) close(sink);
    r.it = bt.p.IPit;
    r.threads = bt.p.threads_used;
    r.cg = bt.p.CGit_total;
    r.ended_full = bt.p.current_comp_dy == Quorvex::FULL_CHOL;
    r.obj = bt.p.primal_obj + (bt.p.stdForm ? bt.p.stdForm->objConstant : 0.0);
    r.pinf = primal_infeasibility(in, bt.p);
    const int nx = in.shape.k * in.shape.n;
    const double* x = in.shape.general ? bt.p.stdForm->xOrig : bt.p.x;
    r.x.assign(x, x + nx);
    return r;
}

// The first of `repeat` solves with the fastest wall time of them all.
Result solve_fastest(const Instance& in, int method, int threads, int repeat) {
    Result best = solve(in, method, threads);
    for (int r = 1; r < repeat; ++r) best.time = std::min(best.time, solve(in, method, threads).time);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
    const char* mps_dir = argc > 2 && std::strcmp(argv[2], "-") != 0 ? argv[2] : nullptr;
    const char* filter = argc > 3 && std::strcmp(argv[3], "-") != 0 ? argv[3] : nullptr;
    const int repeat = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;

    //   name         k     m    n    l   qp  shared general mixed degen tight
    const Shape shapes[] = {
        {"lp50", 50, 40, 100, 10, false, false, false, false, false, false},
        {"lp100s", 100, 30, 80, 20, false, true, false, false, false, false},
        {"qp100", 100, 40, 100, 30, true, false, false, false, false, false},
        {"lp200mix", 200, 30, 90, 40, false, false, false, true, false, false},
        {"lp200deg", 200, 30, 90, 30, false, false, false, false, true, false},
        {"lp300", 300, 60, 150, 30, false, false, false, false, false, false},
        {"qp300s", 300, 40, 120, 50, true, true, false, false, false, false},
        {"lp400tight", 400, 20, 60, 80, false, false, false, false, false, true},
        {"gen150", 150, 30, 80, 20, false, false, true, true, false, false},
        {"genqp300", 300, 20, 60, 40, true, false, true, true, false, false},
        {"lp500degt", 500, 30, 80, 100, false, false, false, true, true, true},
        {"lp1000", 1000, 20, 50, 50, false, false, false, false, false, false},
        {"qp1000s", 1000, 20, 50, 100, true, true, false, true, false, false},
    };

    std::printf("threads %d; default = block Cholesky + CG, full = full Cholesky\n", threads);
    std::printf(
        "%-11s %5s %8s %4s | %4s %4s %6s %3s %8s %16s %8s %8s %3s | %4s %4s %16s %8s %3s | %8s "
        "%5s %s\n",
        "instance", "k", "m x n", "l", "st", "it", "CGit", "end", "pinf", "objective", "t(1)",
        "t(T)", "thr", "st", "it", "objective", "t(T)", "thr", "rel.obj", "T/T", "checks");
    int failed = 0;
    unsigned seed = 1000;
    for (const Shape& s : shapes) {
        ++seed;
        if (filter && !std::strstr(s.name, filter)) continue;
        const Instance in = generate(s, seed);
        if (mps_dir) {
            Built bt;
            build(in, bt);
            const std::string name = std::string(mps_dir) + "/" + s.name;
            bt.p.write_mps(name.c_str());
        }
        const Result full = solve_fastest(in, Quorvex::FULL_CHOL, threads, repeat);
        const Result def1 = solve_fastest(in, Quorvex::CHOL_PWRS_PCG, 1, repeat);
        const Result defT = solve_fastest(in, Quorvex::CHOL_PWRS_PCG, threads, repeat);
        const double rel = std::fabs(defT.obj - full.obj) / std::max(1.0, std::fabs(full.obj));
        const bool same = def1.it == defT.it && def1.obj == defT.obj && def1.x == defT.x;
        std::string checks;
        if (defT.status != 0) checks += " status";
        if (!(defT.pinf <= 1e-6)) checks += " pinf";
        if (!(rel <= 1e-6)) checks += " obj";
        if (defT.it > 1.5 * full.it + 5) checks += " its";
        if (!same) checks += " threads";
        if (full.status != 0 || !(full.pinf <= 1e-6)) checks += " (full cholesky)";
        if (!checks.empty()) ++failed;
        char dims[32];
        std::snprintf(dims, sizeof dims, "%dx%d", s.m, s.n);
        std::printf(
            "%-11s %5d %8s %4d | %4d %4d %6d %3s %8.1e %16.9e %8.3f %8.3f %3d | %4d %4d %16.9e "
            "%8.3f %3d | %8.1e %5s %s\n",
            s.name, s.k, dims, s.l, defT.status, defT.it, defT.cg, defT.ended_full ? "FC" : "CG",
            defT.pinf, defT.obj, def1.time, defT.time, defT.threads, full.status, full.it,
            full.obj, full.time, full.threads, rel,
            same ? "same" : "DIFF", checks.empty() ? "ok" : checks.c_str());
        std::fflush(stdout);
    }
    std::printf("%d instance(s) failing a check\n", failed);
    return failed == 0 ? 0 : 1;
}
