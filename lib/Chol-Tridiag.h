// Shifted-tridiagonal L*D*L' factorization.
//
// The matrix is symmetric of order n with diagonal d[0 .. n-1] and one
// off-diagonal at distance s: entry (i, i+s) = e[i] for i = 0 .. n-s-1
// (1 <= s <= n; s = n means there is no off-diagonal). The factor is unit
// lower L with L(i+s, i) = e[i] and D = diag(d), both stored over d and e.
// No pivot is tested: a zero d[i] gives infinite or NaN values.
#ifndef QUORVEX_CHOL_TRIDIAG_H
#define QUORVEX_CHOL_TRIDIAG_H

// Factors in place: on exit d holds D and e the off-diagonal of L.
void chol_t_shifted(double* d, double* e, int n, int s);

// Solves L*D*L' z = x in place with the factor of chol_t_shifted.
void solve_t_shifted(double* d, double* e, double* x, int n, int s);

// Forward step: x <- L^-1 x.
void solve_Lz(double* e, double* x, int n, int s);

// Diagonal and backward steps: x <- L'^-1 D^-1 x.
void solve_LTx(double* d, double* e, double* x, int n, int s);

#endif
