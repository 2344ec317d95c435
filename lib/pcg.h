// pcg: preconditioned conjugate gradient for a symmetric positive definite
// system H x = b whose operator H and preconditioner M are given only as
// callbacks.
//
// Starts from the x it is given and stops on the angle between H x and b:
// err = |1 - cos(H x, b)|, with H x = b - r tracked through the residual, so
// the measure judges the direction of H x, not the size of the residual. It
// also stops on a direction of nonpositive curvature and on divergence, and
// can record its step and direction coefficients for a Ritz-value estimate
// (ritz_value.h). Failures are result codes, never exceptions.
//
// Workspace: the caller owns every vector (n doubles each): r (residual),
// z (preconditioned residual, and within an iteration also H p) and p
// (search direction); pcg allocates nothing.
#ifndef QUORVEX_PCG_H
#define QUORVEX_PCG_H

// Writes H v into Hv (n entries); returns 0 on success, anything else on
// failure. data is the pointer given to pcg.
typedef int (*PCG_Hv_function)(int n, double* v, double* Hv, void* data);

// Writes into z the solution of M z = r (n entries) for the preconditioner M;
// receives the product callback so that a preconditioner may apply H;
// returns 0 on success, anything else on failure.
typedef int (*PCG_Hz_eq_r_function)(int n, double* z, double* r, PCG_Hv_function Hv,
                                    void* data);

// Result codes of pcg besides an iteration count (k >= 1: converged after k
// iterations; maxit: the limit was reached, compare *err with the tolerance;
// 0: b = 0, the start already meets tol, or maxit = 0).
enum PCG_RESULT : int {
    PCG_TOL_TOO_SMALL = -3,     // tol below 1e-12; nothing computed
    PCG_DIVERGED = -4,          // measure above 100 x the initial relative residual
    PCG_NOT_POSITIVE = -5,      // p'Hp <= 0: H not positive definite along p
    PCG_HV_FAILED = -10,        // the product callback failed
    PCG_PRECOND_FAILED = -11    // the preconditioner callback failed
};

// Smallest tolerance pcg accepts.
constexpr double PCG_MIN_TOL = 1e-12;

// Solves H x = b from the given x.
//   n        order of the system
//   Hv       product callback;  Hz_eq_r  preconditioner callback
//   x        in: starting point; out: solution (0 when b = 0)
//   b        right-hand side (read only)
//   r, z, p  work vectors of n doubles
//   maxit    iteration limit; a negative value is returned unchanged
//   tol      convergence tolerance on err (>= PCG_MIN_TOL)
//   err      out: last value of the measure (0 when b = 0; untouched on -3)
//   data     passed to both callbacks
//   alpha, beta  null, or at least maxit doubles: alpha[i], beta[i] receive
//            the step and direction coefficients of iteration i (beta[0] = 0)
//   res_tol  when positive, convergence also needs ||b - H x|| <= res_tol
//            (the residual as the iteration tracks it): the angle measure
//            alone says nothing about the size of the residual
// Returns an iteration count or a PCG_RESULT code (see above).
int pcg(int n, PCG_Hv_function Hv, PCG_Hz_eq_r_function Hz_eq_r, double* x, const double* b,
        double* r, double* z, double* p, int maxit, double tol, double* err, void* data,
        double* alpha, double* beta, double res_tol = 0.0);

#endif
