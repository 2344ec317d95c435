// DenseCholesky: the lower Cholesky factor of a dense symmetric matrix in
// place, by tiles that the threads share, with lost pivots replaced.
#ifndef QUORVEX_DENSECHOLESKY_H
#define QUORVEX_DENSECHOLESKY_H

// Lower Cholesky factor of the column-major n x n matrix a (lda = n) in
// place; only the lower triangle is read and written. The matrix is formed
// by differences of large terms near the optimum, so a pivot that lost all
// but 1e-14 of its diagonal entry (or is NaN) is replaced by 1e64, as the
// sparse factorizations do with nonpositive ones: its component of a
// solution becomes about 0. Returns the number of replaced pivots; diag0
// (n entries) is workspace.
//
// The factor is the same, bit for bit, for every thread count: the tiles
// depend on n only, each tile operation is one single-threaded BLAS call,
// and every tile receives its updates in the same order. The threads are
// those of omp_get_max_threads(); inside an active parallel region the
// factor runs on the calling thread.
int dense_cholesky_replacing(int n, double* a, double* diag0);

// The same with tiles of `tile` columns (tile >= 1); the function above
// chooses the width from n.
int dense_cholesky_tiled(int n, double* a, double* diag0, int tile);

// The same where the pivots are measured against diag0 (n entries, read
// only): the diagonal of the matrix before earlier eliminations changed a,
// as for a diagonal block of a block factorization.
int dense_cholesky_against(int n, double* a, const double* diag0);
int dense_cholesky_against(int n, double* a, const double* diag0, int tile);

#endif
