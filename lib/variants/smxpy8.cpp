// smxpy8: column update kernel y <- y - sum_k X_k(1) * X_k, eight source
// columns per sweep.
//
// For r = 1..m: y(r) <- y(r) - sum_{k=1..n} X_k(1)*X_k(r), with
// X_k(r) = a(apnt(k+1) - m + r - 1) (the last m stored values of source
// column k). The n mod 8 leading source columns go in one sweep, then
// groups of 8; every target value receives its products in ascending order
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

// Sweep of the first `count` (1..7) source columns.
inline void leading_sweep(int count, int m, const double* const* src, double* y)
{
    switch (count) {
        case 1: col_sweep<1>(m, src, y); break;
        case 2: col_sweep<2>(m, src, y); break;
        case 3: col_sweep<3>(m, src, y); break;
        case 4: col_sweep<4>(m, src, y); break;
        case 5: col_sweep<5>(m, src, y); break;
        case 6: col_sweep<6>(m, src, y); break;
        case 7: col_sweep<7>(m, src, y); break;
        default: break;
    }
}

}  // namespace

void smxpy8(const int& m_, const int& n_, double* y, const int* apnt,
            const double* a)
{
    const int m = m_;
    const int n = n_;
    if (m < 1 || n < 1) return;
    const double* src[8];

    // Leading n mod 8 source columns.
    const int rest = n % 8;
    for (int d = 0; d < rest; ++d) src[d] = a + (apnt[d + 1] - m - 1);
    leading_sweep(rest, m, src, y);

    // Groups of eight.
    for (int k = rest; k < n; k += 8) {
        for (int d = 0; d < 8; ++d) src[d] = a + (apnt[k + d + 1] - m - 1);
        col_sweep<8>(m, src, y);
    }
}

}  // namespace supernodal
