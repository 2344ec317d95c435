// mmpy2: block update kernel Y <- Y - X*X' on a lower trapezoid, two target
// columns and two source columns per sweep.
//
// Source column k (k = 1..n) contributes its last m stored values,
// X_k(r) = x(xpnt(k+1) - m + r - 1); target column j (j = 1..t,
// t = min(m,q)) starts at y(1 + sum_{c<j}(ldy - c + 1)) and holds rows j..m.
// The diagonals of the first columns of the target pairs get their n
// squares in a pre-pass; then each pair (j, j+1) is swept by groups of 2
// source columns (the n mod 2 left over in one last sweep); an odd last
// target column goes to smxpy2. Every target value receives its products in
// ascending order of k, each rounded on its own and subtracted at once (no
// fused multiply-add), so the result equals mmpy4's bit for bit. Nothing
// changes when m, n or q is below 1. Source and target values must not
// overlap.
#include "variants/variants.h"

namespace supernodal {

namespace {

// One sweep of D source columns over the target pair (j, j+1), 0-based
// column j, all but the diagonal of column j (done in the pre-pass).
// src[d][r] = X_{k+d}(r+1); y0 and y1 point at the diagonals of the two
// target columns.
template <int D>
inline void pair_sweep(int m, int j, const double* const* src,
                       double* __restrict y0, double* __restrict y1)
{
    const double* s[D];
    double a[D], b[D];
    for (int d = 0; d < D; ++d) {
        s[d] = src[d];
        a[d] = src[d][j];      // X_k(j)
        b[d] = src[d][j + 1];  // X_k(j+1)
    }

    // Row j+1 of column j and the diagonal of column j+1.
    double e0 = y0[1], d1 = y1[0];
    for (int d = 0; d < D; ++d) {
        e0 = e0 - b[d] * a[d];
        d1 = d1 - b[d] * b[d];
    }
    y0[1] = e0;
    y1[0] = d1;

    // Rows j+2 .. m-1 of both columns.
    double* __restrict t0 = y0 - j;      // t0[r] = row r of column j
    double* __restrict t1 = y1 - j - 1;  // t1[r] = row r of column j+1
    for (int r = j + 2; r < m; ++r) {
        double u = t0[r];
        double v = t1[r];
        for (int d = 0; d < D; ++d) {
            const double xr = s[d][r];
            u = u - xr * a[d];
            v = v - xr * b[d];
        }
        t0[r] = u;
        t1[r] = v;
    }
}

}  // namespace

void mmpy2(const int& m_, const int& n_, const int& q_, const int* xpnt,
           const double* x, double* y, const int& ldy_)
{
    const int m = m_;
    const int n = n_;
    const int q = q_;
    const int ldy = ldy_;
    if (m < 1 || n < 1 || q < 1) return;
    const int t = q < m ? q : m;  // target columns updated

    // Pre-pass: the diagonal of the first column of every pair.
    long long yoff = 0;  // start of target column j (0-based)
    for (int j = 0; j + 1 < t; j += 2) {
        double diag = y[yoff];
        for (int k = 0; k < n; ++k) {
            const double a = x[xpnt[k + 1] - m - 1 + j];
            diag = diag - a * a;
        }
        y[yoff] = diag;
        yoff += static_cast<long long>(ldy - j) + (ldy - j - 1);
    }

    // Target pairs (j, j+1), 0-based.
    yoff = 0;
    int j = 0;
    for (; j + 1 < t; j += 2) {
        double* y0 = y + yoff;
        double* y1 = y0 + (ldy - j);
        const double* src[2];
        int k = 0;
        for (; k + 2 <= n; k += 2) {
            for (int d = 0; d < 2; ++d) src[d] = x + (xpnt[k + d + 1] - m - 1);
            pair_sweep<2>(m, j, src, y0, y1);
        }
        if (k < n) {  // the last source column when n is odd
            src[0] = x + (xpnt[k + 1] - m - 1);
            pair_sweep<1>(m, j, src, y0, y1);
        }
        yoff += static_cast<long long>(ldy - j) + (ldy - j - 1);
    }

    // Odd last target column: rows j+1 .. m through the column kernel.
    if (j < t) {
        const int rows = m - j;
        smxpy2(rows, n, y + yoff, xpnt, x);
    }
}

}  // namespace supernodal
