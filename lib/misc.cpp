// misc: dense vector kernels of the solver (see misc.h for the contract).
// Unit strides take plain index loops the compiler can vectorize; other
// strides take the reference-BLAS walk. No kernel allocates or fails.
#include "misc.h"

#include <cmath>
#include <cstdio>

namespace {

// Array position of element 0 for a BLAS-style stride: a negative stride
// walks the vector backwards from its last element.
inline long long first_index(int n, int inc) {
    return inc >= 0 ? 0 : static_cast<long long>(1 - n) * inc;
}

}  // namespace

void write_double(const double* v, int first, int last, const char* name) {
    for (int i = first; i <= last; i++) std::printf("%s(%i)= %e\n", name, i, v[i]);
}

void write_int(const int* v, int first, int last, const char* name) {
    for (int i = first; i <= last; i++) std::printf("%s(%i)= %i\n", name, i, v[i]);
}

int idamax(int n, const double* x, int incx) {
    if (n <= 1 || incx <= 0) return 0;
    int imax = 0;
    double vmax = std::fabs(x[0]);
    long long ix = incx;
    for (int i = 1; i < n; i++, ix += incx) {
        double v = std::fabs(x[ix]);
        if (v > vmax) {
            imax = i;
            vmax = v;
        }
    }
    return imax;
}

void daxpy(int n, double a, const double* x, int incx, double* y, int incy) {
    if (n <= 0 || a == 0.0) return;
    if (incx == 1 && incy == 1) {
        for (int i = 0; i < n; i++) y[i] = a * x[i] + y[i];
        return;
    }
    long long ix = first_index(n, incx), iy = first_index(n, incy);
    for (int i = 0; i < n; i++, ix += incx, iy += incy) y[iy] = a * x[ix] + y[iy];
}

void daxpyx(int n, double a, double* x, int incx, const double* y, int incy) {
    if (n <= 0) return;
    if (a == 0.0) {  // x = y exactly, whatever x held
        dcopy(n, y, incy, x, incx);
        return;
    }
    if (incx == 1 && incy == 1) {
        for (int i = 0; i < n; i++) x[i] = a * x[i] + y[i];
        return;
    }
    long long ix = first_index(n, incx), iy = first_index(n, incy);
    for (int i = 0; i < n; i++, ix += incx, iy += incy) x[ix] = a * x[ix] + y[iy];
}

void dcopy(int n, const double* x, int incx, double* y, int incy) {
    if (n <= 0) return;
    if (incx == 1 && incy == 1) {
        for (int i = 0; i < n; i++) y[i] = x[i];
        return;
    }
    long long ix = first_index(n, incx), iy = first_index(n, incy);
    for (int i = 0; i < n; i++, ix += incx, iy += incy) y[iy] = x[ix];
}

double ddot(int n, const double* x, int incx, const double* y, int incy) {
    double sum = 0.0;
    if (n <= 0) return sum;
    if (incx == 1 && incy == 1) {
        for (int i = 0; i < n; i++) sum += x[i] * y[i];
        return sum;
    }
    long long ix = first_index(n, incx), iy = first_index(n, incy);
    for (int i = 0; i < n; i++, ix += incx, iy += incy) sum += x[ix] * y[iy];
    return sum;
}

double dnrm2(int n, const double* x, int incx) {
    if (n <= 0 || incx <= 0) return 0.0;

    // Thresholds: below cutlo a square may underflow, at or above cuthi/n
    // a sum of n squares may overflow.
    const double tiny = std::ldexp(1.0, -1022);    // smallest normal number
    const double eps = 2.0 * std::ldexp(1.0, -53);  // 2^-52
    const double cutlo = std::sqrt(tiny / eps);     // 2^-485
    const double cuthi = 1.3407807929942596e154;
    const double hitest = cuthi / n;

    const long long end = static_cast<long long>(n) * incx;
    long long i = 0;
    double sum = 0.0;
    double xmax = 0.0;

    // Phase 1: skip leading zeros.
    while (i < end && x[i] == 0.0) i += incx;
    if (i >= end) return 0.0;

    // Phase 2: small entries, sum of squares scaled by the largest seen.
    if (std::fabs(x[i]) <= cutlo) {
        for (; i < end; i += incx) {
            double v = std::fabs(x[i]);
            if (v > cutlo) break;
            if (v > xmax) {
                double r = xmax / v;
                sum = 1.0 + sum * r * r;
                xmax = v;
            } else if (v > 0.0) {
                double r = v / xmax;
                sum += r * r;
            }
        }
        if (i >= end) return xmax * std::sqrt(sum);
        sum = (sum * xmax) * xmax;  // unscale: mid-range squares follow
    }

    // Phase 3: mid-range entries, plain squares.
    for (; i < end; i += incx) {
        if (std::fabs(x[i]) >= hitest) break;
        sum += x[i] * x[i];
    }
    if (i >= end) return std::sqrt(sum);

    // Phase 4: a huge entry; scale the sum by it and go on scaled.
    xmax = std::fabs(x[i]);
    sum = (sum / xmax) / xmax + 1.0;
    for (i += incx; i < end; i += incx) {
        double v = std::fabs(x[i]);
        if (v > xmax) {
            double r = xmax / v;
            sum = 1.0 + sum * r * r;
            xmax = v;
        } else {
            double r = v / xmax;
            sum += r * r;
        }
    }
    return xmax * std::sqrt(sum);
}

void dexopy(int n, double* z, const double* x, const double* y, int op) {
    if (op == 1) {
        for (int i = 0; i < n; i++) z[i] = x[i] + y[i];
    } else {
        for (int i = 0; i < n; i++) z[i] = x[i] - y[i];
    }
}

void dfill(int n, double* x, double value) {
    for (int i = 0; i < n; i++) x[i] = value;
}

double r2mach() {
    double e = 1.0;
    for (int i = 0; i < 53; i++) e *= 0.5;
    return 2.0 * e;
}

double norm2(int n, const double* x) {
    double sum = 0.0;
    for (int i = 0; i < n; i++) sum += x[i] * x[i];
    return sum;
}

double prod_esc(int n, const double* x, const double* y) {
    double sum = 0.0;
    for (int i = 0; i < n; i++) sum += x[i] * y[i];
    return sum;
}

void dcopia(int n, const double* x, double* y) {
    for (int i = 0; i < n; i++) y[i] = x[i];
}

int indmin(int n, const double* x) {
    int imin = 0;
    for (int i = 1; i < n; i++)
        if (x[i] < x[imin]) imin = i;
    return imin;
}

int indmax(int n, const double* x) {
    int imax = 0;
    for (int i = 1; i < n; i++)
        if (x[i] > x[imax]) imax = i;
    return imax;
}
