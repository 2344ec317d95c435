// variants: alternative routines of the supernodal sparse Cholesky package
// that no program links.
//
//  * Update kernels unrolled by 1, 2 and 8 source columns (mmpy1/smxpy1,
//    mmpy2/smxpy2, mmpy8/smxpy8): same contracts and same results, bit for
//    bit, as the linked pair mmpy4/smxpy4, to be passed to blkfct or
//    blkfctposdef in their place.
//  * blkfctposdef: the numeric factorization that stops at the first
//    nonpositive pivot instead of replacing it.
//  * ordnat: the natural (identity) ordering, in place of ordmmd.
//  * inpnv: scatter of a symmetric matrix, given by its full adjacency
//    structure, into the factor storage.
//  * lstats: statistics of a factor structure, written as fixed-width
//    records to an output channel selected by number (unit_output).
//  * mydsyrkth: the BLAS symmetric rank-k update with a diagonal weight.
//  * time_qv: processor time in seconds.
//
// Conventions of the package (see supernodal/supernodal.h): arguments by
// reference, arrays 1-based (a[0] is element 1, stored indices 1-based),
// integer flags, no static or global state. Everything lives in namespace
// `supernodal`, beside the linked routines, away from the BLAS symbols.
#ifndef QUORVEX_VARIANTS_H
#define QUORVEX_VARIANTS_H

#include "supernodal/supernodal.h"

namespace supernodal {

// ---------------------------------------------------------------------------
// Update kernels (types MmpyKernel and SmxpyKernel).
//
// Block kernels: Y <- Y - X*X' on a lower trapezoid. Source column k
// (k = 1..n) contributes its last m stored values, X_k(r) =
// x(xpnt(k+1) - m + r - 1); target column j (j = 1..min(m,q)) starts at
// y(1 + sum_{c<j}(ldy - c + 1)) and holds rows j..m. Nothing changes when
// m, n or q is below 1.
// Column kernels: y(r) <- y(r) - sum_k X_k(1)*X_k(r), r = 1..m, with the
// same X_k; nothing changes when m or n is below 1.
// Every target value receives its products in ascending order of k, each
// rounded on its own and subtracted at once, whatever the unrolling.

// One source column per sweep.
void mmpy1(const int& m, const int& n, const int& q, const int* xpnt,
           const double* x, double* y, const int& ldy);
void smxpy1(const int& m, const int& n, double* y, const int* apnt,
            const double* a);

// Two target and two source columns per sweep; column kernel: column 1
// alone when n is odd, then pairs.
void mmpy2(const int& m, const int& n, const int& q, const int* xpnt,
           const double* x, double* y, const int& ldy);
void smxpy2(const int& m, const int& n, double* y, const int* apnt,
            const double* a);

// Two target and eight source columns per sweep; column kernel: the
// n mod 8 leading columns, then groups of eight.
void mmpy8(const int& m, const int& n, const int& q, const int* xpnt,
           const double* x, double* y, const int& ldy);
void smxpy8(const int& m, const int& n, double* y, const int* apnt,
            const double* a);

// ---------------------------------------------------------------------------
// Strict numeric factorization: the arguments and the slot layout of blkfct,
// but the first pivot that is <= 0 after its updates stops the work with
// iflag = -1 (the columns before it factored, the rest as the updates left
// them). iflag: 0 success; -1 nonpositive pivot; -2 temp too small for an
// update; -3 int_work_size < 2n + 2*num_super (nothing done). Never > 0.
void blkfctposdef(const int& n, const int& num_super, const int* super_start,
                  const int* col_super, const int* col_blocks,
                  const int* sub_start, const int* subscripts,
                  const int* lnz_start,
                  double* lnz,               // in/out: the slot
                  const int& int_work_size,  // in: >= 2n + 2*num_super
                  int* int_work,             // work
                  const int& temp_size,      // in: doubles in temp
                  double* temp,              // work: update buffer
                  int& iflag,                // out
                  MmpyKernel mmpyn,          // in: block kernel
                  SmxpyKernel smxpy);        // in: column kernel

// ---------------------------------------------------------------------------
// Natural ordering: perm = inv_perm = 1, 2, ..., n; nothing written when
// n < 1.
void ordnat(const int& n,
            int* perm,       // out: [n]
            int* inv_perm);  // out: [n]

// ---------------------------------------------------------------------------
// Scatter of a symmetric matrix into the factor slot. The matrix is given
// by both triangles and its diagonal in the unpermuted numbering; every
// column of the slot is zeroed and receives the entries on or below the
// diagonal of the permuted matrix (stored, not added: the later of two
// entries for one position stays). An entry whose row is not in the
// symbolic structure of its column is left out.
void inpnv(const int& n,              // in: order (not used)
           const int* col_start,      // in: [n+1] start of each column's entries
           const int* row_index,      // in: rows, unpermuted
           const double* values,      // in: one per row index
           const int* perm,           // in: [n] new position -> column
           const int* inv_perm,       // in: [n] column -> new position
           const int& num_super, const int* super_start,
           const int* sub_start, const int* subscripts,
           const int* lnz_start,
           double* lnz,               // out: the slot
           int* work);                // work: [n]

// ---------------------------------------------------------------------------
// Factor statistics, written to the output channel `unit`: a blank line,
// six "( A40, I10 )" records and two "( A40, 1PD20.10 )" records (sizes,
// largest supernode, update buffer, factorization and solve operation
// counts). subscripts is not read.
void lstats(const int& num_super, const int* super_start,
            const int* sub_start, const int* subscripts,
            const int* lnz_start, const int& temp_size, const int& unit);

// Output channels selected by number (module unit_output): 6 and 1 are
// standard output, 0 and 2 standard error (through the C streams); any
// other number from 3 on is an open POSIX file descriptor owned by the
// caller (so descriptor 6 cannot be selected); a negative number writes
// nothing. Each call writes one line.
void unit_blank_record(const int& unit);  // one blank
void unit_label_int_record(const int& unit, const char* label,
                           const long long& value);  // ( A40, I10 )
void unit_label_real_record(const int& unit, const char* label,
                            const double& value);    // ( A40, 1PD20.10 )

// ---------------------------------------------------------------------------
// Weighted symmetric rank-k update, the BLAS DSYRK with a diagonal weight:
// C := alpha*A*diag(theta)*A' + beta*C (trans "N") or
// C := alpha*A'*diag(theta)*A + beta*C (trans "T"/"C"), on the triangle of
// C named by uplo ("U"/"L"; only the first character counts, either case).
// Bad arguments go to the BLAS xerbla as "DSYRK " with their number.
void mydsyrkth(const char* uplo, const char* trans,
               const int& n,           // in: order of C
               const int& k,           // in: rank of the update
               const double& alpha,
               const double* a,        // in: n x k ("N") or k x n
               const int& lda,         // in: >= max(1, rows of A)
               const double& beta,
               double* c,              // in/out: n x n, one triangle
               const int& ldc,         // in: >= max(1, n)
               const double* theta);   // in: [k] weights

// ---------------------------------------------------------------------------
// Processor time used so far, in seconds (clock() / 1,000,000).
float time_qv();

}  // namespace supernodal

#endif
