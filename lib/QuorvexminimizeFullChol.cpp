// Block factorizations N_b Theta_b N_b' (parallel over the blocks), the
// block solve B^-1 v, and the direction by one Cholesky factorization of the
// whole A Theta A' (method FULL_CHOL).
//
// With a block matrix shared by all blocks (sameN) its symbolic analysis is
// made once, before the parallel loop, and block b factors into slot b; an
// unshared block has one slot and is touched by one thread only. The
// replaced-pivot counters of a shared factor object are updated atomically.
// An error inside a loop is rethrown on the calling thread after it. The
// block factorization, once per iteration, also sizes the team of the
// iteration's parallel loops to the processors other work leaves free.
#include <omp.h>

#include "ErrorGuard.h"
#include "Quorvex.h"

void Quorvex::min_factorize_blocks(int nb) {
    // once per iteration: the team for this iteration's loops, no larger
    // than the processors that other processes leave free
    min_size_team();
    if (sameN && nb > 0 && !N[0].chol.sym_MMt_done) N[0].symbolic_fact_MMt(chol_solver);
    quorvex::ParallelErrors errors;
#pragma omp parallel for schedule(dynamic)
    for (int b = 0; b < nb; ++b) {
        if (errors.failed()) continue;
        errors.run([&] {
            MatrixQuorvex& Nb = sameN ? N[0] : N[b];
            Nb.numeric_fact_MMt(chol_solver, Theta + varOffset[b], sameN ? b : 0);
        });
    }
    errors.rethrow();
}

void Quorvex::min_solve_NThetaNt(double* v) {
    quorvex::ParallelErrors errors;
#pragma omp parallel for schedule(dynamic)
    for (int b = 0; b < numBlocks; ++b) {
        if (errors.failed()) continue;
        errors.run([&] {
            MatrixQuorvex& Nb = sameN ? N[0] : N[b];
            Nb.numeric_solve_MMt(v + consOffset[b], sameN ? b : 0);
        });
    }
    errors.rethrow();
}

void Quorvex::min_compute_dy_fullchol(double* dy_out, double* rhs_in, bool reuse) {
    if (!reuse) {
        min_size_team();
        if (!A->chol.sym_MMt_done)
            A->compute_full_matrix(numBlocks, sameN, N, sameL, L, varOffset, 0, nullptr);
        // A deactivated linking row stays out of the system: its row of A keeps
        // only the slack entry and the slack gets unit scaling for this
        // factorization, so the row of A Theta A' is the unit row and dy stays 0
        // there (the row's right-hand side is 0).
        for (int k = 0; k < num_inactive_lnk; ++k) {
            const int i = inactive_lnk_list[k];
            const int row = numBlockCons + i;
            const int slack = numBlockVars + i;
            for (int p = A->inirowa[row]; p < A->inirowa[row + 1]; ++p)
                A->a[p] = (A->icola[p] == slack) ? 1.0 : 0.0;
            Theta[slack] = 1.0;
        }
        A->numeric_fact_MMt(chol_solver, Theta, 0);
        for (int k = 0; k < num_inactive_lnk; ++k) Theta[numBlockVars + inactive_lnk_list[k]] = 0.0;
        if (announce_fullchol) {
            announce_fullchol = false;
            min_write_fullchol_banner();
        }
    }
    for (int i = 0; i < numCons; ++i) dy_out[i] = rhs_in[i];
    if (A->m > 0) A->numeric_solve_MMt(dy_out, 0);
}
