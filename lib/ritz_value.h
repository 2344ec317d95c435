// ritz_value: Ritz values of the preconditioned operator from the recorded
// coefficients of k conjugate-gradient steps (pcg.h). The solver takes the
// smallest to estimate the spectral radius of its power-series iteration.
//
// The CG coefficients alpha_i, beta_i define the k x k symmetric tridiagonal
// matrix of the equivalent Lanczos process,
//   d_0 = 1/alpha_0,  d_{i+1} = beta_{i+1}/alpha_i + 1/alpha_{i+1},
//   e_i = -sqrt(beta_{i+1}) / alpha_i,
// whose eigenvalues (LAPACK dsterf, implicit QL/QR) are the Ritz values.
#ifndef QUORVEX_RITZ_VALUE_H
#define QUORVEX_RITZ_VALUE_H

// k: recorded iterations; alpha, beta: the arrays pcg filled (k entries).
// On return alpha[0 .. k-1] holds the Ritz values in ascending order and
// beta is overwritten. Returns dsterf's info: 0 on success, > 0 when the
// eigenvalue iteration did not converge, < 0 for an illegal argument (k < 0).
// k = 0 touches nothing and returns 0.
int ritz_value(int k, double* alpha, double* beta);

#endif
