// Validation against peer solvers. Draws random general-form block-angular
// LPs and QPs from a seed (mixed signs, free and one-sided variables, bad
// scaling, ranged, free and tight rows, shared blocks, several linking
// matrix kinds, infeasible and unbounded cases), writes each with write_mps,
// solves it in memory with both normal-equation methods at 1 and 4 threads,
// reads the file back with read_mps and solves that too, and runs the peer
// solvers on the file. One row per instance: statuses, objectives, the peer
// objective, the relative difference, the violation of the original bounds
// and rows by xOrig, and a verdict.
//
//   bench_validate [--n N] [--seed S] [--first I] [--clp PATH] [--ipopt PATH]
//                  [--std] [--keep] [--dir DIR] [--maxk K] [--only lp|qp] [--big]
//                  [--dependent]
//   bench_validate --seed S --solve-id I [--method M] [--split] [--no-scale]
//                  [--no-fit] [--no-deact]
//
// --clp names the Clp driver (run with "dual" and "barrier"), --ipopt the
// Ipopt driver (run on QPs); without them the peer column stays empty.
// --peer-seconds limits each peer run (default 60).
// --big draws larger blocks (up to 12 rows, 28 columns) and 1 to 500 linking
// rows (with --maxk 3000 for up to 3,000 blocks).
// --dependent replaces, in three instances of four, a block or linking row
// by a combination of 2 or 3 others plus a perturbation of about 1e-10 (or
// none), with the sides from the feasible point (make_dependent); the dep
// column tells which. Ipopt also runs on such LPs. Their verdict accepts
// any peer's optimum, and -1 or -5 where the peers disagree
// (dependent_verdict); the last line counts them. Without it the instances
// are those of the same seed as before.
// --std also writes the standard-form file and has the peers solve it.
// --solve-id solves one generated instance in memory with the solver's log
// (method M as type_comp_dy, the data as given with --no-scale, the simple
// start with --no-fit, every linking row kept active with --no-deact).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "StdForm.h"
#include "dense_blocks.h"
#include "quiet_output.h"

namespace {

const double INF = 1e128;

enum LinkKind { L_IJA, L_ROWWISE, L_COLWISE, L_IDENTITY, L_DIAGONAL, L_KINDS };
const char* link_name[] = {"ija", "row", "col", "idty", "diag"};

enum Intent { FEASIBLE, INFEASIBLE, UNBOUNDED };
const char* intent_name[] = {"feas", "infeas", "unbnd"};

// A general-form instance held densely (row-major blocks) so that the point
// returned can be checked against the data independently of the library.
struct Instance {
    int id = 0;
    Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR;
    Intent intent = FEASIBLE;
    int k = 1, m = 1, n = 1, links = 0;
    bool sameN = false, sameL = false, badscale = false;
    LinkKind lkind = L_IJA;
    std::vector<std::vector<double>> N, L;  // k or 1 each
    std::vector<double> c, q, l, u, lhs, rhs;
    // A row replaced by a combination of others (see make_dependent):
    // dep_row its index (block rows first; block 0 when N is shared), -1
    // for none; dep_how 'b' block rows of its block, 'l' other linking
    // rows, 'f' block rows feeding a linking row; dep_eps the size of the
    // perturbation relative to the row's largest entry (0: exact).
    int dep_row = -1, dep_sources = 0, dep_kind = 0;
    char dep_how = '-';
    double dep_eps = 0.0;
};

const char* row_kind_name[] = {"eq", "le", "ge", "rg", "fr"};

using bench::pow10;

// Replaces one row of t by a combination of 2 or 3 other rows, with a
// perturbation of about 1e-10 (relative to the row's largest entry) on 1 to
// 3 of its coefficients, or none (exact dependence, up to rounding). The
// sides of every row are computed afterwards from x0, so the instance stays
// feasible. A linking row takes part only with its slack fixed at x0 (a
// free slack keeps the rows independent). Draws from its own generator, so
// that the instances without it stay the same.
void make_dependent(Instance& t, std::vector<double>& x0, std::mt19937_64& g) {
    auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
    auto I = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
    const int k = t.k, m = t.m, n = t.n, nl = t.links, nb = k * n, mb = k * m;
    const bool general_L = nl > 0 && t.lkind != L_IDENTITY && t.lkind != L_DIAGONAL;
    std::vector<char> modes;
    if (m >= 3) modes.push_back('b');
    if (general_L && nl >= 3) modes.push_back('l');
    // a shared linking matrix meets one block matrix only when N is shared
    if (general_L && m >= 2 && (t.sameN || !t.sameL)) modes.push_back('f');
    if (modes.empty()) return;
    const char how = modes[I(0, static_cast<int>(modes.size()) - 1)];
    const int pool = how == 'l' ? nl - 1 : how == 'b' ? m - 1 : m;
    const int nsrc = std::min(pool, I(2, 3));
    const int target = how == 'b' ? I(0, m - 1) : I(0, nl - 1);
    // distinct source rows, not the target when they are of its kind
    std::vector<int> src;
    while (static_cast<int>(src.size()) < nsrc) {
        const int r = I(0, (how == 'l' ? nl : m) - 1);
        if (how != 'f' && r == target) continue;
        if (std::find(src.begin(), src.end(), r) != src.end()) continue;
        src.push_back(r);
    }
    std::vector<double> a(nsrc);
    for (double& v : a) {
        v = U(0.3, 2.0) * (I(0, 1) ? 1 : -1);
        if (I(0, 3) == 0) v = std::round(v) == 0.0 ? 1.0 : std::round(v);
    }
    const double eps = I(0, 3) == 0 ? 0.0 : pow10(g, -10.5, -9.5);
    // the matrix whose new row takes the perturbation
    std::vector<double>* perturbed = nullptr;
    auto combine = [&](std::vector<double>& out, const std::vector<double>& from) {
        for (int j = 0; j < n; ++j) {
            double v = 0.0;
            for (int s = 0; s < nsrc; ++s) v += a[s] * from[src[s] * n + j];
            out[target * n + j] = v;
        }
    };
    if (how == 'b') {
        const int b = t.sameN ? 0 : I(0, k - 1);
        combine(t.N[b], t.N[b]);
        perturbed = &t.N[b];
        t.dep_row = b * m + target;
    } else {
        const int nL = static_cast<int>(t.L.size());
        for (int b = 0; b < nL; ++b) {
            if (how == 'l') combine(t.L[b], t.L[b]);
            else combine(t.L[b], t.N[t.sameN ? 0 : b]);
        }
        perturbed = &t.L[I(0, nL - 1)];
        t.dep_row = mb + target;
        std::vector<int> fixed{target};
        if (how == 'l') fixed.insert(fixed.end(), src.begin(), src.end());
        for (int r : fixed) t.l[nb + r] = t.u[nb + r] = x0[nb + r];
    }
    if (eps > 0.0) {
        std::vector<double>& B = *perturbed;
        double big = 0.0;
        for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(B[target * n + j]));
        if (big == 0.0) big = 1.0;
        const int np = I(1, std::min(3, n));
        for (int p = 0; p < np; ++p)
            B[target * n + I(0, n - 1)] += (I(0, 1) ? 1 : -1) * eps * big;
    }
    t.dep_how = how;
    t.dep_sources = nsrc;
    t.dep_eps = eps;
}

