// SparseChol: the factor object embedded in every matrix block.
//
// It factors either M*Theta*M' (M the block, Theta a positive diagonal
// scaling over the columns of M) or M itself (the solver's symmetric work
// matrices). One object holds one symbolic structure and num_slots numeric
// factors ("slots"), one per block sharing the matrix object, so a block
// matrix shared by all k blocks of a problem is analysed once and factored k
// times. Nonpositive pivots are replaced and counted, never reported as
// errors. Failures raise ExceptionQuorvex (module "SparseChol" or
// "SparseCholSprsblkllt").
//
// Concurrency: after the symbolic step, numeric factorizations and solves of
// different slots may run at the same time on different threads; each uses
// its own scratch space and the pivot counters are updated atomically.
#ifndef QUORVEX_SPARSECHOL_H
#define QUORVEX_SPARSECHOL_H

#include "QuorvexTypes.h"

class SparseChol {
public:
    // ---- data (order as documented) ----
    bool sym_MMt_done;      // symbolic step of M*Theta*M' done
    bool sym_M_done;        // symbolic step of M done
    CHOL_SOLVER solver;     // back end
    TYPE_MATRIX type;       // storage type of the matrix factored
    TYPE_ORIENTATION orientation;  // orientation of a NETWORK matrix
    int n;                  // order of the matrix factored
    int nnz;                // entries of the lower triangle (diagonal included)
    int nfill;              // fill entries of the factor, nnz_L - nnz
    int nnz_L;              // entries stored per slot
    int num_slots;          // numeric factors sharing the structure
    int num_zero_pivots;    // replaced pivots since initialize/reset
    int num_facts_zero_pivots;  // factorizations that replaced a pivot
    double* diag1;          // private copies of the block's diagonals
    double* diag2;
    int shift;              // off-diagonal distance of a TRIDIAG_SHIFTED M
    int num_dense_cols;     // dense columns c of a DENSE_DIAG_DIAG block
    bool has_diag1, has_diag2;
    double diag1_scalar, diag2_scalar;
    double* dense;          // the block's dense part; borrowed, never freed
    double* diag1_sq;       // squares of the DENSE_DIAG_DIAG diagonal vectors
    double* diag2_sq;
    int* perm;              // new position -> unpermuted row (0-based)
    int* inv_perm;          // unpermuted row -> new position (0-based)
    int* pat_start;         // pattern of the upper triangle of M*M' (temporary)
    int* pat_col;
    int* prod_start;        // product lists of the pattern entries
    int* prod_col;
    int num_prods;
    double* prod_val;
    int num_nodes, num_arcs;  // size of a NETWORK block
    int *ipk, *out_dst, *out_arc, *ipl, *in_src, *in_arc;  // arc lists (temporary)
    int* pfa;               // adjacency structure, 1-based (temporary)
    int* ipfa;
    int* int_work;          // work of the ordering and symbolic routines (temporary)
    int* lnz_start;         // 1-based column starts inside a slot [n+1]
    int* sub_start;         // 1-based supernode subscript starts [num_super+1]
    int* subscripts;        // compressed row subscripts
    int num_subscripts;
    int* col_count;         // entries of each factor column
    int* col_super;         // supernode of each column
    int num_super;
    int* super_start;       // first column of each supernode [num_super+1]
    int int_work_size;      // length of int_work
    int* col_blocks;        // cache-sized column blocks
    int temp_size;          // doubles of the update buffer
    double* lnz;            // numeric factors of all slots, one after another
    double** slots;         // start of each slot inside lnz
    int* ilnz;              // slot position of each input entry [nnz]
    int* ifillin;           // slot positions of the fill entries [nfill]
    int arc_list_cap;       // network path: arcs of each factor entry
    int* arc_list;
    int* entry_arcs;

    // Scratch of the sparse paths, one set per slot so that factorizations
    // and solves of different slots can run at the same time; carved out of
    // one allocation each at the symbolic step, never shared between slots.
    int* slot_int_work;     // num_slots * slot_int_size integers: blkfct's work
    double* slot_work;      // num_slots * slot_work_size doubles: per slot the
                            // permutation buffer of the solve [n], then the
                            // update buffer of the factorization [temp_size]
    int slot_int_size;      // integers per slot in slot_int_work
    int slot_work_size;     // doubles per slot in slot_work (n + temp_size)

    // ---- lifecycle ----
    SparseChol();
    ~SparseChol();
    SparseChol(const SparseChol&) = delete;
    SparseChol& operator=(const SparseChol&) = delete;

    void initialize(CHOL_SOLVER solver, TYPE_MATRIX type, TYPE_ORIENTATION orientation);
    void free_mem();
    void reset(CHOL_SOLVER solver, TYPE_MATRIX type, TYPE_ORIENTATION orientation);

