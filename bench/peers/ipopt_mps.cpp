// Peer check: solves an LP or diagonal/general QP given as an MPS file
// (QUADOBJ read) with Ipopt and prints one result line,
//   IPOPT status=S obj=V iters=I read_s=R solve_s=W
// which the benchmarks read. Usage: ipopt_mps FILE.mps [tol] (default 1e-10);
// IPOPT_LOG set in the environment prints Ipopt's own log.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CoinMpsIO.hpp"
#include "CoinPackedMatrix.hpp"
#include "IpTNLP.hpp"
#include "linear_rows.h"

namespace {

using Ipopt::Index;
using Ipopt::Number;

// min c'x + 1/2 x'Hx + offset s.t. gl <= A x <= gu, xl <= x <= xu.
struct QuadraticProgram : public LinearRowsProgram {
    double offset = 0.0;
    std::vector<double> c;
    std::vector<int> hrow, hcol;  // lower triangle of H, triplets
    std::vector<double> hval;

    bool get_nlp_info(Index& nv, Index& nc, Index& nnz_jac, Index& nnz_h,
                      IndexStyleEnum& style) override {
        nv = n;
        nc = m;
        nnz_jac = static_cast<Index>(aval.size());
        nnz_h = static_cast<Index>(hval.size());
        style = C_STYLE;
        return true;
    }
    // mid-box where both bounds are finite, else the finite bound, else 0
    bool get_starting_point(Index, bool, Number* x, bool, Number*, Number*, Index, bool,
                            Number*) override {
        for (int j = 0; j < n; ++j) {
            const bool lo = xl[j] > -1e19, up = xu[j] < 1e19;
            x[j] = lo && up ? 0.5 * (xl[j] + xu[j]) : lo ? xl[j] : up ? xu[j] : 0.0;
        }
        return true;
    }
    bool eval_f(Index, const Number* x, bool, Number& f) override {
        double s = offset;
        for (int j = 0; j < n; ++j) s += c[j] * x[j];
        for (size_t k = 0; k < hval.size(); ++k)
            s += (hrow[k] == hcol[k] ? 0.5 : 1.0) * hval[k] * x[hrow[k]] * x[hcol[k]];
        f = s;
        return true;
    }
    bool eval_grad_f(Index, const Number* x, bool, Number* g) override {
        for (int j = 0; j < n; ++j) g[j] = c[j];
        for (size_t k = 0; k < hval.size(); ++k) {
            g[hrow[k]] += hval[k] * x[hcol[k]];
            if (hrow[k] != hcol[k]) g[hcol[k]] += hval[k] * x[hrow[k]];
        }
        return true;
    }
    bool eval_h(Index, const Number*, bool, Number obj_factor, Index, const Number*, bool, Index,
                Index* iRow, Index* jCol, Number* values) override {
        for (size_t k = 0; k < hval.size(); ++k) {
            if (values)
                values[k] = obj_factor * hval[k];
            else
                iRow[k] = hrow[k], jCol[k] = hcol[k];
        }
        return true;
    }
    void finalize_solution(Ipopt::SolverReturn, Index, const Number*, const Number*,
                           const Number*, Index, const Number*, const Number*, Number obj,
                           const Ipopt::IpoptData*, Ipopt::IpoptCalculatedQuantities*) override {
        objective = obj;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.mps [tol]\n", argv[0]);
        return 2;
    }
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    CoinMpsIO mps;
    if (!read_mps_file(mps, argv[1])) return 3;
    Ipopt::SmartPtr<QuadraticProgram> qp = new QuadraticProgram();
    qp->read_rows(mps);
    qp->c.assign(mps.getObjCoefficients(), mps.getObjCoefficients() + qp->n);
    // the objective row's right-hand side is minus the objective constant
    qp->offset = -mps.objectiveOffset();
    CoinBigIndex* start = nullptr;
    int* index = nullptr;
    double* value = nullptr;
    // both triangles per column; the lower one is kept
    if (mps.readQuadraticMps(nullptr, start, index, value, 2) == 0 && start) {
        for (int j = 0; j < qp->n; ++j)
            for (CoinBigIndex k = start[j]; k < start[j + 1]; ++k)
                if (index[k] >= j) {
                    qp->hrow.push_back(index[k]);
                    qp->hcol.push_back(j);
                    qp->hval.push_back(value[k]);
                }
        delete[] start;
        delete[] index;
        delete[] value;
    }
    return solve_and_report(Ipopt::GetRawPtr(qp), argc > 2 ? std::atof(argv[2]) : 1e-10, true, t0);
}