Instance draw(int id, std::mt19937_64& g, int maxk, int only, bool big,
              std::mt19937_64* dep = nullptr) {
    auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
    auto I = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
    Instance t;
    t.id = id;
    t.type = only == 1 ? Quorvex::LINEAR
             : only == 2 ? Quorvex::QUADRATIC
                         : (I(0, 2) == 0 ? Quorvex::QUADRATIC : Quorvex::LINEAR);
    const int r = I(0, 9);
    t.intent = r == 0 ? INFEASIBLE : r == 1 ? UNBOUNDED : FEASIBLE;
    const int sz = I(0, 9);
    const int kmax = std::max(1, maxk);
    t.k = sz < 4 ? I(1, std::min(4, kmax))
          : sz < 8 ? I(std::min(5, kmax), std::min(40, kmax))
                   : I(std::min(41, kmax), kmax);
    t.m = big ? I(1, 12) : I(1, 6);
    t.n = t.m + (big ? I(1, 16) : I(1, 8));
    t.sameN = I(0, 2) == 0;
    t.sameL = I(0, 2) == 0;
    t.badscale = I(0, 1) == 1;
    t.lkind = static_cast<LinkKind>(I(0, L_KINDS - 1));
    if ((t.lkind == L_IDENTITY || t.lkind == L_DIAGONAL) && t.n > 8) t.lkind = L_IJA;
    if (big) {
        // 1 to 500 linking rows, log-uniform, so that the conjugate
        // gradient, the dense Schur complement and its panel formation all
        // take turns; the dense copy of per-block linking matrices is kept
        // under about 6e6 entries by fewer blocks.
        t.links = I(0, 3) == 0 ? I(1, 10) : static_cast<int>(std::lround(pow10(g, 1, std::log10(500.0))));
        if (!t.sameL && static_cast<double>(t.k) * t.links * t.n > 6e6)
            t.k = std::max(2, static_cast<int>(6e6 / (static_cast<double>(t.links) * t.n)));
    } else {
        t.links = I(0, 3) == 0 ? 0 : I(1, 6);
    }
    if (t.lkind == L_IDENTITY || t.lkind == L_DIAGONAL) t.links = t.n;
    if (t.links == 0) t.lkind = L_IJA;
    if (t.lkind == L_IDENTITY) t.sameL = true;
    const int k = t.k, m = t.m, n = t.n, nl = t.links;
    const int nb = k * n, nv = nb + nl, mb = k * m, nc = mb + nl;

    // Column and row scales by position within a block (shared blocks keep
    // one matrix, so a scale cannot differ between blocks).
    std::vector<double> cs(n, 1.0), rs(m, 1.0), ls(nl, 1.0);
    if (t.badscale) {
        for (double& v : cs) v = pow10(g, -2, 2);
        for (double& v : rs) v = pow10(g, -2, 2);
        if (t.lkind != L_IDENTITY)
            for (double& v : ls) v = pow10(g, -2, 2);
    }
    auto entry = [&](double density) {
        if (U(0, 1) > density) return 0.0;
        double v = U(0.5, 2.0) * (I(0, 3) == 0 ? -1 : 1);
        if (I(0, 5) == 0) v = std::round(v);  // repeated values: degeneracy
        return v == 0.0 ? 1.0 : v;
    };
    const int nN = t.sameN ? 1 : k, nL = nl == 0 ? 0 : (t.sameL ? 1 : k);
    t.N.assign(nN, std::vector<double>(m * n, 0.0));
    for (auto& B : t.N) bench::fill_block_rows(B, m, n, entry, rs, cs);
    // Each block column lies in about 3 linking rows of many (half of few).
    const double ldens = big ? std::min(0.5, 3.0 / std::max(1, nl) + 0.01) : 0.5;
    t.L.assign(nL, std::vector<double>(nl * n, 0.0));
    for (auto& B : t.L) {
        for (int i = 0; i < nl; ++i)
            for (int j = 0; j < n; ++j) {
                if (t.lkind == L_IDENTITY || t.lkind == L_DIAGONAL) {
                    if (i == j) B[i * n + j] = t.lkind == L_IDENTITY ? 1.0 : entry(1.0) * ls[i];
                } else {
                    B[i * n + j] = entry(ldens) * ls[i] * cs[j];
                }
            }
    }
    auto Nb = [&](int b) -> const std::vector<double>& { return t.N[t.sameN ? 0 : b]; };
    auto Lb = [&](int b) -> const std::vector<double>& { return t.L[t.sameL ? 0 : b]; };

    // A point x0 inside the bounds; kinds: boxed, lower, upper, free, fixed.
    t.l.assign(nv, 0.0);
    t.u.assign(nv, 0.0);
    std::vector<double> x0(nv);
    std::vector<int> varpos(n);
    for (int& v : varpos) v = I(0, 9) < 4 ? 0 : I(1, 4);
    const bool shared = t.sameN || t.sameL;
    for (int j = 0; j < nv; ++j) {
        const double sc = j < nb ? cs[j % n] : 1.0;
        const int kind = (shared && j < nb) ? varpos[j % n] : (I(0, 9) < 4 ? 0 : I(1, 4));
        bench::draw_column(kind, g, INF, t.l[j], t.u[j], x0[j]);
        if (t.l[j] != -INF) t.l[j] /= sc;
        if (t.u[j] != INF) t.u[j] /= sc;
        x0[j] /= sc;
    }
    if (dep) make_dependent(t, x0, *dep);
    // Rows: kinds equality, <=, >=, range, free; shared blocks use one kind
    // per position (a shared linking matrix cannot take different slack
    // columns per block, so sameL alone keeps one kind per position too). Linking rows are tight (equal or a narrow range) often.
    const std::vector<double> act = bench::row_activities(k, m, n, nl, Nb, Lb, x0);
    t.lhs.assign(nc, 0.0);
    t.rhs.assign(nc, 0.0);
    std::vector<int> rowkind(nc);
    std::vector<int> poskind(m);
    for (int& v : poskind) v = I(0, 9) < 5 ? 0 : I(1, 4);
    for (int i = 0; i < nc; ++i) {
        int kind;
        if (i < mb)
            kind = shared ? poskind[i % m] : (I(0, 9) < 5 ? 0 : I(1, 4));
        else
            kind = I(0, 9) < 4 ? 0 : (I(0, 2) == 0 ? 3 : I(1, 4));
        rowkind[i] = kind;
        if (i == t.dep_row) t.dep_kind = kind;
        const double a = act[i], sc = 1.0 + std::fabs(a);
        const double gap = (i >= mb && I(0, 1)) ? 1e-3 * sc : U(0, 1) * sc;
        const double share = kind == 3 ? U(0, 1) : 0.0;
        bench::row_sides(kind, a, gap, share, INF, t.lhs[i], t.rhs[i]);
    }
    // Costs c = A' y + z with y and z of the signs that make the dual
    // feasible, so that a feasible instance has a finite optimum.
    std::vector<double> y(nc, 0.0);
    for (int i = 0; i < nc; ++i) {
        const double v = I(0, 2) == 0 ? 0.0 : U(0, 3);  // zeros: degenerate
        switch (rowkind[i]) {
            case 0:
                y[i] = (i >= mb && t.l[nb + i - mb] == -INF && t.u[nb + i - mb] == INF) ? 0.0
                                                                                  : (I(0, 1) ? v : -v);
                break;
            case 3: y[i] = i < mb ? (I(0, 1) ? v : -v) : 0.0; break;
            case 1: y[i] = i < mb ? -v : 0.0; break;
            case 2: y[i] = i < mb ? v : 0.0; break;
            default: y[i] = 0.0; break;
        }
    }
    // The standard form keeps a linking slack's cost only when the slack is
    // fixed, or sits in an equality row with at least one finite bound.
    auto costly_slack_ok = [&](int j) {
        if (t.l[j] == t.u[j]) return true;
        return rowkind[mb + j - nb] == 0 && (t.l[j] != -INF || t.u[j] != INF);
    };
    t.c.assign(nv, 0.0);
    for (int b = 0; b < k; ++b)
        for (int j = 0; j < n; ++j) {
            double v = 0.0;
            for (int i = 0; i < m; ++i) v += Nb(b)[i * n + j] * y[b * m + i];
            for (int i = 0; i < nl; ++i) v += Lb(b)[i * n + j] * y[mb + i];
            t.c[b * n + j] = v;
        }
    for (int i = 0; i < nl; ++i) t.c[nb + i] = y[mb + i];
    for (int j = 0; j < nv; ++j) {
        const bool lo = t.l[j] != -INF, up = t.u[j] != INF;
        // A linking slack has a cost only on an equality row (or when fixed):
        // the standard form cannot keep a costed slack of an inequality.
        if (j >= nb && !costly_slack_ok(j)) continue;
        const double v = I(0, 2) == 0 ? 0.0 : U(0, 2) / (j < nb ? cs[j % n] : 1.0);
        if (lo && up) t.c[j] += I(0, 1) ? v : -v;
        else if (lo) t.c[j] += v;
        else if (up) t.c[j] -= v;
    }
    if (t.type == Quorvex::QUADRATIC) {
        t.q.assign(nv, 0.0);
        std::vector<bool> qzero(n);
        for (int j = 0; j < n; ++j) qzero[j] = I(0, 3) == 0;
        for (int j = 0; j < nv; ++j) {
            const double sc = j < nb ? cs[j % n] : 1.0;
            bool zero = (shared && j < nb) ? qzero[j % n] : I(0, 3) == 0;
            if (j >= nb && !costly_slack_ok(j)) zero = true;
            t.q[j] = zero ? 0.0 : U(0.1, 3) / (sc * sc);
        }
    }
    if (t.badscale) {  // costs over 1e-3 .. 1e5 overall
        const double f = pow10(g, -3, 3);
        for (double& v : t.c) v *= f;
        for (double& v : t.q) v *= f;
    }
    if (t.intent == INFEASIBLE) {
        // Push one row beyond what its variables' bounds allow, or contradict
        // an equality with the bounds of a fixed variable.
        const int i = I(0, nc - 1);
        double hi = 0.0;  // max of the row over the box
        bool finite = true;
        auto add = [&](double a, int j) {
            if (a == 0.0) return;
            const double bnd = a > 0 ? t.u[j] : t.l[j];
            if (std::fabs(bnd) >= INF) finite = false;
            else hi += a * bnd;
        };
        if (i < mb) {
            const int b = i / m;
            for (int j = 0; j < n; ++j) add(Nb(b)[(i % m) * n + j], b * n + j);
        } else {
            for (int b = 0; b < k; ++b)
                for (int j = 0; j < n; ++j) add(Lb(b)[(i - mb) * n + j], b * n + j);
            add(1.0, nb + i - mb);
        }
        if (finite && !(i < mb && shared)) {
            t.lhs[i] = hi + 1.0 + std::fabs(hi) * 0.1;
            t.rhs[i] = INF;
            // the row is no longer an equality: its slack keeps no cost
            // unless fixed (the standard form refuses it)
            const int js = nb + i - mb;
            if (i >= mb && t.l[js] != t.u[js]) {
                t.c[js] = 0.0;
                if (!t.q.empty()) t.q[js] = 0.0;
            }
        } else {
            t.intent = FEASIBLE;  // no finite reach to exceed: keep it feasible
        }
    } else if (t.intent == UNBOUNDED) {
        // A variable with a cost that pulls it to a missing bound, and
        // present in no row.
        const int j = shared ? I(0, nb - 1) % n : I(0, nb - 1);
        if (shared) {
            // the pattern of free columns must stay the same in every block
            for (int b = 0; b < k; ++b) {
                t.l[b * n + j] = -INF, t.u[b * n + j] = INF;
                if (t.type == Quorvex::QUADRATIC) t.q[b * n + j] = 0.0;
            }
        }
        if (t.type != Quorvex::QUADRATIC) {
            t.l[j] = -INF, t.u[j] = INF;
            t.c[j] = 1.0;
        } else {
            t.l[j] = -INF, t.u[j] = INF;
            t.c[j] = 1.0;
            t.q[j] = 0.0;
        }
        const int b = j / n, jj = j % n;
        if (!t.sameN) {
            for (int i = 0; i < m; ++i) t.N[b][i * n + jj] = 0.0;
        }
        // With shared blocks the column stays in its rows; the peer decides.
    }
    return t;
}

