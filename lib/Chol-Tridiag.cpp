// Shifted-tridiagonal L*D*L' factorization and solves (see Chol-Tridiag.h).
// Each step is one pass over contiguous arrays; nothing is allocated.
#include "Chol-Tridiag.h"

void chol_t_shifted(double* d, double* e, int n, int s) {
    const int noff = n - s;  // off-diagonal entries
    // The first s columns receive no update: only scale their off-diagonal.
    for (int i = 0; i < s && i < noff; ++i) e[i] /= d[i];
    // Column i is updated by column i-s alone.
    for (int i = s; i < n; ++i) {
        d[i] -= e[i - s] * e[i - s] * d[i - s];
        if (i < noff) e[i] /= d[i];
    }
}

void solve_Lz(double* e, double* x, int n, int s) {
    for (int i = 0; i < n - s; ++i) x[i + s] -= e[i] * x[i];
}

void solve_LTx(double* d, double* e, double* x, int n, int s) {
    const int noff = n - s;
    for (int i = n - 1; i >= noff && i >= 0; --i) x[i] /= d[i];
    for (int i = noff - 1; i >= 0; --i) x[i] = x[i] / d[i] - e[i] * x[i + s];
}

void solve_t_shifted(double* d, double* e, double* x, int n, int s) {
    solve_Lz(e, x, n, s);
    solve_LTx(d, e, x, n, s);
}
