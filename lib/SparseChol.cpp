// SparseChol: lifecycle, dispatch by storage type, and the factorizations
// that need no sparse analysis.
//
// Closed forms: the IDENTITY, IDTY_IDTY, DIAGONAL and DIAG_DIAG blocks have a
// diagonal M*Theta*M', and the DIAGONAL M is its own factor: each slot holds
// n pivots, a pivot <= 0 is stored as 1e128 and counted (a NaN pivot is
// stored as is). DENSE_DIAG_DIAG: M*Theta*M' is formed as a dense n x n
// lower triangle in the slot (column-major, leading dimension n) and factored
// by mydpotf2, which replaces bad pivots by 1e64 and scales their column by
// 1e-64; the solves are two BLAS dtrsv. TRIDIAG_SHIFTED M: L*D*L' of
// Chol-Tridiag, one slot of n diagonal and n - shift off-diagonal values.
// The sparse paths live in SparseCholSprsblkllt.cpp (GENERAL, GEN_SYM_UPTR)
// and SparseCholNetwork.cpp (NETWORK).
//
// Failures: code 0 when an allocation fails (what was allocated stays owned
// and is freed by free_mem), code 3 for a sparse type under CHOLMOD, code 48
// for a storage type a dispatch does not handle, a slot outside
// 0 .. num_slots-1, or a shift outside 1 .. n.
#include "SparseChol.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "Chol-Tridiag.h"
#include "ExceptionQuorvex.h"
#include "supernodal/mydpotf2.h"
#include "ArrayUtil.h"

using quorvex::release;

extern "C" {
// BLAS, reference Fortran interface (trailing hidden string lengths).
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n,
            const double* a, const int* lda, double* x, const int* incx,
            std::size_t uplo_len, std::size_t trans_len, std::size_t diag_len);
}

namespace {

// Stored in place of a pivot <= 0 by the diagonal kinds.
constexpr double DIAG_PIVOT_REPLACEMENT = 1e128;

template <class T>
T* new_array(long long len) {
    if (len < 0) throw std::bad_array_new_length();
    return new T[static_cast<std::size_t>(len)];
}

// dst becomes a new copy of src[0 .. n-1] (an array dst held is freed).
void copy_into(double*& dst, const double* src, int n) {
    release(dst);
    dst = new_array<double>(n);
    std::copy(src, src + n, dst);
}

// Writes pivot(i) into S[i] for i < n, replacing pivots <= 0 (not NaN) by
// DIAG_PIVOT_REPLACEMENT; returns the number replaced.
template <class Pivot>
int store_diagonal_pivots(double* S, int n, Pivot pivot) {
    int replaced = 0;
    for (int i = 0; i < n; ++i) {
        const double p = pivot(i);
        if (p <= 0.0) {
            S[i] = DIAG_PIVOT_REPLACEMENT;
            ++replaced;
        } else {
            S[i] = p;
        }
    }
    return replaced;
}

}  // namespace

SparseChol::SparseChol() { initialize(SPRSBLKLLT, GENERAL, ORIENTED); }

SparseChol::~SparseChol() { free_mem(); }

void SparseChol::initialize(CHOL_SOLVER solver_, TYPE_MATRIX type_,
                            TYPE_ORIENTATION orientation_) {
    sym_MMt_done = false;
    sym_M_done = false;
    solver = solver_;
    type = type_;
    orientation = orientation_;
    n = nnz = nfill = nnz_L = num_slots = 0;
    num_zero_pivots = num_facts_zero_pivots = 0;
    diag1 = diag2 = nullptr;
    shift = 0;
    num_dense_cols = 0;
    has_diag1 = has_diag2 = false;
    diag1_scalar = diag2_scalar = 0.0;
    dense = nullptr;
    diag1_sq = diag2_sq = nullptr;
    perm = inv_perm = nullptr;
    pat_start = pat_col = nullptr;
    prod_start = prod_col = nullptr;
    num_prods = 0;
    prod_val = nullptr;
    num_nodes = num_arcs = 0;
    ipk = out_dst = out_arc = ipl = in_src = in_arc = nullptr;
    pfa = ipfa = nullptr;
    int_work = nullptr;
    lnz_start = sub_start = subscripts = nullptr;
    num_subscripts = 0;
    col_count = col_super = nullptr;
    num_super = 0;
    super_start = nullptr;
    int_work_size = 0;
    col_blocks = nullptr;
    temp_size = 0;
    lnz = nullptr;
    slots = nullptr;
    ilnz = ifillin = nullptr;
    arc_list_cap = 0;
    arc_list = entry_arcs = nullptr;
    slot_int_work = nullptr;
    slot_work = nullptr;
    slot_int_size = slot_work_size = 0;
}

