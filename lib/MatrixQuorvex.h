// MatrixQuorvex: one matrix block of a block-angular problem.
//
// A block is a diagonal block N_b, a linking block L_b, or one of the
// solver's work matrices (the linking normal block D, the diagonal Theta0
// matrix, the assembled full constraint matrix). A GENERAL block keeps its
// entries in up to three general forms that share one value array:
//   triplets       (is_ija):     irowa[nz], icola[nz], a[nz]
//   packed by rows (is_rowwise): inirowa[m+1], icola[nz], a[nz]
//   packed by cols (is_colwise): inicola[n+1], irowa[nz], a[nz]
// A block of a special type keeps compact native data and gains a general
// form on demand without giving up its type. Every block embeds its factor
// object `chol` and owns every array its members point to (`dense` is lent
// to the factor object). All indices are 0-based.
#ifndef QUORVEX_MATRIXQUORVEX_H
#define QUORVEX_MATRIXQUORVEX_H

#include <fstream>
#include <string>

#include "QuorvexTypes.h"
#include "SparseChol.h"

class MatrixQuorvex {
public:
    // ---- data (declaration order) ----
    TYPE_MATRIX type;
    int m;                 // rows
    int n;                 // columns (SPLITTING: of the block part last built)
    bool is_ija;           // triplet form present
    bool is_rowwise;       // packed row-wise form present
    bool is_colwise;       // packed column-wise form present
    int nz;                // entries of the general forms
    double* a;             // values of the general forms [nz]
    int* inirowa;          // row starts [m+1]
    int* icola;            // column of each entry (triplets, row-wise) [nz]
    int* inicola;          // column starts [n+1]
    int* irowa;            // row of each entry (triplets, column-wise) [nz]
    TYPE_ORIENTATION orientation;  // NETWORK
    int num_arcs;          // NETWORK
    int num_nodes;         // NETWORK (m = num_nodes - 1)
    int* src_node;         // NETWORK [num_arcs]
    int* dst_node;         // NETWORK [num_arcs]
    double* diag1;         // DIAGONAL; first diagonal of DIAG_DIAG [m]
    double* diag2;         // DIAG_DIAG second diagonal [m]
    SparseChol chol;       // the block's factor object
    int num_blocks;        // SPLITTING: k
    int first_split_var;   // SPLITTING: first column of the split range
    int last_split_var;    // SPLITTING: last column (inclusive)
    int split_size;        // SPLITTING: last - first + 1
    int cur_block;         // SPLITTING: block whose part is built; -1 none
    int shift;             // TRIDIAG_SHIFTED: off-diagonal distance
    double* tridiag_diag;     // TRIDIAG_SHIFTED [n]
    double* tridiag_offdiag;  // TRIDIAG_SHIFTED [max(0, n - shift)]
    int num_dense_cols;    // DENSE_DIAG_DIAG: c
    int dense_size;        // DENSE_DIAG_DIAG: m*c
    double* dense;         // DENSE_DIAG_DIAG: F, column-major [m*c]
    bool has_diag1;        // DENSE_DIAG_DIAG: D1 present
    bool has_diag2;        // DENSE_DIAG_DIAG: D2 present (only with D1)
    double diag1_scalar;   // D1 = diag1_scalar*I, or diag1_vec when 0
    double diag2_scalar;   // D2 = diag2_scalar*I, or diag2_vec when 0
    double* diag1_vec;     // [m]
    double* diag2_vec;     // [m]
    // Structure of the linking normal block D (solver's D only).
    int* d_rowptr;
    int* d_colind;
    int* d_contrib_block;
    int* d_contrib_ptr;
    int* d_contrib_var;
    double* d_contrib_coef;
    int d_colind_cap;          // capacity of d_colind
    int d_contrib_cap;         // capacity of the three contribution lists
    int d_contrib_coef_len;    // entries of d_contrib_coef in use
    bool d_analyzed;
    int num_sharing;       // blocks sharing this object = factor slots

    // ---- lifecycle ----
    explicit MatrixQuorvex(int num_sharing = 1);
    explicit MatrixQuorvex(MatrixQuorvex* source);  // deep copy
    ~MatrixQuorvex();
    MatrixQuorvex(const MatrixQuorvex&) = delete;
    MatrixQuorvex& operator=(const MatrixQuorvex&) = delete;

    void reset();
    void restore();
    void free_memory();
    void copy(MatrixQuorvex* source);

    // ---- creation: empty the block, allocate and hand out its arrays ----
    void create_general_matrix_format_ija(int m, int n, int nz, int*& irowa, int*& icola,
                                          double*& a);
    void create_general_matrix_row_wise(int m, int n, int nz, int*& inirowa, int*& icola,
                                        double*& a);
    void create_general_matrix_column_wise(int m, int n, int nz, int*& inicola, int*& irowa,
                                           double*& a);
    void create_network_matrix(int num_arcs, int num_nodes, int*& src_node, int*& dst_node,
                               bool oriented);
    void create_identity_matrix(int size);
    void create_idty_idty_matrix(int size);
    void create_diagonal_matrix(int size, double*& diag);
    void create_diag_diag_matrix(int size, double*& diag1, double*& diag2);
    void create_splitting_matrix(int k, int first, int last);
    void create_dense_diag_diag_matrix(int m, int c, double*& dense, bool has_diag1,
                                       bool has_diag2, double*& diag1_vec,
                                       double*& diag2_vec, double diag1_scalar,
                                       double diag2_scalar);

