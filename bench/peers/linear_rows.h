// The rows and bounds that both Ipopt peers read from an MPS file,
// gl <= A x <= gu and xl <= x <= xu (infinite ones as +-2e19), and the parts
// of an Ipopt program that depend on them alone: the bounds, the row values
// and their Jacobian (A, as triplets by columns); and the solve with the
// options both peers use, with its result line.
#ifndef QUORVEX_BENCH_LINEAR_ROWS_H
#define QUORVEX_BENCH_LINEAR_ROWS_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CoinMpsIO.hpp"
#include "CoinPackedMatrix.hpp"
#include "IpIpoptApplication.hpp"
#include "IpSolveStatistics.hpp"
#include "IpTNLP.hpp"

// Reads an MPS file quietly into mps; false (with a message on standard
// error) when it cannot be read.
inline bool read_mps_file(CoinMpsIO& mps, const char* file) {
    mps.messageHandler()->setLogLevel(0);
    if (mps.readMps(file, "") == 0) return true;
    std::fprintf(stderr, "cannot read %s\n", file);
    return false;
}

struct LinearRowsProgram : public Ipopt::TNLP {
    int n = 0, m = 0;
    std::vector<double> xl, xu, gl, gu;
    std::vector<int> arow, acol;  // constraint matrix, triplets
    std::vector<double> aval;
    double objective = 0.0;  // at the end, from finalize_solution

    void read_rows(CoinMpsIO& mps) {
        n = mps.getNumCols();
        m = mps.getNumRows();
        const double inf = mps.getInfinity();
        auto bound = [inf](double v) { return v >= inf ? 2e19 : v <= -inf ? -2e19 : v; };
        for (int j = 0; j < n; ++j) {
            xl.push_back(bound(mps.getColLower()[j]));
            xu.push_back(bound(mps.getColUpper()[j]));
        }
        for (int i = 0; i < m; ++i) {
            gl.push_back(bound(mps.getRowLower()[i]));
            gu.push_back(bound(mps.getRowUpper()[i]));
        }
        const CoinPackedMatrix* A = mps.getMatrixByCol();
        for (int j = 0; j < n; ++j) {
            const CoinBigIndex first = A->getVectorStarts()[j];
            for (CoinBigIndex k = first; k < first + A->getVectorLengths()[j]; ++k) {
                arow.push_back(A->getIndices()[k]);
                acol.push_back(j);
                aval.push_back(A->getElements()[k]);
            }
        }
    }
    bool get_bounds_info(Ipopt::Index, Ipopt::Number* x_l, Ipopt::Number* x_u, Ipopt::Index,
                         Ipopt::Number* g_l, Ipopt::Number* g_u) override {
        for (int j = 0; j < n; ++j) x_l[j] = xl[j], x_u[j] = xu[j];
        for (int i = 0; i < m; ++i) g_l[i] = gl[i], g_u[i] = gu[i];
        return true;
    }
    bool eval_g(Ipopt::Index, const Ipopt::Number* x, bool, Ipopt::Index,
                Ipopt::Number* g) override {
        for (int i = 0; i < m; ++i) g[i] = 0.0;
        for (size_t k = 0; k < aval.size(); ++k) g[arow[k]] += aval[k] * x[acol[k]];
        return true;
    }
    bool eval_jac_g(Ipopt::Index, const Ipopt::Number*, bool, Ipopt::Index, Ipopt::Index,
                    Ipopt::Index* iRow, Ipopt::Index* jCol, Ipopt::Number* values) override {
        for (size_t k = 0; k < aval.size(); ++k) {
            if (values)
                values[k] = aval[k];
            else
                iRow[k] = arow[k], jCol[k] = acol[k];
        }
        return true;
    }
};

// Solves prog with Ipopt (tolerance tol; hessian_constant for a quadratic
// objective) and prints
//   IPOPT status=S obj=V iters=I read_s=R solve_s=W
// with R the time from t0 to the call. Returns the program's exit code: 0
// solved (or to an acceptable level), 1 not, 4 Ipopt failed to start.
inline int solve_and_report(LinearRowsProgram* prog, double tol, bool hessian_constant,
                            std::chrono::steady_clock::time_point t0) {
    using clock = std::chrono::steady_clock;
    const auto t1 = clock::now();
    Ipopt::SmartPtr<Ipopt::TNLP> nlp = prog;
    Ipopt::SmartPtr<Ipopt::IpoptApplication> app = IpoptApplicationFactory();
    app->Options()->SetNumericValue("tol", tol);
    if (hessian_constant) app->Options()->SetStringValue("hessian_constant", "yes");
    app->Options()->SetStringValue("jac_c_constant", "yes");
    app->Options()->SetStringValue("jac_d_constant", "yes");
    app->Options()->SetIntegerValue("print_level", std::getenv("IPOPT_LOG") ? 5 : 0);
    app->Options()->SetStringValue("sb", "yes");
    // no relaxation of the bounds, which would move the objective by ~1e-8
    app->Options()->SetNumericValue("bound_relax_factor", 0.0);
    app->Options()->SetStringValue("mu_strategy", "adaptive");
    app->Options()->SetIntegerValue("max_iter", 3000);
    // MUMPS's automatic ordering can take many minutes on block-angular
    // matrices with dense linking rows; QAMD does not
    app->Options()->SetIntegerValue("mumps_pivot_order", 6);
    if (app->Initialize() != Ipopt::Solve_Succeeded) return 4;
    const Ipopt::ApplicationReturnStatus status = app->OptimizeTNLP(nlp);
    const auto t2 = clock::now();
    const int iters =
        Ipopt::IsValid(app->Statistics()) ? app->Statistics()->IterationCount() : -1;
    std::printf("IPOPT status=%d obj=%.17g iters=%d read_s=%.3f solve_s=%.3f\n",
                static_cast<int>(status), prog->objective, iters,
                std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count());
    return status == Ipopt::Solve_Succeeded || status == Ipopt::Solved_To_Acceptable_Level ? 0 : 1;
}

#endif