    // ---- symbolic entries ----
    void symbolic_fact_MMt(int n, int nslots);                              // IDENTITY, IDTY_IDTY
    void symbolic_fact_MMt(int n, double* diag1, int nslots);               // DIAGONAL
    void symbolic_fact_MMt(int n, double* diag1, double* diag2, int nslots);  // DIAG_DIAG
    void symbolic_fact_MMt(int n, int num_dense_cols, int nslots, double* dense,
                           bool has_diag1, bool has_diag2, double* diag1_vec,
                           double* diag2_vec, double diag1_scalar,
                           double diag2_scalar);                           // DENSE_DIAG_DIAG
    void symbolic_fact_MMt_general(int n, int ncols, int nz, int* icola, int* inirowa,
                                   double* a, int nslots);
    void symbolic_fact_MMt_network(int nnodes, int narcs, int* src_node, int* dst_node,
                                   int nslots);
    void symbolic_fact_M(int n);             // DIAGONAL M
    void symbolic_fact_M(int n, int shift);  // TRIDIAG_SHIFTED M
    void symbolic_fact_M_general(int n, int nz, int* icola, int* inirowa);  // GEN_SYM_UPTR M

    // ---- numeric and solve entries ----
    void numeric_fact_MMt(double* theta, int slot);
    void numeric_solve_MMt(double* x, int slot);
    void numeric_fact_M(double* values, double* offdiag);
    void numeric_solve_M(double* x);

    // ---- kinds (implemented with their factorizations) ----
    void numeric_fact_MMt_identity(double* theta, int slot);
    void numeric_fact_MMt_diagonal(double* theta, int slot);
    void numeric_fact_MMt_idty_idty(double* theta, int slot);
    void numeric_fact_MMt_diag_diag(double* theta, int slot);
    int numeric_fact_MMt_dense_diag_diag(double* theta, int slot);  // replaced pivots
    void numeric_solve_MMt_diag(double* x, int slot);
    void numeric_solve_MMt_dense(double* x, int slot);
    void numeric_fact_M_diagonal(double* d);
    void numeric_solve_M_diagonal(double* x);
    void numeric_fact_M_tridiag_shifted(double* diag, double* offdiag);
    void numeric_solve_M_tridiag_shifted(double* x);

    // sparse paths (back end SPRSBLKLLT)
    void symbolic_fact_MMt_sprsblkllt_general(int ncols, int nz, int* icola, int* inirowa,
                                              double* a);
    void symbolic_fact_MMt_sprsblkllt_network(int* src_node, int* dst_node);
    void symbolic_fact_M_sprsblkllt_general(int nz, int* icola, int* inirowa);
    void symbolic_AThetaAt_A();
    void order_adjacency(int adj_len);  // minimum-degree ordering of pfa/ipfa
    // Steps of the general path: pattern and product lists of M*M'; the
    // adjacency of a pattern by rows (diagonal first, then ascending columns
    // right of it) and its ordering; the slot positions of the pattern and
    // fill entries.
    void get_indices_a_general(int* icola, int* inirowa, double* a);
    void get_pfa_ipfa_general(int* rows, int* cols);
    void get_ilnz_ifillin_general(int* rows, int* cols);
    // Steps of the network path: arcs grouped by source and by destination
    // (ipk/out_dst/out_arc, ipl/in_src/in_arc; a self-loop, whose column of
    // M is zero, is left out); the adjacency of the nodes other than the
    // last and its ordering; for every slot position the arcs whose theta
    // make up that entry (entry_arcs/arc_list).
    struct SRC_DST_ARC {
        int src;  // source node
        int dst;  // destination node
        int arc;  // arc index
    };
    static bool comp_field1(const SRC_DST_ARC& x, const SRC_DST_ARC& y);  // by source
    static bool comp_field2(const SRC_DST_ARC& x, const SRC_DST_ARC& y);  // by destination
    void get_ipk_ipl_network(int* src_node, int* dst_node);
    void get_pfa_ipfa_network();
    void get_ilnz_network();
    // The numeric factorizations return blkfct's flag (replaced pivots).
    int numeric_fact_MMt_sprsblkllt_general(double* theta, int slot);
    int numeric_fact_MMt_sprsblkllt_network(double* theta, int slot);
    int numeric_fact_M_sprsblkllt_general(double* values);
    void numeric_solve_MMt_sprsblkllt(double* x, int slot, WHO_PERMUTES who);
    void numeric_solve_M_sprsblkllt_general(double* x, WHO_PERMUTES who);
    // Forward solve F X = X with the factor F of slot `slot` for nrhs
    // right-hand sides at once, already permuted: X is row-major, row c
    // (new position c) at X + c*ld, its first nrhs entries used.
    void numeric_forward_solve_MMt_sprsblkllt(double* X, int nrhs, int ld, int slot) const;
    // Backward solve F' X = X, the same layout (blkslv's backward half).
    void numeric_backward_solve_MMt_sprsblkllt(double* X, int nrhs, int ld, int slot) const;
    // Factors the filled slot S (= slots[slot]) with the scratch of that
    // slot and counts its replaced pivots; returns blkfct's flag, raising
    // code 10 on a negative one.
    int factor_slot(double* S, int slot);

    // Adds one factorization's replaced-pivot count to the counters;
    // safe to call from concurrent factorizations.
    void count_zero_pivots(int replaced);

    // Raises ERR_NOT_FOR_MATRIX_TYPE unless 0 <= slot < num_slots and the
    // slots exist.
    void check_slot(int slot) const;

    // Allocates lnz for num_slots slots of slot_len doubles each and points
    // slots[b] at lnz + b*slot_len (throws std::bad_alloc).
    void allocate_slots(long long slot_len);
};

#endif
