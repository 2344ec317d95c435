// Lifecycle of the factor object and the atomic pivot counters.
#include "SparseChol.h"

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

namespace {
template <class T>
void release(T*& p) {
    delete[] p;
    p = nullptr;
}
}  // namespace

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