// The block in the storage form of a link kind's number (the ija form for
// the special kinds, which build their own matrices).
void make_matrix(MatrixQuorvex& M, int m, int n, const std::vector<double>& d, int form) {
    bench::dense_to_matrix(M, m, n, d,
                           form == L_ROWWISE   ? bench::DenseForm::ROWWISE
                           : form == L_COLWISE ? bench::DenseForm::COLWISE
                                               : bench::DenseForm::IJA);
}

struct Built {
    std::unique_ptr<MatrixQuorvex[]> N, L;
    Quorvex p;
};

void build(const Instance& t, Built& s, int nform) {
    const int nN = static_cast<int>(t.N.size()), nL = static_cast<int>(t.L.size());
    s.N.reset(new MatrixQuorvex[nN]);
    for (int b = 0; b < nN; ++b) make_matrix(s.N[b], t.m, t.n, t.N[b], nform);
    if (t.links > 0) {
        s.L.reset(new MatrixQuorvex[nL]);
        for (int b = 0; b < nL; ++b) {
            if (t.lkind == L_IDENTITY) {
                s.L[b].create_identity_matrix(t.n);
            } else if (t.lkind == L_DIAGONAL) {
                double* d;
                s.L[b].create_diagonal_matrix(t.n, d);
                for (int j = 0; j < t.n; ++j) d[j] = t.L[b][j * t.n + j];
            } else {
                make_matrix(s.L[b], t.links, t.n, t.L[b], t.lkind);
            }
        }
    }
    double *c, *q, *l, *u, *lhs, *rhs;
    s.p.create_problem(t.type, c, q, nullptr, nullptr, l, u, lhs, rhs, t.k, t.sameN, s.N.get(),
                       t.sameL, s.L.get());
    for (int j = 0; j < s.p.numVars; ++j) {
        c[j] = t.c[j];
        if (q) q[j] = t.q[j];
        l[j] = t.l[j];
        u[j] = t.u[j];
    }
    for (int i = 0; i < s.p.numCons; ++i) lhs[i] = t.lhs[i], rhs[i] = t.rhs[i];
    s.p.output = Quorvex::NONE;
}

