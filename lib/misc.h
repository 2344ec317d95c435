// misc: the solver's small dense vector kernels.
//
// Copies, dot products, axpy forms, norms, fills, index searches, the
// machine epsilon and two debugging printers, as stateless free functions
// over caller-owned arrays: no allocation, no failure path. A length of 0 or
// less does nothing (the kernels that return a number then return 0).
// Indices are 0-based.
//
// Several kernels carry level-1 BLAS names, but they are this library's own
// functions with C++ linkage: their symbols are mangled (e.g. _Z4ddotiPKdiS0_i)
// and never meet the Fortran BLAS entries (ddot_, dnrm2_, ...) that the dense
// factorization links. Every caller passes unit strides; other strides
// follow the reference BLAS convention (a negative stride walks the vector
// from its end; idamax and dnrm2 return 0 for a stride of 0 or less).
#ifndef QUORVEX_MISC_H
#define QUORVEX_MISC_H

// Prints "name(i)= v[i]" for i = first .. last, "%e" for doubles, "%i" for ints.
void write_double(const double* v, int first, int last, const char* name);
void write_int(const int* v, int first, int last, const char* name);

// Index of the first entry of largest absolute value; 0 when n <= 1.
int idamax(int n, const double* x, int incx);

// y = a*x + y; nothing when a == 0.
void daxpy(int n, double a, const double* x, int incx, double* y, int incy);

// x = a*x + y: the FIRST vector is scaled and receives the result;
// a == 0 gives x = y exactly.
void daxpyx(int n, double a, double* x, int incx, const double* y, int incy);

// y = x.
void dcopy(int n, const double* x, int incx, double* y, int incy);

// sum_i x_i*y_i, summed in index order.
double ddot(int n, const double* x, int incx, const double* y, int incy);

// Euclidean norm by the four-phase scaled sum of squares: no overflow for
// huge entries, no destructive underflow for tiny ones.
double dnrm2(int n, const double* x, int incx);

// z = x + y when op == 1, z = x - y for any other op; z may be x or y.
void dexopy(int n, double* z, const double* x, const double* y, int op);

// x_i = value.
void dfill(int n, double* x, double value);

// Machine epsilon 2^-52.
double r2mach();

// sum_i x_i^2: the SQUARED Euclidean norm (no square root).
double norm2(int n, const double* x);

// sum_i x_i*y_i.
double prod_esc(int n, const double* x, const double* y);

// y = x (the first vector is copied into the second).
void dcopia(int n, const double* x, double* y);

// Index of the first smallest / largest entry; 0 when n <= 1.
int indmin(int n, const double* x);
int indmax(int n, const double* x);

#endif
