// ritz_value: Lanczos tridiagonal from CG coefficients and its eigenvalues
// (contract in ritz_value.h). Works in place in the caller's arrays.
#include "ritz_value.h"

#include <cmath>

// LAPACK: all eigenvalues of a symmetric tridiagonal matrix, ascending in d.
extern "C" void dsterf_(const int* n, double* d, double* e, int* info);

int ritz_value(int k, double* alpha, double* beta) {
    if (k < 0) return -1;  // dsterf's info for an illegal order
    if (k == 0) return 0;

    // Build d over alpha and e over beta. d_{i+1} and e_i need the original
    // alpha_i, already overwritten by d_i, so it is carried along.
    double alpha_prev = alpha[0];
    alpha[0] = 1.0 / alpha_prev;
    beta[0] = 0.0;  // e is empty for k = 1
    for (int i = 0; i + 1 < k; i++) {
        double alpha_next = alpha[i + 1];
        double beta_next = beta[i + 1];
        alpha[i + 1] = beta_next / alpha_prev + 1.0 / alpha_next;
        beta[i] = -std::sqrt(beta_next) / alpha_prev;
        alpha_prev = alpha_next;
    }

    int info = 0;
    dsterf_(&k, alpha, beta, &info);
    return info;
}