// Largest violation of the original bounds and rows at x, each relative to
// 1 + |bound or side|.
// where (if given) receives the worst one: a column j as j, a row i as
// -1 - i (block rows first, then linking rows).
double violation(const Instance& t, const double* x, int* where = nullptr) {
    return bench::worst_violation(t, x, INF, where);
}

double objective(const Instance& t, const double* x) {
    double f = 0.0;
    for (size_t j = 0; j < t.c.size(); ++j) {
        f += t.c[j] * x[j];
        if (!t.q.empty()) f += 0.5 * t.q[j] * x[j] * x[j];
    }
    return f;
}

struct Run {
    int status = 99;  // 99: not run; 98: raised
    double obj = NAN, viol = NAN, fx = NAN;
    int its = 0;
    std::string err;
};

Run solve(Built& s, const Instance* t, int method, int threads) {
    Run r;
    Quorvex& p = s.p;
    p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(method);
    p.threads = threads;
    p.output = Quorvex::NONE;
    // The solver's log goes to standard output; keep it out of the table.
    const bench::QuietOutput quiet;
    try {
        r.status = p.minimize();
        r.its = p.IPit;
        const double cst = (p.stdForm != nullptr) ? p.stdForm->objConstant : 0.0;
        r.obj = p.primal_obj + cst;
        if (t && p.stdForm && p.stdForm->xOrig) {
            r.viol = violation(*t, p.stdForm->xOrig);
            r.fx = objective(*t, p.stdForm->xOrig);
        }
    } catch (ExceptionQuorvex& e) {
        r.status = 98;
        r.err = "E" + std::to_string(e.code);
    } catch (std::exception& e) {
        r.status = 98;
        r.err = e.what();
    }
    return r;
}

