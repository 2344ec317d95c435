// Peer check for separable nonlinear objectives: reads the rows and bounds
// of an MPS file (its objective is ignored) and a term file that gives each
// column's objective, solves with Ipopt and prints one result line,
//   IPOPT status=S obj=V iters=I read_s=R solve_s=W
// Usage: ipopt_nlp FILE.mps TERMS [tol] [--start FILE] (tol default
// 1e-10); IPOPT_LOG set in the environment prints Ipopt's own log.
// --start starts Ipopt from the point in FILE (one value per column, in the
// file's column order) instead of the middle of the bounds: a check of
// another solver's answer where Ipopt fails from its own start.
//
// Term file: lines "j s w K a b" (a '#' starts a comment line); column j
// (0-based, in the file's column order) gets w * g(s x_j) added, where
//   L: g(t) = t            Q: g(t) = (t - a)^2 / 2    E: g(t) = exp(a t)
//   C: g(t) = cosh(a (t - b))   F: g(t) = (t - a)^4   X: g(t) = t log t
// Several lines may name one column: their terms are summed.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CoinMpsIO.hpp"
#include "CoinPackedMatrix.hpp"
#include "IpTNLP.hpp"
#include "linear_rows.h"
#include "../nlp_terms.h"

namespace {

using Ipopt::Index;
using Ipopt::Number;

struct Term {
    int j;
    double s, w, a, b;
    char kind;
};

// w g(s x) with its first and second derivative in x; false outside the
// domain (x log x at negative x) and for a kind the family lacks.
bool term_value(const Term& t, double x, double& f, double& g, double& h) {
    const double v = t.s * x;
    if (!nlpterms::known_kind(t.kind) || (t.kind == 'X' && v < 0)) return false;
    double g0, g1, g2;
    nlpterms::term_g(t.kind, t.a, t.b, v, g0, g1, g2);
    f = t.w * g0;
    g = t.w * t.s * g1;
    h = t.w * t.s * t.s * g2;
    return true;
}

// min sum_j f_j(x_j) s.t. gl <= A x <= gu, xl <= x <= xu.
struct SeparableProgram : public LinearRowsProgram {
    std::vector<Term> terms;
    std::vector<double> start;  // empty: the middle of the bounds

    bool get_nlp_info(Index& nv, Index& nc, Index& nnz_jac, Index& nnz_h,
                      IndexStyleEnum& style) override {
        nv = n;
        nc = m;
        nnz_jac = static_cast<Index>(aval.size());
        nnz_h = n;
        style = C_STYLE;
        return true;
    }
    bool get_starting_point(Index, bool, Number* x, bool, Number*, Number*, Index, bool,
                            Number*) override {
        if (static_cast<int>(start.size()) == n) {
            for (int j = 0; j < n; ++j) x[j] = start[j];
            return true;
        }
        for (int j = 0; j < n; ++j) {
            const bool lo = xl[j] > -1e19, up = xu[j] < 1e19;
            x[j] = lo && up ? 0.5 * (xl[j] + xu[j]) : lo ? xl[j] + 1.0 : up ? xu[j] - 1.0 : 0.0;
        }
        return true;
    }
    bool eval_all(const Number* x, double* f, double* grad, double* hess) {
        double s = 0.0;
        if (grad)
            for (int j = 0; j < n; ++j) grad[j] = 0.0;
        if (hess)
            for (int j = 0; j < n; ++j) hess[j] = 0.0;
        for (const Term& t : terms) {
            double fv, gv, hv;
            if (!term_value(t, x[t.j], fv, gv, hv)) return false;
            s += fv;
            if (grad) grad[t.j] += gv;
            if (hess) hess[t.j] += hv;
        }
        if (f) *f = s;
        return std::isfinite(s);
    }
    bool eval_f(Index, const Number* x, bool, Number& f) override {
        return eval_all(x, &f, nullptr, nullptr);
    }
    bool eval_grad_f(Index, const Number* x, bool, Number* g) override {
        return eval_all(x, nullptr, g, nullptr);
    }
    bool eval_h(Index, const Number* x, bool, Number obj_factor, Index, const Number*, bool,
                Index, Index* iRow, Index* jCol, Number* values) override {
        if (!values) {
            for (int j = 0; j < n; ++j) iRow[j] = jCol[j] = j;
            return true;
        }
        std::vector<double> h(n);
        if (!eval_all(x, nullptr, nullptr, h.data())) return false;
        for (int j = 0; j < n; ++j) values[j] = obj_factor * h[j];
        return true;
    }
    void finalize_solution(Ipopt::SolverReturn, Index, const Number*, const Number*,
                           const Number*, Index, const Number*, const Number*, Number obj,
                           const Ipopt::IpoptData*, Ipopt::IpoptCalculatedQuantities*) override {
        objective = obj;
    }
};

bool read_terms(const char* file, int n, std::vector<Term>& terms) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        Term t;
        std::string kind;
        if (!(ls >> t.j >> t.s >> t.w >> kind >> t.a >> t.b) || t.j < 0 || t.j >= n ||
            kind.size() != 1)
            return false;
        t.kind = kind[0];
        terms.push_back(t);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE.mps TERMS [tol] [--start FILE]\n", argv[0]);
        return 2;
    }
    double tol = 1e-10;
    std::string start_file;
    for (int a = 3; a < argc; ++a) {
        const std::string o = argv[a];
        if (o == "--start" && a + 1 < argc)
            start_file = argv[++a];
        else
            tol = std::atof(argv[a]);
    }
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    CoinMpsIO mps;
    if (!read_mps_file(mps, argv[1])) return 3;
    Ipopt::SmartPtr<SeparableProgram> nlp = new SeparableProgram();
    nlp->read_rows(mps);
    if (!read_terms(argv[2], nlp->n, nlp->terms)) {
        std::fprintf(stderr, "cannot read the terms of %s\n", argv[2]);
        return 3;
    }
    if (!start_file.empty()) {
        std::ifstream in(start_file);
        double v;
        while (in >> v) nlp->start.push_back(v);
        if (static_cast<int>(nlp->start.size()) != nlp->n) {
            std::fprintf(stderr, "%s does not give one value per column\n", start_file.c_str());
            return 3;
        }
    }
    return solve_and_report(Ipopt::GetRawPtr(nlp), tol, false, t0);
}
