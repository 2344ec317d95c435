// Validation of separable nonlinear objectives against Ipopt. Draws random
// block-angular convex problems from a seed: each column's objective is a
// sum of linear, quadratic, exp(a t), cosh(a (t - b)), (t - a)^4 and t log t
// terms in t = s x (s the column's scale); bounds of every kind the terms
// allow; equality, inequality, ranged and free rows; 1 to 500 linking rows;
// shared blocks sometimes; scales 1e-2..1e2. Every instance is feasible
// (rows drawn around a point inside the bounds) and has an optimum (every
// column's objective grows without limit where its bound is missing).
// Each is solved in memory with both normal-equation methods at 1 and 4
// threads; its rows and bounds go to an MPS file (written from a linear
// twin, the writers refusing nonlinear objectives) and its terms to a side
// file, which the Ipopt peer solves. One row per instance: statuses,
// objectives, the peer's objective, the relative difference, the violation
// of bounds and rows by xOrig, and a verdict (peer? where Ipopt fails, peer>
// where every run ends feasible below Ipopt's objective: Ipopt stopped short).
// Where Ipopt fails from its own start and the first run ends at status 0,
// Ipopt runs again from that run's point; its result then decides, and the
// verdict carries an @ (ok@: Ipopt, started there, ends at that optimum).
//
//   bench_nlp [--n N] [--seed S] [--first I] [--ipopt PATH] [--maxk K]
//             [--keep] [--dir DIR] [--peer-seconds T] [--verbose]
//   bench_nlp --seed S --solve-id I [--method M] [--no-scale]
//
// --solve-id solves one instance in memory with the solver's log (method M
// as type_comp_dy, the data as given with --no-scale).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "nlp_terms.h"
#include "quiet_output.h"

