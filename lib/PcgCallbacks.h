// Callback types of the conjugate-gradient solver (pcg.h), public because
// the problem object declares its own callbacks with them.
#ifndef QUORVEX_PCGCALLBACKS_H
#define QUORVEX_PCGCALLBACKS_H

// Writes H v into Hv (n entries); returns 0 on success, anything else on
// failure. data is the pointer given to pcg.
typedef int (*PCG_Hv_function)(int n, double* v, double* Hv, void* data);

// Writes into z the solution of M z = r (n entries) for the preconditioner M;
// receives the product callback so that a preconditioner may apply H;
// returns 0 on success, anything else on failure.
typedef int (*PCG_Hz_eq_r_function)(int n, double* z, double* r, PCG_Hv_function Hv,
                                    void* data);

#endif