// Peer result: 0 optimal, 1 infeasible, 2 unbounded, 3 other / not run.
struct Peer {
    int state = 3;
    double obj = NAN;
    std::string text;
};

int peer_seconds = 60;

Peer run_peer(const std::string& exe, const std::string& file, const char* how) {
    Peer r;
    if (exe.empty()) return r;
    // A peer that hangs (Clp's barrier does on some files) counts as undecided.
    std::string cmd = "timeout " + std::to_string(peer_seconds) + " '" + exe + "' '" + file + "'" +
                      (how ? std::string(" ") + how : "") + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    char buf[4096];
    std::string all;
    while (fgets(buf, sizeof buf, f)) all += buf;
    pclose(f);
    r.text = all;
    // Both drivers print "... status=S ... obj=V ...". Clp: 0 optimal,
    // 1 primal infeasible, 2 dual infeasible; Ipopt: 0 or 1 solved,
    // 2 infeasible, 4 diverging iterates.
    const bool ipopt = all.find("IPOPT") != std::string::npos;
    const size_t ps = all.find("status="), po = all.find("obj=");
    if (ps == std::string::npos) return r;
    const int st = std::atoi(all.c_str() + ps + 7);
    if (ipopt) r.state = st == 0 || st == 1 ? 0 : st == 2 ? 1 : st == 4 ? 2 : 3;
    else r.state = st == 0 ? 0 : st == 1 ? 1 : st == 2 ? 2 : 3;
    if (r.state == 0) {
        if (po == std::string::npos) r.state = 3;
        else r.obj = std::strtod(all.c_str() + po + 4, nullptr);
    }
    return r;
}