void SparseChol::free_mem() {
    release(diag1);
    release(diag2);
    release(diag1_sq);
    release(diag2_sq);
    release(perm);
    release(inv_perm);
    release(pat_start);
    release(pat_col);
    release(prod_start);
    release(prod_col);
    release(prod_val);
    release(ipk);
    release(out_dst);
    release(out_arc);
    release(ipl);
    release(in_src);
    release(in_arc);
    release(pfa);
    release(ipfa);
    release(int_work);
    release(lnz_start);
    release(sub_start);
    release(subscripts);
    release(col_count);
    release(col_super);
    release(super_start);
    release(col_blocks);
    release(lnz);
    release(slots);
    release(ilnz);
    release(ifillin);
    release(arc_list);
    release(entry_arcs);
    release(slot_int_work);
    release(slot_work);
    dense = nullptr;  // borrowed from the matrix block
}

void SparseChol::reset(CHOL_SOLVER solver_, TYPE_MATRIX type_, TYPE_ORIENTATION orientation_) {
    free_mem();
    initialize(solver_, type_, orientation_);
}

void SparseChol::count_zero_pivots(int replaced) {
    if (replaced <= 0) return;
#pragma omp atomic
    num_zero_pivots += replaced;
#pragma omp atomic
    num_facts_zero_pivots += 1;
}

void SparseChol::check_slot(int slot) const {
    if (slot < 0 || slot >= num_slots || slots == nullptr)
        QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "SparseChol");
}

void SparseChol::allocate_slots(long long slot_len) {
    release(slots);
    release(lnz);
    lnz = new_array<double>(slot_len * num_slots);
    // Defined contents everywhere, also where a kind never writes (the upper
    // triangle of a dense slot), so that slots can be compared and copied.
    std::fill(lnz, lnz + slot_len * num_slots, 0.0);
    slots = new_array<double*>(num_slots);
    for (int b = 0; b < num_slots; ++b) slots[b] = lnz + slot_len * b;
}

// ---------------------------------------------------------------------------
// Symbolic steps of the closed-form, dense and shifted-tridiagonal kinds.

void SparseChol::symbolic_fact_MMt(int n_, int nslots) {
    n = nnz = nnz_L = n_;
    nfill = 0;
    num_slots = nslots;
    try {
        allocate_slots(n);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseChol");
    }
}

void SparseChol::symbolic_fact_MMt(int n_, double* diag1_, int nslots) {
    symbolic_fact_MMt(n_, nslots);
    try {
        copy_into(diag1, diag1_, n);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseChol");
    }
}

void SparseChol::symbolic_fact_MMt(int n_, double* diag1_, double* diag2_, int nslots) {
    symbolic_fact_MMt(n_, nslots);
    try {
        copy_into(diag1, diag1_, n);
        copy_into(diag2, diag2_, n);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseChol");
    }
}

void SparseChol::symbolic_fact_MMt(int n_, int num_dense_cols_, int nslots, double* dense_,
                                   bool has_diag1_, bool has_diag2_, double* diag1_vec,
                                   double* diag2_vec, double diag1_scalar_,
                                   double diag2_scalar_) {
    n = n_;
    nnz = nnz_L = static_cast<int>(static_cast<long long>(n_) * (n_ + 1) / 2);
    nfill = 0;
    num_slots = nslots;
    num_dense_cols = num_dense_cols_;
    dense = dense_;
    has_diag1 = has_diag1_;
    has_diag2 = has_diag2_;
    diag1_scalar = diag1_scalar_;
    diag2_scalar = diag2_scalar_;
    try {
        allocate_slots(static_cast<long long>(n) * n);
        // The second diagonal part exists only together with the first.
        if (has_diag1 && diag1_scalar == 0.0) {
            release(diag1_sq);
            diag1_sq = new_array<double>(n);
            for (int i = 0; i < n; ++i) diag1_sq[i] = diag1_vec[i] * diag1_vec[i];
        }
        if (has_diag1 && has_diag2 && diag2_scalar == 0.0) {
            release(diag2_sq);
            diag2_sq = new_array<double>(n);
            for (int i = 0; i < n; ++i) diag2_sq[i] = diag2_vec[i] * diag2_vec[i];
        }
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseChol");
    }
}

void SparseChol::symbolic_fact_M(int n_) {
    n = nnz = nnz_L = n_;
    nfill = 0;
    num_slots = 1;
    try {
        release(lnz);
        lnz = new_array<double>(n);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseChol");
    }
}

