// smxpy2: column update kernel y <- y - sum_k X_k(1) * X_k, two source
// columns per sweep.
//
// For r = 1..m: y(r) <- y(r) - sum_{k=1..n} X_k(1)*X_k(r), with
// X_k(r) = a(apnt(k+1) - m + r - 1) (the last m stored values of source
// column k). Column 1 goes alone when n is odd, then the columns follow in
// pairs; every target value receives its products in ascending order
// of k, each rounded on its own and subtracted at once (no fused
// multiply-add), so the result equals smxpy4's bit for bit. Nothing changes
// when m or n is below 1. y must not overlap the source values.
#include "variants/variants.h"

namespace supernodal {

namespace {

// One sweep of D source columns over rows 1..m of y; src[d] points at
// X_{k+d}(1).
template <int D>
inline void col_sweep(int m, const double* const* src, double* __restrict y)
{
    const double* s[D];
    double mult[D];
    for (int d = 0; d < D; ++d) {
        s[d] = src[d];
        mult[d] = src[d][0];
    }
    for (int r = 0; r < m; ++r) {
        double u = y[r];
        for (int d = 0; d < D; ++d) u = u - s[d][r] * mult[d];
        y[r] = u;
    }
}

}  // namespace

void smxpy2(const int& m_, const int& n_, double* y, const int* apnt,
            const double* a)
{
    const int m = m_;
    const int n = n_;
    if (m < 1 || n < 1) return;
    const double* src[2];

    // Column 1 alone when n is odd.
    const int rest = n % 2;
    if (rest == 1) {
        src[0] = a + (apnt[1] - m - 1);
        col_sweep<1>(m, src, y);
    }

    // Pairs of source columns.
    for (int k = rest; k < n; k += 2) {
        for (int d = 0; d < 2; ++d) src[d] = a + (apnt[k + d + 1] - m - 1);
        col_sweep<2>(m, src, y);
    }
}

}  // namespace supernodal
