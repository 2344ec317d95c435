// DenseCholesky: tiled right-looking Cholesky factorization. The matrix is
// cut into square tiles of kTile (or kSmallTile) columns; step k factors
// diagonal tile (k, k), solves the tiles (i, k) below it and updates the
// trailing tiles (i, j), i >= j > k, with them. Each operation on a tile is
// an OpenMP task with the tiles it reads and writes as dependences, so a
// tile receives its updates in the order k = 0, 1, ... whatever thread runs
// them; with one thread the same operations run in the order they are
// created. Inside a parallel region an OpenMP-built BLAS runs each call on
// the calling thread, so every call is the same computation at any thread
// count.
#include "DenseCholesky.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "BlasLapack.h"

namespace {

constexpr double kPivotLoss = 1e-14;
constexpr double kReplacement = 1e64;
// Tile width: large tiles make the BLAS calls efficient, small ones give
// the threads enough tiles on small matrices. Depends on n only.
constexpr int kTile = 256;
constexpr int kSmallTile = 192;
constexpr int kSmallTileBelow = 4096;
// Columns factored at a time inside a diagonal tile.
constexpr int kInner = 32;

const double kOne = 1.0;
const double kMinusOne = -1.0;

// Unblocked left-looking factor of the m x m block t (leading dimension
// ld) whose columns are already updated by everything left of the block;
// d0 holds the original diagonal entries. Returns the replaced pivots.
int factor_unblocked(double* t, int m, int ld, const double* d0) {
    const size_t l = static_cast<size_t>(ld);
    auto T = [&](int i, int j) -> double& { return t[i + l * j]; };
    int replaced = 0;
    for (int j = 0; j < m; ++j) {
        double ajj = T(j, j);
        for (int p = 0; p < j; ++p) ajj -= T(j, p) * T(j, p);
        if (!(ajj > kPivotLoss * std::fabs(d0[j]))) {
            ajj = kReplacement;
            ++replaced;
        } else {
            ajj = std::sqrt(ajj);
        }
        T(j, j) = ajj;
        for (int i = j + 1; i < m; ++i) {
            double v = T(i, j);
            for (int p = 0; p < j; ++p) v -= T(i, p) * T(j, p);
            T(i, j) = v / ajj;
        }
    }
    return replaced;
}

// Factor of the diagonal tile t (m x m, leading dimension ld) in panels of
// kInner columns: each panel is updated by the panels left of it (dsyrk,
// dgemm), factored, and the rows of the tile below it solved (dtrsm).
int factor_diagonal_tile(double* t, int m, int ld, const double* d0) {
    const size_t l = static_cast<size_t>(ld);
    auto T = [&](int i, int j) { return t + i + l * j; };
    int replaced = 0;
    for (int s = 0; s < m; s += kInner) {
        const int w = std::min(kInner, m - s);
        const int below = m - s - w;
        if (s > 0) {
            dsyrk_("L", "N", &w, &s, &kMinusOne, T(s, 0), &ld, &kOne, T(s, s), &ld);
            if (below > 0)
                dgemm_("N", "T", &below, &w, &s, &kMinusOne, T(s + w, 0), &ld, T(s, 0), &ld,
                       &kOne, T(s + w, s), &ld);
        }
        replaced += factor_unblocked(T(s, s), w, ld, d0 + s);
        if (below > 0)
            dtrsm_("R", "L", "T", "N", &below, &w, &kOne, T(s, s), &ld, T(s + w, s), &ld);
    }
    return replaced;
}

struct Tiles {
    double* a;
    int n, nb, nt;
    size_t ld;
    double* at(int ti, int tj) const {
        return a + static_cast<size_t>(ti) * nb + ld * (static_cast<size_t>(tj) * nb);
    }
    int width(int t) const { return std::min(nb, n - t * nb); }
};

// The operations of the factorization in the order of a sequential
// right-looking factorization; with tasks, each one waits for the tiles it
// reads and writes.
void factor_tiles(const Tiles& A, const double* diag0, int& replaced, bool tasks) {
    const int ld = static_cast<int>(A.ld);
    for (int k = 0; k < A.nt; ++k) {
        double* akk = A.at(k, k);
        const int wk = A.width(k);
        const double* d0 = diag0 + static_cast<size_t>(k) * A.nb;
#pragma omp task default(shared) firstprivate(akk, wk, d0) depend(inout: akk[0]) if (tasks)
        {
            const int r = factor_diagonal_tile(akk, wk, ld, d0);
#pragma omp atomic
            replaced += r;
        }
        for (int i = k + 1; i < A.nt; ++i) {
            double* aik = A.at(i, k);
            const int wi = A.width(i);
#pragma omp task default(shared) firstprivate(akk, aik, wi, wk) \
    depend(in: akk[0]) depend(inout: aik[0]) if (tasks)
            dtrsm_("R", "L", "T", "N", &wi, &wk, &kOne, akk, &ld, aik, &ld);
        }
        for (int j = k + 1; j < A.nt; ++j) {
            const double* ajk = A.at(j, k);
            double* ajj = A.at(j, j);
            const int wj = A.width(j);
#pragma omp task default(shared) firstprivate(ajk, ajj, wj, wk) \
    depend(in: ajk[0]) depend(inout: ajj[0]) if (tasks)
            dsyrk_("L", "N", &wj, &wk, &kMinusOne, ajk, &ld, &kOne, ajj, &ld);
            for (int i = j + 1; i < A.nt; ++i) {
                const double* aik = A.at(i, k);
                double* aij = A.at(i, j);
                const int wi = A.width(i);
#pragma omp task default(shared) firstprivate(aik, ajk, aij, wi, wj, wk) \
    depend(in: aik[0], ajk[0]) depend(inout: aij[0]) if (tasks)
                dgemm_("N", "T", &wi, &wj, &wk, &kMinusOne, aik, &ld, ajk, &ld, &kOne, aij, &ld);
            }
        }
    }
#pragma omp taskwait
}

}  // namespace