namespace {

const double INF = 1e128;

struct Term {
    char kind;  // L, Q, E, C, F, X as in the peer's term file
    double w, a, b;
};

struct Instance {
    int id = 0;
    int k = 1, m = 1, n = 1, links = 0;
    bool sameN = false, sameL = false, badscale = false;
    std::vector<std::vector<double>> N, L;  // dense, row-major; k or 1 each
    std::vector<double> l, u, lhs, rhs, s;  // s: the column's scale in its terms
    std::vector<std::vector<Term>> terms;    // per column
};

// w g(s x) with its derivatives in x (the peer computes the same).
void term_value(const Term& t, double s, double x, double& f, double& g, double& h) {
    double g0, g1, g2;
    nlpterms::term_g(t.kind, t.a, t.b, s * x, g0, g1, g2);
    f = t.w * g0;
    g = t.w * s * g1;
    h = t.w * s * s * g2;
}

void objective(int n, double* x, double& f, double* grad, double* hess, void* data) {
    const Instance& t = *static_cast<const Instance*>(data);
    f = 0.0;
    for (int j = 0; j < n; ++j) {
        double gj = 0.0, hj = 0.0;
        for (const Term& tm : t.terms[j]) {
            double fv, gv, hv;
            term_value(tm, t.s[j], x[j], fv, gv, hv);
            f += fv, gj += gv, hj += hv;
        }
        grad[j] = gj;
        hess[j] = hj;
    }
}

double objective_at(const Instance& t, const double* x) {
    const int n = static_cast<int>(t.l.size());
    std::vector<double> xc(x, x + n), g(n), h(n);
    double f;
    objective(n, xc.data(), f, g.data(), h.data(), const_cast<Instance*>(&t));
    return f;
}

using bench::pow10;

Instance draw(int id, std::mt19937_64& g, int maxk) {
    auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
    auto I = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
    Instance t;
    t.id = id;
    const int sz = I(0, 9);
    const int kmax = std::max(2, maxk);
    t.k = sz < 4 ? I(2, std::min(6, kmax))
          : sz < 8 ? I(std::min(7, kmax), std::min(60, kmax))
                   : I(std::min(61, kmax), kmax);
    t.m = I(1, 8);
    t.n = t.m + I(1, 12);
    t.sameN = I(0, 3) == 0;
    t.sameL = I(0, 3) == 0;
    t.badscale = I(0, 1) == 1;
    t.links = I(0, 3) == 0 ? I(1, 10)
                           : static_cast<int>(std::lround(pow10(g, 1, std::log10(500.0))));
    // the dense per-block linking copies stay under about 6e6 entries
    if (!t.sameL && static_cast<double>(t.k) * t.links * t.n > 6e6)
        t.k = std::max(2, static_cast<int>(6e6 / (static_cast<double>(t.links) * t.n)));
    const int k = t.k, m = t.m, n = t.n, nl = t.links;
    const int nb = k * n, nv = nb + nl, mb = k * m, nc = mb + nl;
    const bool shared = t.sameN || t.sameL;

    std::vector<double> cs(n, 1.0), rs(m, 1.0), ls(nl, 1.0);
    if (t.badscale) {
        for (double& v : cs) v = pow10(g, -2, 2);
        for (double& v : rs) v = pow10(g, -2, 2);
        for (double& v : ls) v = pow10(g, -2, 2);
    }
    auto entry = [&](double density) {
        if (U(0, 1) > density) return 0.0;
        double v = U(0.5, 2.0) * (I(0, 3) == 0 ? -1 : 1);
        if (I(0, 5) == 0) v = std::round(v);
        return v == 0.0 ? 1.0 : v;
    };
    t.N.assign(t.sameN ? 1 : k, std::vector<double>(m * n, 0.0));
    for (auto& B : t.N) bench::fill_block_rows(B, m, n, entry, rs, cs);
    const double ldens = std::min(0.5, 3.0 / nl + 0.01);
    t.L.assign(t.sameL ? 1 : k, std::vector<double>(nl * n, 0.0));
    for (auto& B : t.L)
        for (int i = 0; i < nl; ++i)
            for (int j = 0; j < n; ++j) B[i * n + j] = entry(ldens) * ls[i] * cs[j];
    auto Nb = [&](int b) -> const std::vector<double>& { return t.N[t.sameN ? 0 : b]; };
    auto Lb = [&](int b) -> const std::vector<double>& { return t.L[t.sameL ? 0 : b]; };

    // Bounds: 0 boxed, 1 lower only, 2 upper only, 3 free, 4 fixed; shared
    // blocks keep one kind per position (one pattern of free columns).
    t.l.assign(nv, 0.0);
    t.u.assign(nv, 0.0);
    t.s.assign(nv, 1.0);
    t.terms.assign(nv, {});
    std::vector<double> x0(nv);
    std::vector<int> kind(nv), varpos(n);
    for (int& v : varpos) v = I(0, 9) < 4 ? 0 : I(1, 4);
    for (int j = 0; j < nv; ++j) {
        kind[j] = (shared && j < nb) ? varpos[j % n] : (I(0, 9) < 4 ? 0 : I(1, 4));
        bench::draw_column(kind[j], g, INF, t.l[j], t.u[j], x0[j]);
    }
    // Rows: 0 equality, 1 <=, 2 >=, 3 range, 4 free (shared blocks: one kind
    // per position). Linking rows are often tight.
    std::vector<int> rowkind(nc), poskind(m);
    for (int& v : poskind) v = I(0, 9) < 5 ? 0 : I(1, 4);
    for (int i = 0; i < nc; ++i)
        rowkind[i] = i < mb ? (shared ? poskind[i % m] : (I(0, 9) < 5 ? 0 : I(1, 4)))
                            : (I(0, 9) < 4 ? 0 : (I(0, 2) == 0 ? 3 : I(1, 4)));

    // Terms. A slack of a linking inequality takes none (the standard form
    // cannot keep a cost there), nor a slack without finite bounds.
    const double fscale = t.badscale ? pow10(g, -3, 3) : 1.0;
    for (int j = 0; j < nv; ++j) {
        const bool slack = j >= nb;
        if (slack && (rowkind[mb + j - nb] != 0 || kind[j] == 3 || I(0, 1) == 0)) continue;
        const bool loOpen = t.l[j] == -INF, upOpen = t.u[j] == INF;
        const double sj = slack ? 1.0 : cs[j % n];
        t.s[j] = sj;
        auto& tl = t.terms[j];
        auto weight = [&]() { return fscale * U(0.2, 3.0); };
        const int cores = kind[j] == 0 || kind[j] == 4 ? I(0, 2) : I(1, 2);
        bool upGrows = false, loGrows = false;  // superlinear towards +inf / -inf
        for (int c = 0; c < cores; ++c) {
            int kd = I(0, 4);  // Q E C F X
            if (kd == 4 && (loOpen || kind[j] == 4)) kd = I(0, 3);
            Term tm{'Q', weight(), 0.0, 0.0};
            switch (kd) {
                case 0: tm.kind = 'Q', tm.a = U(-5, 5); break;
                case 1: tm.kind = 'E', tm.a = U(0.2, 1.5) * (I(0, 1) ? 1 : -1); break;
                case 2: tm.kind = 'C', tm.a = U(0.2, 1.5), tm.b = U(-4, 4); break;
                case 3: tm.kind = 'F', tm.a = U(-4, 4); break;
                default: {
                    tm.kind = 'X';
                    // the domain t >= 0: shift the column's lower bound (and
                    // point) to 0 or above
                    const double shift = I(0, 3) == 0 ? -t.l[j] : std::max(0.0, -t.l[j]) + U(0, 1);
                    t.l[j] += shift;
                    if (!upOpen) t.u[j] += shift;
                    x0[j] += shift;
                    break;
                }
            }
            if (tm.kind == 'E') (tm.a > 0 ? upGrows : loGrows) = true;
            else if (tm.kind == 'X') upGrows = true;
            else upGrows = loGrows = true;
            tl.push_back(tm);
        }
        // A linear term; where nothing grows towards an open side, its sign
        // makes the column's objective grow there.
        double c = I(0, 2) == 0 ? 0.0 : U(-3, 3);
        if (upOpen && !upGrows && loOpen && !loGrows) {
            tl.push_back({'Q', weight(), U(-5, 5), 0.0});
        } else if (upOpen && !upGrows) {
            c = std::fabs(c) + 0.1;
        } else if (loOpen && !loGrows) {
            c = -std::fabs(c) - 0.1;
        }
        if (c != 0.0) tl.push_back({'L', fscale * c, 0.0, 0.0});
    }
    // The scale of the columns: x = t / s.
    for (int j = 0; j < nb; ++j) {
        const double sc = t.s[j];
        if (t.l[j] != -INF) t.l[j] /= sc;
        if (t.u[j] != INF) t.u[j] /= sc;
        x0[j] /= sc;
    }
    const std::vector<double> act = bench::row_activities(k, m, n, nl, Nb, Lb, x0);
    t.lhs.assign(nc, 0.0);
    t.rhs.assign(nc, 0.0);
    for (int i = 0; i < nc; ++i) {
        const double a = act[i], sc = 1.0 + std::fabs(a);
        const double gap = (i >= mb && I(0, 1)) ? 1e-3 * sc : U(0, 1) * sc;
        const double share = rowkind[i] == 3 ? U(0, 1) : 0.0;
        bench::row_sides(rowkind[i], a, gap, share, INF, t.lhs[i], t.rhs[i]);
    }
    return t;
}

void make_matrix(MatrixQuorvex& M, int m, int n, const std::vector<double>& d, bool rowwise) {
    bench::dense_to_matrix(M, m, n, d, rowwise ? bench::DenseForm::ROWWISE : bench::DenseForm::IJA);
}

struct Built {
    std::unique_ptr<MatrixQuorvex[]> N, L;
    Quorvex p;
};

// The instance as a NONLINEAR problem, or (twin) as a LINEAR one without
// costs for the MPS file.
void build(Instance& t, Built& s, bool rowwise, bool twin = false) {
    const int nN = static_cast<int>(t.N.size()), nL = static_cast<int>(t.L.size());
    s.N.reset(new MatrixQuorvex[nN]);
    for (int b = 0; b < nN; ++b) make_matrix(s.N[b], t.m, t.n, t.N[b], rowwise);
    s.L.reset(new MatrixQuorvex[nL]);
    for (int b = 0; b < nL; ++b) make_matrix(s.L[b], t.links, t.n, t.L[b], rowwise);
    double *c, *q, *l, *u, *lhs, *rhs;
    s.p.create_problem(twin ? Quorvex::LINEAR : Quorvex::NONLINEAR, c, q,
                       twin ? nullptr : objective, twin ? nullptr : &t, l, u, lhs, rhs, t.k,
                       t.sameN, s.N.get(), t.sameL, s.L.get());
    for (int j = 0; j < s.p.numVars; ++j) {
        if (c) c[j] = 0.0;
        l[j] = t.l[j];
        u[j] = t.u[j];
    }
    for (int i = 0; i < s.p.numCons; ++i) lhs[i] = t.lhs[i], rhs[i] = t.rhs[i];
    s.p.output = Quorvex::NONE;
}

// Largest violation of bounds and rows at x, relative to 1 + |side|.
double violation(const Instance& t, const double* x) {
    return bench::worst_violation(t, x, INF);
}

struct Run {
    int status = 99;  // 99: not run; 98: raised
    double obj = NAN, viol = NAN, fx = NAN;
    int its = 0;
    double secs = NAN;  // the solve's wall time
    std::string err;
    std::vector<double> x;  // xOrig
};

Run solve(Instance& t, int method, int threads) {
    Built s;
    build(t, s, method == 0);
    Run r;
    Quorvex& p = s.p;
    p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(method);
    p.threads = threads;
    // the solver's log goes to standard output: keep it out of the table
    const bench::QuietOutput quiet;
    // the conversion probes the Hessian at points from rand(): the same
    // points for every run, so that runs differ by method and threads only
    std::srand(1);
    try {
        r.status = p.minimize();
        r.its = p.IPit;
        r.secs = p.wall_time;
        r.obj = p.primal_obj;
        if (p.stdForm && p.stdForm->xOrig) {
            r.viol = violation(t, p.stdForm->xOrig);
            r.fx = objective_at(t, p.stdForm->xOrig);
            r.x.assign(p.stdForm->xOrig, p.stdForm->xOrig + t.l.size());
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

// The terms in the peer's format, columns in the order of the MPS file.
bool write_terms(const Instance& t, const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "# column scale weight kind a b\n");
    for (size_t j = 0; j < t.terms.size(); ++j)
        for (const Term& tm : t.terms[j])
            std::fprintf(f, "%zu %.17g %.17g %c %.17g %.17g\n", j, t.s[j], tm.w, tm.kind, tm.a,
                         tm.b);
    return std::fclose(f) == 0;
}

struct Peer {
    bool solved = false;
    int status = -99;
    double obj = NAN, secs = NAN;
};

int peer_seconds = 120;

Peer run_peer(const std::string& exe, const std::string& mps, const std::string& terms,
             const std::string& start = "") {
    Peer r;
    if (exe.empty()) return r;
    const std::string from = start.empty() ? "" : " --start '" + start + "'";
    const std::string cmd = "timeout " + std::to_string(peer_seconds) + " '" + exe + "' '" + mps +
                            "' '" + terms + "'" + from + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    char buf[4096];
    std::string all;
    while (fgets(buf, sizeof buf, f)) all += buf;
    pclose(f);
    const size_t ps = all.find("status="), po = all.find("obj=");
    if (ps == std::string::npos || po == std::string::npos) return r;
    r.status = std::atoi(all.c_str() + ps + 7);
    r.solved = r.status == 0 || r.status == 1;
    r.obj = std::strtod(all.c_str() + po + 4, nullptr);
    const size_t pt = all.find("solve_s=");
    if (pt != std::string::npos) r.secs = std::strtod(all.c_str() + pt + 8, nullptr);
    return r;
}

double reldiff(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// Columns by bound kind, for the table: free / one-sided / boxed / fixed.
std::string bound_kinds(const Instance& t) {
    int fr = 0, one = 0, box = 0, fx = 0;
    for (size_t j = 0; j < t.l.size(); ++j) {
        const bool lo = t.l[j] != -INF, up = t.u[j] != INF;
        if (lo && up && t.l[j] == t.u[j]) ++fx;
        else if (lo && up) ++box;
        else if (lo || up) ++one;
        else ++fr;
    }
    return std::to_string(fr) + "/" + std::to_string(one) + "/" + std::to_string(box) + "/" +
           std::to_string(fx);
}

}  // namespace

int main(int argc, char** argv) {
    int count = 20, first = 0, maxk = 300, solve_id = -1, method = 0, maxiter = -1;
    unsigned long seed = 1;
    bool keep = false, verbose = false, no_scale = false;
    std::string ipopt, dir;
    for (int a = 1; a < argc; ++a) {
        const std::string o = argv[a];
        auto next = [&]() -> std::string {
            if (a + 1 >= argc) {
                std::fprintf(stderr, "missing value after %s\n", o.c_str());
                std::exit(255);
            }
            return argv[++a];
        };
        if (o == "--n") count = std::stoi(next());
        else if (o == "--seed") seed = std::stoul(next());
        else if (o == "--first") first = std::stoi(next());
        else if (o == "--maxk") maxk = std::stoi(next());
        else if (o == "--ipopt") ipopt = next();
        else if (o == "--dir") dir = next();
        else if (o == "--solve-id") solve_id = std::stoi(next());
        else if (o == "--method") method = std::stoi(next());
        else if (o == "--no-scale") no_scale = true;
        else if (o == "--maxiter") maxiter = std::stoi(next());
        else if (o == "--peer-seconds") peer_seconds = std::stoi(next());
        else if (o == "--keep") keep = true;
        else if (o == "--verbose") verbose = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", o.c_str());
            return 255;
        }
    }
    auto instance = [&](int id) {
        std::mt19937_64 gen(seed * 1000003ULL + static_cast<unsigned long>(id));
        return draw(id, gen, maxk);
    };
    if (solve_id >= 0) {
        Instance t = instance(solve_id);
        Built s;
        build(t, s, method == 0);
        s.p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(method);
        if (no_scale) s.p.scale_data = false;
        if (maxiter >= 0) s.p.maxiter = maxiter;
        s.p.output = Quorvex::SCREEN;
        std::srand(1);
        const int st = s.p.minimize();
        const double* x = s.p.stdForm ? s.p.stdForm->xOrig : s.p.x;
        std::printf("status %d objective %.12g f(xOrig) %.12g viol %.3g\n", st, s.p.primal_obj,
                    objective_at(t, x), violation(t, x));
        std::printf("dual %.12g gap %.3g p_infeas %.3g d_infeas %.3g iterations %d\n",
                    s.p.dual_obj, s.p.gap, s.p.p_infeas, s.p.d_infeas, s.p.IPit);
        // the largest dual residuals g - A'y - z + w on the problem as given
        if (s.p.stdForm && s.p.stdForm->yOrig && s.p.stdForm->zOrig) {
            const StdForm& sf = *s.p.stdForm;
            const int nv = static_cast<int>(t.l.size()), nb = t.k * t.n, mb = t.k * t.m;
            std::vector<double> g(nv), h(nv), xc(x, x + nv);
            double f;
            objective(nv, xc.data(), f, g.data(), h.data(), &t);
            std::vector<double> rc(g);
            for (int b = 0; b < t.k; ++b)
                for (int j = 0; j < t.n; ++j) {
                    for (int i = 0; i < t.m; ++i)
                        rc[b * t.n + j] -= t.N[t.sameN ? 0 : b][i * t.n + j] * sf.yOrig[b * t.m + i];
                    for (int i = 0; i < t.links; ++i)
                        rc[b * t.n + j] -= t.L[t.sameL ? 0 : b][i * t.n + j] * sf.yOrig[mb + i];
                }
            for (int i = 0; i < t.links; ++i) rc[nb + i] -= sf.yOrig[mb + i];
            std::vector<std::pair<double, int>> r;
            for (int j = 0; j < nv; ++j) r.push_back({-std::fabs(rc[j] - sf.zOrig[j] + sf.wOrig[j]), j});
            std::sort(r.begin(), r.end());
            for (size_t q = 0; q < std::min<size_t>(5, r.size()); ++q) {
                const int j = r[q].second;
                std::printf("rc %d %.3g: g %.6g z %.6g w %.6g x %.8g in [%.8g, %.8g] terms %zu\n", j,
                            -r[q].first, g[j], sf.zOrig[j], sf.wOrig[j], x[j], t.l[j], t.u[j],
                            t.terms[j].size());
            }
        }
        // the columns of largest objective at the point
        std::vector<std::pair<double, int>> big;
        for (size_t j = 0; j < t.terms.size(); ++j) {
            double f = 0.0, g, h, fv;
            for (const Term& tm : t.terms[j]) term_value(tm, t.s[j], x[j], fv, g, h), f += fv;
            big.push_back({-std::fabs(f), static_cast<int>(j)});
        }
        std::sort(big.begin(), big.end());
        for (size_t r = 0; r < std::min<size_t>(5, big.size()); ++r) {
            const int j = big[r].second;
            std::printf("column %d x %.6g in [%.6g, %.6g] s %.3g f %.6g:", j, x[j], t.l[j], t.u[j],
                        t.s[j], -big[r].first);
            for (const Term& tm : t.terms[j])
                std::printf(" %c(w %.3g a %.3g b %.3g)", tm.kind, tm.w, tm.a, tm.b);
            std::printf("\n");
        }
        return 0;
    }
    if (dir.empty())
        dir = (std::filesystem::temp_directory_path() /
               ("bench_nlp." + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);

    std::printf("%-4s %4s %2s %2s %3s %-3s %-15s | %-19s | %-16s %-16s | %-8s %-8s %-7s | %-17s | %s\n",
                "id", "k", "m", "n", "nl", "sNL", "fr/1s/box/fx", "st pc1 pc4 fc1 fc4", "objective",
                "ipopt", "reldiff", "viol", "its", "s pc1/pc4/ipopt", "verdict");
    int nok = 0, nbad = 0, nunk = 0, nok_from_ours = 0;
    for (int id = first; id < first + count; ++id) {
        Instance t = instance(id);
        const std::string base = dir + "/n" + std::to_string(seed) + "_" + std::to_string(id);
        const std::string mps = base + ".mps", terms = base + ".terms";
        std::string werr;
        try {
            Built w;
            build(t, w, false, true);
            w.p.write_mps(base.c_str());
            if (!write_terms(t, terms)) werr = "terms";
        } catch (ExceptionQuorvex& e) {
            werr = "write E" + std::to_string(e.code);
        }
        Run runs[4];
        int idx = 0;
        for (int meth : {0, 1})
            for (int th : {1, 4}) runs[idx++] = solve(t, meth, th);
        Peer pi = werr.empty() ? run_peer(ipopt, mps, terms) : Peer();
        // Ipopt failed from its own start: again from the first run's point
        bool from_ours = false;
        const std::string start = base + ".start";
        if (werr.empty() && !pi.solved && !ipopt.empty() && runs[0].status == 0 &&
            runs[0].x.size() == t.l.size()) {
            if (FILE* f = std::fopen(start.c_str(), "w")) {
                for (double v : runs[0].x) std::fprintf(f, "%.17g\n", v);
                if (std::fclose(f) == 0) {
                    const Peer again = run_peer(ipopt, mps, terms, start);
                    if (again.solved) pi = again, from_ours = true;
                }
            }
        }
        std::string verdict;
        double worstdiff = 0.0, worstviol = 0.0;
        if (!werr.empty()) {
            verdict = "BAD " + werr;
        } else if (!pi.solved) {
            verdict = "peer?";
        } else {
            bool good = true;
            for (const Run& r : runs) {
                if (r.status != 0) {
                    good = false;
                    continue;
                }
                worstdiff = std::max({worstdiff, reldiff(r.obj, pi.obj), reldiff(r.fx, pi.obj)});
                worstviol = std::max(worstviol, r.viol);
            }
            // a feasible point below the peer's objective (convex problem):
            // the peer stopped short of the optimum
            bool below = good;
            for (const Run& r : runs)
                below = below && r.viol <= 1e-9 && r.fx < pi.obj - 1e-6 * std::max(1.0, std::fabs(pi.obj));
            if (!good) verdict = "BAD status";
            if (below) verdict = "peer>";
            else if (worstdiff > 1e-6) verdict += verdict.empty() ? "BAD obj" : "+obj";
            if (worstviol > 1e-6) verdict += verdict.empty() ? "BAD viol" : "+viol";
        }
        auto same = [](const Run& a, const Run& b) {
            return a.status == b.status && (a.obj == b.obj || (std::isnan(a.obj) && std::isnan(b.obj)));
        };
        if (!same(runs[0], runs[1]) || !same(runs[2], runs[3]))
            verdict += verdict.empty() ? "BAD threads" : "+threads";
        if (verdict.empty()) verdict = "ok";
        if (from_ours) verdict += "@";
        if (verdict == "ok@") ++nok_from_ours;
        if (verdict == "ok" || verdict == "ok@") ++nok;
        else if (verdict == "peer?" || verdict == "peer>" || verdict == "peer>@") ++nunk;
        else ++nbad;
        auto sc = [](const Run& r) {
            return r.status == 99 ? std::string("-") : r.status == 98 ? r.err : std::to_string(r.status);
        };
        char st[80];
        std::snprintf(st, sizeof st, "%s %s %s %s", sc(runs[0]).c_str(), sc(runs[1]).c_str(),
                      sc(runs[2]).c_str(), sc(runs[3]).c_str());
        char its[32];
        std::snprintf(its, sizeof its, "%d/%d", runs[0].its, runs[2].its);
        char secs[64];
        std::snprintf(secs, sizeof secs, "%.2g/%.2g/%.2g", runs[0].secs, runs[1].secs, pi.secs);
        std::printf("%-4d %4d %2d %2d %3d %d%d  %-15s | %-19s | %-16.10g %-16.10g | %-8.1e %-8.1e %-7s | %-17s | %s\n",
                    id, t.k, t.m, t.n, t.links, t.sameN, t.sameL, bound_kinds(t).c_str(), st, runs[0].obj,
                    pi.obj, worstdiff, worstviol, its, secs, verdict.c_str());
        if (verbose && verdict != "ok")
            std::printf("    pc1 %.12g pc4 %.12g fc1 %.12g fc4 %.12g | ipopt status %d %.12g\n",
                        runs[0].obj, runs[1].obj, runs[2].obj, runs[3].obj, pi.status, pi.obj);
        std::fflush(stdout);
        if (!keep) {
            std::remove(mps.c_str());
            std::remove(terms.c_str());
            std::remove(start.c_str());
        }
    }
    std::printf("instances %d  agree %d (%d with Ipopt from the solver's point)  miss %d  undecided %d\n",
                count, nok, nok_from_ours, nbad, nunk);
    if (!keep) std::filesystem::remove_all(dir);
    return 0;
}
