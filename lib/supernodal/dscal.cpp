// dscal: x <- a*x for x(1..n), unit stride.
//
// The package's own three-argument scaling (no stride), distinct from the
// BLAS routine. Nothing happens when n < 1.
#include "supernodal/supernodal.h"

namespace supernodal {

void dscal(const int& n_, const double& a_, double* x)
{
    const int n = n_;
    const double a = a_;
    for (int i = 0; i < n; ++i) x[i] = a * x[i];
}

}  // namespace supernodal