int dense_cholesky_replacing(int n, double* a, double* diag0) {
    return dense_cholesky_tiled(n, a, diag0, n < kSmallTileBelow ? kSmallTile : kTile);
}

int dense_cholesky_tiled(int n, double* a, double* diag0, int tile) {
    const size_t ld = static_cast<size_t>(n);
    for (int j = 0; j < n; ++j) diag0[j] = a[j + ld * j];
    return dense_cholesky_against(n, a, diag0, tile);
}

int dense_cholesky_against(int n, double* a, const double* diag0) {
    return dense_cholesky_against(n, a, diag0, n < kSmallTileBelow ? kSmallTile : kTile);
}

int dense_cholesky_against(int n, double* a, const double* diag0, int tile) {
    if (n <= 0) return 0;
    const size_t ld = static_cast<size_t>(n);
    const int nb = std::max(1, std::min(tile, n));
    const Tiles A{a, n, nb, (n + nb - 1) / nb, ld};
    int replaced = 0;
    const int threads = omp_get_max_threads();
    if (threads <= 1 || A.nt == 1 || omp_in_parallel()) {
        // On this thread alone, and so are the BLAS calls: inside a parallel
        // region they are, elsewhere the thread count is 1 meanwhile.
        const bool alone = omp_in_parallel() != 0;
        if (!alone) omp_set_num_threads(1);
        factor_tiles(A, diag0, replaced, false);
        if (!alone) omp_set_num_threads(threads);
        return replaced;
    }
    // The calling thread creates the tasks (the other threads run them from
    // the start): with GCC's run time, dependences of tasks created by
    // another thread of the team could leave its table allocated.
#pragma omp parallel num_threads(threads)
#pragma omp master
    {
        // The tasks inherit one thread for any parallel work of their own:
        // a BLAS call stays on the thread that runs it even where the run
        // time gives this region fewer threads.
        omp_set_num_threads(1);
        factor_tiles(A, diag0, replaced, true);
    }
    return replaced;
}