double reldiff(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// The generator of the dependent rows, apart from the instance's own.
std::mt19937_64 dependence_generator(unsigned long seed, int id) {
    std::seed_seq sq{seed, static_cast<unsigned long>(id), 0x6465705fUL};
    return std::mt19937_64(sq);
}

// Three instances in four get a dependent row.
std::mt19937_64* pick_dependent(std::mt19937_64& g) {
    return std::uniform_int_distribution<int>(0, 3)(g) == 0 ? nullptr : &g;
}

// "b3p eq": block rows (b), linking rows (l) or block rows feeding a
// linking row (f), the number of rows combined, perturbed (p) or exact (x),
// and the kind of the replaced row.
std::string dependence_text(const Instance& t) {
    if (t.dep_row < 0) return "-";
    return std::string(1, t.dep_how) + std::to_string(t.dep_sources) + (t.dep_eps > 0 ? "p " : "x ") +
           row_kind_name[t.dep_kind];
}

// Verdict on a run of an instance with a dependent row, whose peers may
// each find a different optimum within the row tolerance: status 0 agrees
// when its objective is a peer's optimum and its point holds the rows;
// -1 or -5 agrees when the decided peers disagree among themselves, or
// agree on infeasible or unbounded. Empty when it agrees.
std::string dependent_verdict(const Run& r, bool checked_point, const std::vector<const Peer*>& decided) {
    bool agree = !decided.empty();
    for (const Peer* p : decided)
        if (p->state != decided[0]->state ||
            (p->state == 0 && reldiff(p->obj, decided[0]->obj) > 1e-6))
            agree = false;
    if (r.status == 0) {
        bool viol_only = false;
        for (const Peer* p : decided) {
            if (p->state != 0 || reldiff(r.obj, p->obj) > 1e-6) continue;
            if (checked_point && reldiff(r.fx, p->obj) > 1e-6) continue;
            if (checked_point && !(r.viol <= 1e-6)) { viol_only = true; continue; }
            return "";
        }
        if (viol_only) return "viol";
        return agree && decided[0]->state != 0 ? std::string("0 on ") +
                   (decided[0]->state == 1 ? "infeasible" : "unbounded") : "obj";
    }
    if (r.status == -1 || r.status == Quorvex::STATUS_DIVERGED)
        return agree && decided[0]->state == 0 ? "status" : "";
    return "status";
}

}  // namespace