    // ---- form conversions and sorting ----
    // Orders positions of the triplet arrays by row, then column.
    struct Order_ija {
        const int* irowa;
        const int* icola;
        bool operator()(int p, int q) const {
            return irowa[p] < irowa[q] || (irowa[p] == irowa[q] && icola[p] < icola[q]);
        }
    };
    // Orders positions by the value of an index array.
    struct Order_vector {
        const int* index;
        bool operator()(int p, int q) const { return index[p] < index[q]; }
    };
    void native_to_general(bool permanent, int block, int ncols);
    void ija_to_rowwise();
    void column_wise_to_row_wise_format();
    void row_wise_to_column_wise_format();
    void network_to_general();
    void network_to_ija_format();
    void identity_to_ija_format();
    void diagonal_to_ija_format();
    void idty_idty_to_ija_format();
    void diag_diag_to_ija_format();
    void dense_diag_diag_to_ija_format();
    void order_packed_format(int nstarts, int nz, int*& starts, int*& index, double*& values);
    void order_matrix();

    // ---- matrix-vector products (block selects a SPLITTING part) ----
    void mul_Mv(double* y, const double* x, int block);
    void mul_Mtv(double* y, const double* x, int block, int ncols);
    void add_mul_Mv(double* y, const double* x, int block);
    void add_mul_Mtv(double* y, const double* x, int block, int ncols);

    // ---- editing operations of the standard-form conversion ----
    // Indices are local to the block. A special type becomes GENERAL before
    // it is edited (the storage type of a GENERAL block never changes), and
    // every edit resets the factor object. get_column hands out new arrays
    // that the caller frees (none when the column has no entry).
    void change_columns_sign(int count, int* cols);
    void delete_rows(int count, int* rows);
    void add_new_columns(int count, int* nnz, int** rows, double** vals);
    void add_new_column(int nnz, int* rows, double* vals);
    void change_rows_sign(int count, int* rows);
    int get_column(int col, int*& rows, double*& vals, bool negate, int block);
    void exist_var_in_row(int col, bool* present, double* values);

    // ---- printing ----
    void print_matrix(bool listing, bool one_based);
    void print_matrix(std::ofstream& out, bool listing, bool one_based);
    void print_vector(double* v, int n, std::string name);

    // ---- factorization dispatch: the solver's only entries ----
    void numeric_fact_MMt(CHOL_SOLVER solver, double* theta, int slot);
    void numeric_solve_MMt(double* x, int slot);
    void numeric_fact_M(CHOL_SOLVER solver);
    void numeric_solve_M(double* x);
    // One-time symbolic analysis of M*Theta*M' for all slots, run before
    // parallel numeric factorizations of a shared block.
    void symbolic_fact_MMt(CHOL_SOLVER solver);

    // ---- linking normal block D ----
    // Largest initial capacity and growth step, in entries, of the growable
    // D lists (10,000,000; a list starts with what the problem needs when
    // that is less); tests lower it to exercise growth on small problems.
    static int d_list_step;
    void analyze_D_diagonal(int k, bool sameL, MatrixQuorvex* L);
    void analyze_D_tridiag_shifted(int k, bool sameL, MatrixQuorvex* L);
    void analyze_D_gen_sym_uptr(int k, bool sameL, MatrixQuorvex* L);
    void compute_D_diagonal(int k, bool sameL, MatrixQuorvex* L, bool* active_lnk,
                            int* varOffset, double* Theta);
    void compute_D_tridiag_shifted(int k, bool sameL, MatrixQuorvex* L, bool* active_lnk,
                                   int* varOffset, double* Theta);
    void compute_D_gen_sym_uptr(int k, bool sameL, MatrixQuorvex* L, bool* active_lnk,
                                int* varOffset, double* Theta);

    // ---- full constraint matrix and row queries ----
    void compute_full_matrix(int numBlocks, bool sameN, MatrixQuorvex* N, bool sameL,
                             MatrixQuorvex* L, int* varOffset, int nrows, int* rows);
    int get_unpacked_row(int i, double* out);
    int add_unpacked_row(int i, double* out);
    int get_unpacked_row_Theta_norm(int i, double* out, const double* theta, double& norm,
                                    int ncols, int block);
    int compute_sum_of_rows(double* out, int ncols, int block);

private:
    void set_empty();         // every member to the state of a new block
    void copy_from(MatrixQuorvex* source);
    // frees the growable D lists and zeroes their capacities
    void release_d_lists();
    // conversions: release every general form and clear the three flags
    void drop_general_forms();
    // conversions: every general form is released and the new triplet
    // arrays (count entries) take their place; the block takes ownership
    void install_triplets(int* rows, int* cols, double* vals, int count);
    // conversions: the row-wise part of block `block` of a SPLITTING link
    void splitting_to_general(int block, int ncols);
};

#endif