void SparseChol::symbolic_fact_M(int n_, int shift_) {
    // Outside 1 .. n the n diagonal and n - shift off-diagonal values would
    // not fit the 2n - shift entries of the slot.
    if (shift_ < 1 || shift_ > n_) QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "SparseChol");
    n = n_;
    shift = shift_;
    nnz = nnz_L = 2 * n_ - shift_;
    nfill = 0;
    num_slots = 1;
    try {
        release(lnz);
        lnz = new_array<double>(nnz_L);
    } catch (const std::bad_alloc&) {
        QUORVEX_THROW(ERR_OUT_OF_MEMORY, "SparseChol");
    }
}

// Symbolic entries of the sparse kinds: record the sizes, then the back end.

void SparseChol::symbolic_fact_MMt_general(int n_, int ncols, int nz, int* icola,
                                           int* inirowa, double* a, int nslots) {
    n = n_;
    num_slots = nslots;
    if (solver == CHOLMOD) QUORVEX_THROW(ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol");
    symbolic_fact_MMt_sprsblkllt_general(ncols, nz, icola, inirowa, a);
}

void SparseChol::symbolic_fact_MMt_network(int nnodes, int narcs, int* src_node,
                                           int* dst_node, int nslots) {
    num_nodes = nnodes;
    num_arcs = narcs;
    num_slots = nslots;
    n = nnodes - 1;
    if (solver == CHOLMOD) QUORVEX_THROW(ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol");
    symbolic_fact_MMt_sprsblkllt_network(src_node, dst_node);
}

void SparseChol::symbolic_fact_M_general(int n_, int nz, int* icola, int* inirowa) {
    n = n_;
    if (solver == CHOLMOD) QUORVEX_THROW(ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol");
    symbolic_fact_M_sprsblkllt_general(nz, icola, inirowa);
}

// ---------------------------------------------------------------------------
// Numeric and solve dispatch.

void SparseChol::numeric_fact_MMt(double* theta, int slot) {
    switch (type) {
        case GENERAL:
            if (solver == CHOLMOD) QUORVEX_THROW(ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol");
            check_slot(slot);
            numeric_fact_MMt_sprsblkllt_general(theta, slot);
            return;
        case NETWORK:
            if (solver == CHOLMOD) QUORVEX_THROW(ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol");
            check_slot(slot);
            numeric_fact_MMt_sprsblkllt_network(theta, slot);
            return;
        case IDENTITY:
            check_slot(slot);
            numeric_fact_MMt_identity(theta, slot);
            return;
        case DIAGONAL:
            check_slot(slot);
            numeric_fact_MMt_diagonal(theta, slot);
            return;
        case IDTY_IDTY:
            check_slot(slot);
            numeric_fact_MMt_idty_idty(theta, slot);
            return;
        case DIAG_DIAG:
            check_slot(slot);
            numeric_fact_MMt_diag_diag(theta, slot);
            return;
        case DENSE_DIAG_DIAG:
            check_slot(slot);
            numeric_fact_MMt_dense_diag_diag(theta, slot);
            return;
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "SparseChol");
    }
}

void SparseChol::numeric_solve_MMt(double* x, int slot) {
    switch (type) {
        case GENERAL:
        case NETWORK:
            if (solver == CHOLMOD) QUORVEX_THROW(ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol");
            check_slot(slot);
            numeric_solve_MMt_sprsblkllt(x, slot, CHOL_PERMUTES);
            return;
        case IDENTITY:
        case DIAGONAL:
        case IDTY_IDTY:
        case DIAG_DIAG:
            check_slot(slot);
            numeric_solve_MMt_diag(x, slot);
            return;
        case DENSE_DIAG_DIAG:
            check_slot(slot);
            numeric_solve_MMt_dense(x, slot);
            return;
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "SparseChol");
    }
}

void SparseChol::numeric_fact_M(double* values, double* offdiag) {
    switch (type) {
        case DIAGONAL:
            numeric_fact_M_diagonal(values);
            return;
        case GEN_SYM_UPTR:
            if (solver == CHOLMOD) QUORVEX_THROW(ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol");
            numeric_fact_M_sprsblkllt_general(values);
            return;
        case TRIDIAG_SHIFTED:
            numeric_fact_M_tridiag_shifted(values, offdiag);
            return;
        default:
            return;  // IDENTITY and the rest: nothing to factor
    }
}

void SparseChol::numeric_solve_M(double* x) {
    switch (type) {
        case IDENTITY:
            return;
        case DIAGONAL:
            numeric_solve_M_diagonal(x);
            return;
        case GEN_SYM_UPTR:
            if (solver == CHOLMOD) QUORVEX_THROW(ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol");
            numeric_solve_M_sprsblkllt_general(x, CHOL_PERMUTES);
            return;
        case TRIDIAG_SHIFTED:
            numeric_solve_M_tridiag_shifted(x);
            return;
        default:
            QUORVEX_THROW(ERR_NOT_FOR_MATRIX_TYPE, "SparseChol");
    }
}

// ---------------------------------------------------------------------------
// Closed forms (the dispatch has checked the slot). Theta holds the block's
// columns: IDTY_IDTY and DIAG_DIAG take theta[i] for the first half and
// theta[n+i] for the second.

void SparseChol::numeric_fact_MMt_identity(double* theta, int slot) {
    count_zero_pivots(
        store_diagonal_pivots(slots[slot], n, [theta](int i) { return theta[i]; }));
}

void SparseChol::numeric_fact_MMt_diagonal(double* theta, int slot) {
    const double* d = diag1;
    count_zero_pivots(store_diagonal_pivots(slots[slot], n,
                                            [d, theta](int i) { return d[i] * d[i] * theta[i]; }));
}

void SparseChol::numeric_fact_MMt_idty_idty(double* theta, int slot) {
    const int m = n;
    count_zero_pivots(store_diagonal_pivots(
        slots[slot], n, [m, theta](int i) { return theta[i] + theta[m + i]; }));
}

void SparseChol::numeric_fact_MMt_diag_diag(double* theta, int slot) {
    const int m = n;
    const double* d1 = diag1;
    const double* d2 = diag2;
    count_zero_pivots(store_diagonal_pivots(slots[slot], n, [=](int i) {
        return d1[i] * d1[i] * theta[i] + d2[i] * d2[i] * theta[m + i];
    }));
}

void SparseChol::numeric_solve_MMt_diag(double* x, int slot) {
    const double* S = slots[slot];
    for (int i = 0; i < n; ++i) x[i] /= S[i];
}

void SparseChol::numeric_fact_M_diagonal(double* d) {
    count_zero_pivots(store_diagonal_pivots(lnz, n, [d](int i) { return d[i]; }));
}

void SparseChol::numeric_solve_M_diagonal(double* x) {
    for (int i = 0; i < n; ++i) x[i] /= lnz[i];
}

// ---------------------------------------------------------------------------
// Dense kind: M = [F D1 D2] with F the n x c dense part (column-major) and
// optional diagonal parts, so M*Theta*M' = F*Theta_F*F' + D1^2*Theta_1 +
// D2^2*Theta_2; theta[0 .. c-1] scales F, theta[c + i] and theta[c + n + i]
// the diagonal parts.

int SparseChol::numeric_fact_MMt_dense_diag_diag(double* theta, int slot) {
    double* S = slots[slot];
    const int c = num_dense_cols;
    const long long ld = n;
    // Lower triangle of F*Theta_F*F', column by column.
    for (int j = 0; j < n; ++j) {
        double* Sj = S + ld * j;
        std::fill(Sj + j, Sj + n, 0.0);
        for (int k = 0; k < c; ++k) {
            const double* Fk = dense + ld * k;
            const double t = Fk[j] * theta[k];
            for (int i = j; i < n; ++i) Sj[i] += t * Fk[i];
        }
    }
    // Diagonal parts: a scalar part when its scalar is nonzero, else its vector.
    if (has_diag1) {
        const double* th1 = theta + c;
        const double s1 = diag1_scalar * diag1_scalar;
        for (int i = 0; i < n; ++i)
            S[ld * i + i] += (diag1_scalar != 0.0 ? s1 : diag1_sq[i]) * th1[i];
        if (has_diag2) {
            const double* th2 = theta + c + n;
            const double s2 = diag2_scalar * diag2_scalar;
            for (int i = 0; i < n; ++i)
                S[ld * i + i] += (diag2_scalar != 0.0 ? s2 : diag2_sq[i]) * th2[i];
        }
    }
    int info = 0;
    supernodal::mydpotf2("L", n, S, n, info);
    const int replaced = std::max(info, 0);
    count_zero_pivots(replaced);
    return replaced;
}

void SparseChol::numeric_solve_MMt_dense(double* x, int slot) {
    const int one = 1;
    dtrsv_("L", "N", "N", &n, slots[slot], &n, x, &one, 1, 1, 1);
    dtrsv_("L", "T", "N", &n, slots[slot], &n, x, &one, 1, 1, 1);
}

// ---------------------------------------------------------------------------
// Shifted tridiagonal M: lnz[0 .. n-1] the diagonal, lnz[n .. 2n-shift-1]
// the off-diagonal; factored as L*D*L' without pivot tests.

void SparseChol::numeric_fact_M_tridiag_shifted(double* diag, double* offdiag) {
    std::copy(diag, diag + n, lnz);
    std::copy(offdiag, offdiag + (n - shift), lnz + n);
    chol_t_shifted(lnz, lnz + n, n, shift);
}

void SparseChol::numeric_solve_M_tridiag_shifted(double* x) {
    solve_t_shifted(lnz, lnz + n, x, n, shift);
}