int main(int argc, char** argv) {
    int count = 20, first = 0, maxk = 300, only = 0;
    unsigned long seed = 1;
    bool split = false, std_file = false, keep = false, verbose = false;
    bool no_scale = false, no_fit = false, big = false, no_deact = false, dependent = false;
    std::string clp, ipopt, dir, solve_file;
    int solve_method = 0, solve_id = -1;
    for (int a = 1; a < argc; ++a) {
        std::string o = argv[a];
        auto next = [&]() -> std::string {
            if (a + 1 >= argc) { std::fprintf(stderr, "missing value after %s\n", o.c_str()); std::exit(255); }
            return argv[++a];
        };
        if (o == "--n") count = std::stoi(next());
        else if (o == "--seed") seed = std::stoul(next());
        else if (o == "--first") first = std::stoi(next());
        else if (o == "--maxk") maxk = std::stoi(next());
        else if (o == "--clp") clp = next();
        else if (o == "--ipopt") ipopt = next();
        else if (o == "--dir") dir = next();
        else if (o == "--solve") solve_file = next();
        else if (o == "--solve-id") solve_id = std::stoi(next());
        else if (o == "--method") solve_method = std::stoi(next());
        else if (o == "--std") std_file = true;
        else if (o == "--split") split = true;
        else if (o == "--no-scale") no_scale = true;
        else if (o == "--no-fit") no_fit = true;
        else if (o == "--no-deact") no_deact = true;
        else if (o == "--peer-seconds") peer_seconds = std::stoi(next());
        else if (o == "--keep") keep = true;
        else if (o == "--big") big = true;
        else if (o == "--dependent") dependent = true;
        else if (o == "--verbose") verbose = true;
        else if (o == "--only") { std::string v = next(); only = v == "lp" ? 1 : v == "qp" ? 2 : 0; }
        else { std::fprintf(stderr, "unknown option %s\n", o.c_str()); return 255; }
    }
    if (solve_id >= 0) {
        // One generated instance, in memory, with the solver's log.
        std::mt19937_64 gen(seed * 1000003ULL + static_cast<unsigned long>(solve_id));
        std::mt19937_64 dgen = dependence_generator(seed, solve_id);
        Instance t = draw(solve_id, gen, maxk, only, big, dependent ? pick_dependent(dgen) : nullptr);
        if (t.dep_row >= 0) std::printf("dependent row %d: %s\n", t.dep_row, dependence_text(t).c_str());
        if (std::getenv("ROUND14")) {
            auto r14 = [](std::vector<double>& v) {
                char b[64];
                for (double& x : v) { std::snprintf(b, sizeof b, "%.14g", x); x = std::strtod(b, nullptr); }
            };
            const std::string w = std::getenv("ROUND14");
            if (w.find("N") != std::string::npos) for (auto& B : t.N) r14(B);
            if (w.find("c") != std::string::npos) r14(t.c);
            if (w.find("l") != std::string::npos) r14(t.l);
            if (w.find("u") != std::string::npos) r14(t.u);
            if (w.find("s") != std::string::npos) r14(t.lhs), r14(t.rhs);
        }
        Built s;
        build(t, s, solve_method == 0 ? L_ROWWISE : L_IJA);
        s.p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(solve_method);
        if (split) s.p.freevars = Quorvex::SPLIT;
        if (no_scale) s.p.scale_data = false;
        if (no_fit) s.p.fit_start = false;
        if (no_deact) s.p.deactivateLnk = false;
        const int st = s.p.minimize();
        const double oc = s.p.stdForm ? s.p.stdForm->objConstant : 0.0;
        int at = 0;
        const double viol = s.p.stdForm ? violation(t, s.p.stdForm->xOrig, &at) : -1.0;
        std::printf("status %d objective %.12g viol %.3g at %s %d\n", st, s.p.primal_obj + oc,
                    viol, at < 0 ? "row" : "column", at < 0 ? -1 - at : at);
        std::printf("dual %.12g gap %.3g p_infeas %.3g d_infeas %.3g iterations %d\n",
                    s.p.dual_obj + oc, s.p.gap, s.p.p_infeas, s.p.d_infeas, s.p.IPit);
        return 0;
    }
    if (!solve_file.empty()) {
        // One file, with the solver's log: for looking into a disagreement.
        Quorvex p;
        p.read_mps(solve_file.c_str());
        p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(solve_method);
        const int st = p.minimize();
        std::printf("status %d objective %.12g\n", st,
                    p.primal_obj + (p.stdForm ? p.stdForm->objConstant : 0.0));
        return 0;
    }
    if (dir.empty()) {
        dir = (std::filesystem::temp_directory_path() /
               ("bench_validate." + std::to_string(getpid()))).string();
    }
    std::filesystem::create_directories(dir);

    std::printf("%-4s %-2s %-6s %4s %2s %2s %2s %-4s %-3s %s| %-14s %-14s | %-22s %-9s %-9s %-9s | %s\n",
                "id", "ty", "intent", "k", "m", "n", "nl", "L", "sNL", dependent ? "dep    " : "",
                "st pc1 pc4 fc1 fc4 rt", "objective", "peer", "reldiff", "viol", "its pc/fc", "verdict");
    int nok = 0, nbad = 0, nunk = 0;
    // instances with a dependent row: all, agreeing at an optimum, ending
    // honestly, missed, undecided, and those whose peers disagree
    int ndep = 0, dep_opt = 0, dep_honest = 0, dep_miss = 0, dep_unk = 0, dep_split = 0;
    for (int id = 0; id < first + count; ++id) {
        std::mt19937_64 gen(seed * 1000003ULL + static_cast<unsigned long>(id));
        std::mt19937_64 dgen = dependence_generator(seed, id);
        const Instance t = draw(id, gen, maxk, only, big, dependent ? pick_dependent(dgen) : nullptr);
        if (id < first) continue;
        // The writers add the extension to the name they are given.
        const std::string base = dir + "/v" + std::to_string(seed) + "_" + std::to_string(id);
        const std::string sbase = dir + "/s" + std::to_string(seed) + "_" + std::to_string(id);
        const std::string file = base + ".mps", sfile = sbase + ".mps";
        std::string werr;
        try {
            Built w;
            build(t, w, t.lkind == L_COLWISE ? L_COLWISE : L_IJA);
            w.p.write_mps(base.c_str());
            if (std_file) w.p.convert_to_std_and_write_mps(sbase.c_str());
        } catch (ExceptionQuorvex& e) {
            werr = "write E" + std::to_string(e.code);
        }
        Run runs[4];
        int idx = 0;
        for (int method : {0, 1})
            for (int th : {1, 4}) {
                Built s;
                build(t, s, method == 0 ? L_ROWWISE : L_IJA);
                runs[idx++] = solve(s, &t, method, th);
            }
        Run rt;
        if (werr.empty()) {
            Built s;
            try {
                s.p.read_mps(file.c_str());
                if (keep) s.p.write_mps((base + "_back").c_str());
                rt = solve(s, nullptr, 0, 1);
            } catch (ExceptionQuorvex& e) {
                rt.status = 98;
                rt.err = "read E" + std::to_string(e.code);
            }
        }
        // Peers: Clp dual and barrier on every file, Ipopt on QPs and on
        // LPs with a dependent row (a third optimum within the tolerances).
        Peer pd, pb, pi;
        if (werr.empty()) {
            if (t.type == Quorvex::LINEAR) pd = run_peer(clp, file, "dual");
            pb = run_peer(clp, file, "barrier");
            if (t.type == Quorvex::QUADRATIC || t.dep_row >= 0) pi = run_peer(ipopt, file, nullptr);
        }
        // Reference: for LPs Clp dual (barrier as a check), for QPs Ipopt
        // and Clp barrier when they agree.
        Peer ref = t.type == Quorvex::LINEAR ? pd : pi;
        if (t.type == Quorvex::QUADRATIC && ref.state == 0 && pb.state == 0 &&
            reldiff(pb.obj, ref.obj) > 1e-6)
            ref.state = 3;
        if (t.type == Quorvex::LINEAR && ref.state == 3 && pb.state != 3) ref = pb;
        if (t.type == Quorvex::QUADRATIC && ref.state == 3 && pi.text.empty()) ref = pb;
        if (std_file && werr.empty() && ref.state == 0) {
            Peer ps = run_peer(clp, sfile, t.type == Quorvex::LINEAR ? "dual" : "barrier");
            if (ps.state != 0 || reldiff(ps.obj, ref.obj) > 1e-6)
                werr = "stdfile peer " + std::to_string(ps.state) + " " + std::to_string(ps.obj);
        }
        std::string verdict;
        double worstdiff = 0.0, worstviol = 0.0;
        // peers that decided, for the verdict on a dependent row
        std::vector<const Peer*> decided;
        for (const Peer* p : {&pd, &pb, &pi})
            if (p->state != 3) decided.push_back(p);
        if (!werr.empty()) {
            verdict = "BAD " + werr;
        } else if (t.dep_row >= 0 && decided.empty()) {
            verdict = "peer?";
        } else if (t.dep_row >= 0) {
            for (const Run* r : {&runs[0], &runs[1], &runs[2], &runs[3], &rt}) {
                const std::string v = dependent_verdict(*r, r != &rt, decided);
                if (!v.empty() && verdict.find(v) == std::string::npos)
                    verdict += (verdict.empty() ? "BAD " : "+") + v;
                if (r->status != 0) continue;
                // the nearest peer optimum, for the table
                double d = HUGE_VAL;
                for (const Peer* p : decided)
                    if (p->state == 0) d = std::min(d, reldiff(r->obj, p->obj));
                if (d != HUGE_VAL) worstdiff = std::max(worstdiff, d);
                if (r != &rt) worstviol = std::max(worstviol, r->viol);
            }
        } else if (ref.state == 3) {
            verdict = "peer?";
        } else if (ref.state == 0) {
            bool good = true;
            for (const Run* r : {&runs[0], &runs[1], &runs[2], &runs[3], &rt}) {
                if (r->status != 0) { good = false; continue; }
                worstdiff = std::max(worstdiff, reldiff(r->obj, ref.obj));
                if (r != &rt) {
                    worstviol = std::max(worstviol, r->viol);
                    worstdiff = std::max(worstdiff, reldiff(r->fx, ref.obj));
                }
            }
            if (!good) verdict = "BAD status";
            if (worstdiff > 1e-6) verdict += verdict.empty() ? "BAD obj" : "+obj";
            if (worstviol > 1e-6) verdict += verdict.empty() ? "BAD viol" : "+viol";
        } else {
            for (const Run* r : {&runs[0], &runs[1], &runs[2], &runs[3], &rt})
                if (r->status == 0) verdict = "BAD 0 on " + std::string(ref.state == 1 ? "infeasible" : "unbounded");
        }
        if (werr.empty() && (runs[0].status != runs[1].status || runs[2].status != runs[3].status ||
                             (runs[0].obj != runs[1].obj && !(std::isnan(runs[0].obj) && std::isnan(runs[1].obj))) ||
                             (runs[2].obj != runs[3].obj && !(std::isnan(runs[2].obj) && std::isnan(runs[3].obj)))))
            verdict += verdict.empty() ? "BAD threads" : "+threads";
        bool peers_split = false;  // the decided peers disagree
        for (const Peer* p : decided)
            peers_split = peers_split || p->state != decided[0]->state ||
                    (p->state == 0 && reldiff(p->obj, decided[0]->obj) > 1e-6);
        if (verdict.empty()) verdict = "ok";
        if (verdict == "ok") ++nok;
        else if (verdict == "peer?") ++nunk;
        else ++nbad;
        if (t.dep_row >= 0) {
            ++ndep;
            bool all_zero = true;
            for (const Run* r : {&runs[0], &runs[1], &runs[2], &runs[3], &rt})
                all_zero = all_zero && r->status == 0;
            if (verdict == "ok") ++(all_zero ? dep_opt : dep_honest);
            else if (verdict == "peer?") ++dep_unk;
            else ++dep_miss;
            if (peers_split) ++dep_split;
        }
        char st[64];
        auto sc = [](const Run& r) { return r.status == 99 ? std::string("-") : r.status == 98 ? r.err : std::to_string(r.status); };
        std::snprintf(st, sizeof st, "%s %s %s %s %s", sc(runs[0]).c_str(), sc(runs[1]).c_str(),
                      sc(runs[2]).c_str(), sc(runs[3]).c_str(), sc(rt).c_str());
        char dep[16] = "";
        if (dependent) std::snprintf(dep, sizeof dep, "%-6s ", dependence_text(t).c_str());
        std::printf("%-4d %-2s %-6s %4d %2d %2d %2d %-4s %d%d  %s| %-22s %-14.7g | %-6s %-14.7g %-9.1e %-9.1e %3d/%-3d | %s\n",
                    id, t.type == Quorvex::LINEAR ? "lp" : "qp", intent_name[t.intent], t.k, t.m,
                    t.n, t.links, link_name[t.lkind], t.sameN, t.sameL, dep, st, runs[2].obj,
                    ref.state == 0 ? "opt" : ref.state == 1 ? "infeas" : ref.state == 2 ? "unbnd" : "?",
                    ref.obj, worstdiff, worstviol, runs[0].its, runs[2].its, verdict.c_str());
        if (verbose && (verdict != "ok" || (t.dep_row >= 0 && peers_split))) {
            std::printf("    pc1 %.10g pc4 %.10g fc1 %.10g fc4 %.10g rt %.10g | dual %d %.10g barrier %d %.10g ipopt %d %.10g\n",
                        runs[0].obj, runs[1].obj, runs[2].obj, runs[3].obj, rt.obj, pd.state, pd.obj,
                        pb.state, pb.obj, pi.state, pi.obj);
        }
        std::fflush(stdout);
        if (!keep) {
            std::remove(file.c_str());
            if (std_file) std::remove(sfile.c_str());
        }
    }
    std::printf("instances %d  agree %d  disagree %d  peer undecided %d\n", count, nok, nbad, nunk);
    if (dependent)
        std::printf("dependent %d  agree at an optimum %d  honest end %d  miss %d  peer undecided %d"
                    "  (peers disagree on %d)\n",
                    ndep, dep_opt, dep_honest, dep_miss, dep_unk, dep_split);
    if (!keep) std::filesystem::remove_all(dir);
    (void)solve_method;
    return 0;
}
