// The rows and bounds that both Ipopt peers read from an MPS file,
// gl <= A x <= gu and xl <= x <= xu (infinite ones as +-2e19), and the parts
// of an Ipopt program that depend on them alone: the bounds, the row values
// and their Jacobian (A, as triplets by columns).
#ifndef QUORVEX_BENCH_LINEAR_ROWS_H
#define QUORVEX_BENCH_LINEAR_ROWS_H

#include <vector>

#include "CoinMpsIO.hpp"
#include "CoinPackedMatrix.hpp"
#include "IpTNLP.hpp"

struct LinearRowsProgram : public Ipopt::TNLP {
    int n = 0, m = 0;
    std::vector<double> xl, xu, gl, gu;
    std::vector<int> arow, acol;  // constraint matrix, triplets
    std::vector<double> aval;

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

#endif
