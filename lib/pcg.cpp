// pcg: preconditioned conjugate gradient over callbacks (contract in pcg.h).
// Per iteration: one preconditioner call, one product, three dot products,
// three vector updates and one pass over b and r for the measure; the
// caller's r, z, p are the only work storage.
#include "pcg.h"

#include <cmath>

#include "misc.h"

namespace {

// err = |1 - cos(H x, b)| with H x = b - r:
//   s = (b - r)'b,  t = ||b - r|| ||b||,  err = |1 - s/t|.
// The signed cosine makes H x = -b the worst case (err = 2), not a solution.
// H x = 0 (t = 0) has no direction: err = 1, never 0/0.
double angle_measure(int n, const double* b, const double* r, double nb) {
    double s = 0.0, hx2 = 0.0;
    for (int j = 0; j < n; j++) {
        double hx = b[j] - r[j];
        s += hx * b[j];
        hx2 += hx * hx;
    }
    double t = std::sqrt(hx2) * nb;
    if (t == 0.0) return 1.0;
    return std::fabs(1.0 - s / t);
}

}  // namespace

int pcg(int n, PCG_Hv_function Hv, PCG_Hz_eq_r_function Hz_eq_r, double* x, const double* b,
        double* r, double* z, double* p, int maxit, double tol, double* err, void* data,
        double* alpha, double* beta, double res_tol) {
    // Check the tolerance; a zero right-hand side has the solution 0.
    if (tol < PCG_MIN_TOL) return PCG_TOL_TOO_SMALL;
    double nb = std::sqrt(ddot(n, b, 1, b, 1));
    if (nb <= 0.0) {
        dfill(n, x, 0.0);
        *err = 0.0;
        return 0;
    }

    // Initial residual r = b - H x.
    if (Hv(n, x, r, data) != 0) return PCG_HV_FAILED;
    dexopy(n, r, b, r, 2);
    const double nr0 = std::sqrt(ddot(n, r, 1, r, 1));
    double err0 = nr0 / nb;
    *err = err0;
    if (err0 < tol && (res_tol <= 0.0 || nr0 <= res_tol)) return 0;
    const double errmax = 100.0 * err0;
    if (maxit <= 0) return maxit;

    double rho_prev = 0.0;
    for (int i = 0; i < maxit; i++) {
        // Preconditioned residual and the new search direction.
        if (Hz_eq_r(n, z, r, Hv, data) != 0) return PCG_PRECOND_FAILED;
        double rho = ddot(n, z, 1, r, 1);
        double beta_i = 0.0;
        if (i == 0) {
            dcopy(n, z, 1, p, 1);
        } else {
            beta_i = rho / rho_prev;
            daxpyx(n, beta_i, p, 1, z, 1);  // p = beta p + z
        }
        rho_prev = rho;

        // Curvature along p; z now holds H p.
        if (Hv(n, p, z, data) != 0) return PCG_HV_FAILED;
        double pHp = ddot(n, p, 1, z, 1);
        if (pHp <= 0.0) return PCG_NOT_POSITIVE;

        // Step.
        double alpha_i = rho / pHp;
        daxpy(n, alpha_i, p, 1, x, 1);
        daxpy(n, -alpha_i, z, 1, r, 1);

        double e = angle_measure(n, b, r, nb);
        *err = e;
        if (alpha != nullptr) alpha[i] = alpha_i;
        if (beta != nullptr) beta[i] = beta_i;
        if (e < tol && (res_tol <= 0.0 || std::sqrt(ddot(n, r, 1, r, 1)) <= res_tol))
            return i + 1;
        // A NaN measure (non-finite data) is divergence too, never a pass.
        if (!(e <= errmax)) return PCG_DIVERGED;
    }
    return maxit;
}
