// Creating and validating a problem.
//
// create_problem (standard and general form) and the two constructors that
// take the same arguments store the caller's block and linking matrices (as
// pointers, not owned), validate the block structure, compute every
// dimension and offset, and allocate the cost, bound and side arrays that
// they hand back for the caller to fill. Creating a problem resets every
// option to its default. check_sameN tests that a block matrix shared by all
// blocks sees the same constraint types in every block, since the
// conversion to the standard form edits it once, with block 0's sides.
// check_problem_data, run when a solve starts (the caller fills matrices and
// vectors after creation), checks every index and value the solve reads.
//
// Failures: ExceptionQuorvex (module "Quorvex") with codes 14 to 19, 56 and
// 57, and for the data 11, 12, 53, 54 and 59, the data and sameN refusals
// with a detail naming the entry, variable or constraint; sizes whose totals
// do not fit in an int raise the standard allocation failure, like
// allocations do. create_problem leaves a partly built content
// to the next release; the constructors release it and throw on.
#include <cmath>
#include <exception>
#include <new>
#include <sstream>
#include <string>

#include "ArrayUtil.h"
#include "ExceptionQuorvex.h"
#include "Quorvex.h"

using quorvex::checked_size;

namespace {

// ---------------- data checks before a solve ----------------
//
// Each refusal keeps its code and names in its detail the matrix entry,
// variable or constraint (index, and name while the problem is in the
// numbering its names follow) and what is wrong with it.

[[noreturn]] void fail(TYPE_ERROR code, int line, const std::string& detail) {
    throw ExceptionQuorvex(code, "Quorvex", line, detail);
}

// A value in the stream's default notation (nan and inf included).
std::string num(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// The matrix a check is looking at: "N[b]" or "L[b]" and whose it is.
struct MatrixLabel {
    const Quorvex& P;
    char kind;  // 'N' or 'L'
    int index;
    std::string text() const {
        const bool shared = kind == 'N' ? P.sameN : P.sameL;
        std::string t = std::string(kind == 'N' ? "block matrix N[" : "linking matrix L[") +
                        std::to_string(index) + "]";
        if (shared && P.numBlocks > 1) return t + " (shared by all blocks)";
        if (P.blockNames != nullptr && index < P.numBlocks)
            t += " (block \"" + P.blockNames[index] + "\")";
        return t;
    }
};

// Indices within [0, bound): rows raise 12, columns 11. The detail reads
// "<what> of <item> p is v, outside 0 .. bound - 1".
void check_indices(const MatrixLabel& label, const int* index, int len, int bound,
                   TYPE_ERROR code, const char* what, const char* item = "entry") {
    for (int p = 0; p < len; ++p)
        if (index[p] < 0 || index[p] >= bound)
            fail(code, __LINE__,
                 label.text() + ": " + what + " of " + item + " " + std::to_string(p) + " is " +
                     std::to_string(index[p]) + ", outside 0 .. " + std::to_string(bound - 1));
}

// Starts of a packed form: from 0, nondecreasing, ending at nz.
void check_starts(const MatrixLabel& label, const int* start, int count, int nz, TYPE_ERROR code,
                  const char* what) {
    if (start[0] != 0 || start[count] != nz)
        fail(code, __LINE__,
             label.text() + ": the " + what + " starts run from " + std::to_string(start[0]) +
                 " to " + std::to_string(start[count]) + " instead of 0 to " +
                 std::to_string(nz) + " (the entry count)");
    for (int i = 0; i < count; ++i)
        if (start[i] > start[i + 1])
            fail(code, __LINE__,
                 label.text() + ": the start of " + what + " " + std::to_string(i + 1) + " (" +
                     std::to_string(start[i + 1]) + ") is below that of " + what + " " +
                     std::to_string(i) + " (" + std::to_string(start[i]) + ")");
}

// The first of count values that is NaN or infinite; -1 when none.
long long first_not_finite(const double* v, long long count) {
    if (v == nullptr) return -1;
    for (long long i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return i;
    return -1;
}

// Values of a special matrix: "<part> entry i is <v>".
void check_part(const MatrixLabel& label, const double* v, long long count, const char* part) {
    const long long i = first_not_finite(v, count);
    if (i >= 0)
        fail(ERR_INFINITE_RHS, __LINE__,
             label.text() + ": " + part + " entry " + std::to_string(i) + " is " + num(v[i]) +
                 "; matrix values must be finite numbers");
}

// Values of a general matrix, reported with the row and column of the
// entry (from whichever form it holds; its indices are checked already).
void check_general_values(const MatrixLabel& label, const MatrixQuorvex& M) {
    const long long p = first_not_finite(M.a, M.nz);
    if (p < 0) return;
    int row = -1, col = -1;
    if (M.is_ija) {
        row = M.irowa[p];
        col = M.icola[p];
    } else if (M.is_colwise) {
        row = M.irowa[p];
        for (col = 0; col + 1 < M.n && M.inicola[col + 1] <= p;) ++col;
    } else {
        col = M.icola[p];
        for (row = 0; row + 1 < M.m && M.inirowa[row + 1] <= p;) ++row;
    }
    fail(ERR_INFINITE_RHS, __LINE__,
         label.text() + ": entry " + std::to_string(p) + " (row " + std::to_string(row) +
             ", column " + std::to_string(col) + ") is " + num(M.a[p]) +
             "; matrix values must be finite numbers");
}

// Every index and value of one block or linking matrix, in each form it holds.
void check_matrix(const MatrixLabel& label, const MatrixQuorvex& M) {
    if (M.m < 0)
        fail(ERR_ROWS_OUT_OF_RANGE, __LINE__,
             label.text() + ": row count " + std::to_string(M.m) + " is negative");
    if (M.n < 0)
        fail(ERR_COLUMN_OUT_OF_RANGE, __LINE__,
             label.text() + ": column count " + std::to_string(M.n) + " is negative");
    switch (M.type) {
        case GENERAL:
            if (M.nz < 0)
                fail(ERR_COLUMN_OUT_OF_RANGE, __LINE__,
                     label.text() + ": entry count " + std::to_string(M.nz) + " is negative");
            if (M.is_ija) {
                check_indices(label, M.irowa, M.nz, M.m, ERR_ROWS_OUT_OF_RANGE, "the row");
                check_indices(label, M.icola, M.nz, M.n, ERR_COLUMN_OUT_OF_RANGE, "the column");
            }
            if (M.is_rowwise) {
                check_starts(label, M.inirowa, M.m, M.nz, ERR_ROWS_OUT_OF_RANGE, "row");
                check_indices(label, M.icola, M.nz, M.n, ERR_COLUMN_OUT_OF_RANGE, "the column");
            }
            if (M.is_colwise) {
                check_starts(label, M.inicola, M.n, M.nz, ERR_COLUMN_OUT_OF_RANGE, "column");
                check_indices(label, M.irowa, M.nz, M.m, ERR_ROWS_OUT_OF_RANGE, "the row");
            }
            if (M.is_ija || M.is_rowwise || M.is_colwise) check_general_values(label, M);
            break;
        case NETWORK:  // arcs join nodes; node num_nodes - 1 has no row
            check_indices(label, M.src_node, M.num_arcs, M.num_nodes, ERR_ROWS_OUT_OF_RANGE,
                          "the tail node", "arc");
            check_indices(label, M.dst_node, M.num_arcs, M.num_nodes, ERR_ROWS_OUT_OF_RANGE,
                          "the head node", "arc");
            break;
        case DIAGONAL: check_part(label, M.diag1, M.m, "diagonal"); break;
        case DIAG_DIAG:
            check_part(label, M.diag1, M.m, "first diagonal");
            check_part(label, M.diag2, M.m, "second diagonal");
            break;
        case DENSE_DIAG_DIAG: {
            check_part(label, M.dense, static_cast<long long>(M.m) * M.num_dense_cols,
                       "dense part (column-major)");
            check_part(label, M.diag1_vec, M.m, "first diagonal");
            check_part(label, M.diag2_vec, M.m, "second diagonal");
            check_part(label, &M.diag1_scalar, 1, "first diagonal scalar");
            check_part(label, &M.diag2_scalar, 1, "second diagonal scalar");
            break;
        }
        default: break;  // IDENTITY, IDTY_IDTY, SPLITTING: no data
    }
}

// The block of item i of a block-after-block numbering with its offsets.
int block_of(const int* offset, int numBlocks, int i) {
    int b = 0;
    while (b + 1 < numBlocks && offset[b + 1] <= i) ++b;
    return b;
}

// The name of an item while the numbering is the one the names follow
// (no conversion made): "block:local" inside a block, plain when linking.
std::string name_of(const Quorvex& P, const std::string* names, int i, int block) {
    if (names == nullptr || P.stdForm != nullptr) return "";
    std::string local = names[i];
    if (block >= 0 && P.blockNames != nullptr) local = P.blockNames[block] + ":" + local;
    return ", \"" + local + "\"";
}

std::string describe_variable(const Quorvex& P, int j) {
    std::string t = "variable " + std::to_string(j);
    if (j >= P.numBlockVars) {
        const int r = j - P.numBlockVars;
        return t + " (slack of linking row " + std::to_string(r) + name_of(P, P.varNames, j, -1) +
               ")";
    }
    const int b = block_of(P.varOffset, P.numBlocks, j);
    return t + " (column " + std::to_string(j - P.varOffset[b]) + " of block " +
           std::to_string(b) + name_of(P, P.varNames, j, b) + ")";
}

std::string describe_constraint(const Quorvex& P, int i) {
    std::string t = "constraint " + std::to_string(i);
    if (i >= P.numBlockCons) {
        const int r = i - P.numBlockCons;
        return t + " (linking row " + std::to_string(r) + name_of(P, P.consNames, i, -1) + ")";
    }
    const int b = block_of(P.consOffset, P.numBlocks, i);
    return t + " (row " + std::to_string(i - P.consOffset[b]) + " of block " + std::to_string(b) +
           name_of(P, P.consNames, i, b) + ")";
}

// A cost, bound or side that is not a number it may be; hint tells what it
// may be.
[[noreturn]] void refuse_value(double v, const std::string& what, const std::string& item,
                               const std::string& hint, int line) {
    fail(ERR_INFINITE_RHS, line, what + " of " + item + " is " + num(v) + "; " + hint);
}

void check_costs(const Quorvex& P, const double* v, const char* what) {
    if (v == nullptr) return;
    for (int j = 0; j < P.numVars; ++j)
        if (!std::isfinite(v[j]))
            refuse_value(v[j], what, P.variable_label(j), "costs must be finite numbers",
                         __LINE__);
}

double* new_vector(int len) { return new double[static_cast<size_t>(len)]; }

// Stores the problem, validates it and allocates its vectors (the steps
// shared by both forms of create_problem and by the constructors; the
// caller has already released any previous content).
void setup_problem(Quorvex& P, Quorvex::TYPE_PROBLEM typeobj, fobj_function fobj,
                   void* userData, int numBlocks, bool sameN, MatrixQuorvex* N, bool sameL,
                   MatrixQuorvex* L, bool general) {
    P.initialize();
    P.fobj = fobj;
    P.userData = userData;
    P.typeobj = typeobj;
    P.numBlocks = numBlocks;
    P.sameN = sameN;
    P.sameL = sameL;
    P.N = N;
    P.L = L;
    P.check_input_problem_and_compute_dimensions();

    if (typeobj == Quorvex::LINEAR || typeobj == Quorvex::QUADRATIC) P.c = new_vector(P.numVars);
    if (typeobj == Quorvex::QUADRATIC) P.q = new_vector(P.numVars);
    if (general) P.l = new_vector(P.numVars);
    P.u = new_vector(P.numVars);
    if (general) P.lhs = new_vector(P.numCons);
    P.rhs = new_vector(P.numCons);
    if (general) P.instdForm = false;

    // A splitting link ties copies of one variable: x^b - x^(b+1) + s = 0
    // with a (nearly) zero slack.
    if (L != nullptr && L[0].type == SPLITTING) {
        for (int i = P.numBlockCons; i < P.numCons; ++i) {
            P.rhs[i] = 1e-12;
            if (general) P.lhs[i] = 0.0;
        }
        for (int j = P.numBlockVars; j < P.numVars; ++j) {
            P.u[j] = 1e-12;
            if (general) P.l[j] = 0.0;
        }
    }
}

// The constructors' part: a fresh object set up as above; on failure what
// was built is released before the exception goes on.
void construct_problem(Quorvex& P, Quorvex::TYPE_PROBLEM typeobj, fobj_function fobj,
                       void* userData, int numBlocks, bool sameN, MatrixQuorvex* N,
                       bool sameL, MatrixQuorvex* L, bool general) {
    P.fobj = nullptr;
    P.initialize();
    try {
        setup_problem(P, typeobj, fobj, userData, numBlocks, sameN, N, sameL, L, general);
    } catch (const std::exception&) {
        P.free_memory();
        throw;
    }
}

}  // namespace

void Quorvex::create_problem(TYPE_PROBLEM typeobj_, double*& c_, double*& q_,
                             fobj_function fobj_, void* userData_, double*& u_, double*& rhs_,
                             int numBlocks_, bool sameN_, MatrixQuorvex* N_, bool sameL_,
                             MatrixQuorvex* L_) {
    if (initialized) free_memory();
    setup_problem(*this, typeobj_, fobj_, userData_, numBlocks_, sameN_, N_, sameL_, L_, false);
    c_ = c;
    q_ = q;
    u_ = u;
    rhs_ = rhs;
}

void Quorvex::create_problem(TYPE_PROBLEM typeobj_, double*& c_, double*& q_,
                             fobj_function fobj_, void* userData_, double*& l_, double*& u_,
                             double*& lhs_, double*& rhs_, int numBlocks_, bool sameN_,
                             MatrixQuorvex* N_, bool sameL_, MatrixQuorvex* L_) {
    if (initialized) free_memory();
    setup_problem(*this, typeobj_, fobj_, userData_, numBlocks_, sameN_, N_, sameL_, L_, true);
    c_ = c;
    q_ = q;
    l_ = l;
    u_ = u;
    lhs_ = lhs;
    rhs_ = rhs;
}

Quorvex::Quorvex(TYPE_PROBLEM typeobj_, double*& c_, double*& q_, fobj_function fobj_,
                 void* userData_, double*& u_, double*& rhs_, int numBlocks_, bool sameN_,
                 MatrixQuorvex* N_, bool sameL_, MatrixQuorvex* L_) {
    construct_problem(*this, typeobj_, fobj_, userData_, numBlocks_, sameN_, N_, sameL_, L_,
                      false);
    c_ = c;
    q_ = q;
    u_ = u;
    rhs_ = rhs;
}

Quorvex::Quorvex(TYPE_PROBLEM typeobj_, double*& c_, double*& q_, fobj_function fobj_,
                 void* userData_, double*& l_, double*& u_, double*& lhs_, double*& rhs_,
                 int numBlocks_, bool sameN_, MatrixQuorvex* N_, bool sameL_,
                 MatrixQuorvex* L_) {
    construct_problem(*this, typeobj_, fobj_, userData_, numBlocks_, sameN_, N_, sameL_, L_,
                      true);
    c_ = c;
    q_ = q;
    l_ = l;
    u_ = u;
    lhs_ = lhs;
    rhs_ = rhs;
}

void Quorvex::check_input_problem_and_compute_dimensions() {
    if (typeobj == NONLINEAR && fobj == nullptr) QUORVEX_THROW(ERR_FOBJ_NULL, "Quorvex");
    if (numBlocks <= 0) QUORVEX_THROW(ERR_NUM_BLOCKS, "Quorvex");
    if (N == nullptr) QUORVEX_THROW(ERR_N_NULL, "Quorvex");
    const int k = numBlocks;

    delete[] varOffset;
    varOffset = nullptr;
    delete[] consOffset;
    consOffset = nullptr;
    varOffset = new int[static_cast<size_t>(k) + 1];
    consOffset = new int[static_cast<size_t>(k) + 1];

    // Block dimensions and offsets, summed in 64 bits.
    if (sameN) {
        const long long mb = N[0].m, nb = N[0].n;
        numBlockCons = checked_size(k * mb);
        numBlockVars = checked_size(k * nb);
        for (int b = 0; b <= k; ++b) {
            varOffset[b] = static_cast<int>(b * nb);
            consOffset[b] = static_cast<int>(b * mb);
        }
    } else {
        long long rows = 0, cols = 0;
        varOffset[0] = consOffset[0] = 0;
        for (int b = 0; b < k; ++b) {
            rows = checked_size(rows + N[b].m);
            cols = checked_size(cols + N[b].n);
            consOffset[b + 1] = static_cast<int>(rows);
            varOffset[b + 1] = static_cast<int>(cols);
        }
        numBlockCons = static_cast<int>(rows);
        numBlockVars = static_cast<int>(cols);
    }

    if (L == nullptr) {
        numLinkCons = 0;
    } else if (L[0].type == SPLITTING) {
        numLinkCons = L[0].m;
        if (!sameL) QUORVEX_THROW(ERR_SPLITTING_SAMEL, "Quorvex");
        // One link object serves all blocks: its block count must be the
        // problem's and its range a nonempty range of columns of every block.
        const int first = L[0].first_split_var, last = L[0].last_split_var;
        const int cols0 = N[0].n;
        if (first < 0 || first >= cols0 || last < 0 || last >= cols0 || first > last ||
            L[0].num_blocks != k)
            QUORVEX_THROW(ERR_SPLITTING_RANGE, "Quorvex");
        if (!sameN)
            for (int b = 1; b < k; ++b)
                if (first >= N[b].n || last >= N[b].n)
                    QUORVEX_THROW(ERR_SPLITTING_RANGE, "Quorvex");
    } else {
        numLinkCons = L[0].m;
        if (L[0].n != N[0].n) QUORVEX_THROW(ERR_L_COLUMNS, "Quorvex");
        if (sameL) {
            // One linking matrix for blocks of their own sizes: every block
            // needs the columns of L[0].
            if (!sameN)
                for (int b = 1; b < k; ++b)
                    if (N[b].n != L[0].n) QUORVEX_THROW(ERR_L_COLUMNS, "Quorvex");
        } else {
            for (int b = 1; b < k; ++b) {
                if (L[b].m != numLinkCons) QUORVEX_THROW(ERR_L_ROWS, "Quorvex");
                if (L[b].n != (sameN ? N[0].n : N[b].n)) QUORVEX_THROW(ERR_L_COLUMNS, "Quorvex");
            }
        }
    }

    numCons = checked_size(static_cast<long long>(numBlockCons) + numLinkCons);
    numVars = checked_size(static_cast<long long>(numBlockVars) + numLinkCons);
}

void Quorvex::check_sameN() {
    // Only a shared block matrix in the general form has sides to compare.
    if (!sameN || lhs == nullptr) return;
    const int m = N[0].m;
    const int k = numBlocks;
    if (k <= 1 || m <= 0) return;
    auto free_sides = [this](double lo, double up) { return lo == -inf && up == inf; };
    // Free rows of each block, in row order; block 0's row h is compared
    // with row h of every other block.
    int* free_count = new int[static_cast<size_t>(k)]();
    bool* free_row = nullptr;
    try {
        free_row = new bool[static_cast<size_t>(k) * m];
        for (int h = 0; h < m; ++h) {
            const double t = lhs[h], s = rhs[h];
            const bool free0 = free_sides(t, s);
            free_row[h] = free0;
            if (free0) ++free_count[0];
            for (int j = 1; j < k; ++j) {
                const size_t row = static_cast<size_t>(j) * m + h;
                const double w = lhs[row], v = rhs[row];
                const bool freej = free_sides(w, v);
                if ((t == s) != (w == v) || (t < s && w > v) || (t > s && w < v))
                    fail(ERR_SAMEN_CONSTRAINT_TYPES, __LINE__,
                         constraint_label(static_cast<int>(row)) + " has the sides [" + num(w) +
                             ", " + num(v) + "], of another type than row " + std::to_string(h) +
                             " of block 0 with [" + num(t) + ", " + num(s) + "]");
                // A ">=" row (infinite rhs) becomes a surplus column, a "<="
                // or range row a slack column: the shared matrix gets one of
                // the two, so bounded rows must agree on it in every block.
                if (!free0 && !freej && t != s && (s == inf) != (v == inf))
                    fail(ERR_SAMEN_CONSTRAINT_TYPES, __LINE__,
                         constraint_label(static_cast<int>(row)) + " has the sides [" + num(w) +
                             ", " + num(v) + "]: row " + std::to_string(h) +
                             " of block 0 with [" + num(t) + ", " + num(s) +
                             "] needs a column of the other kind (slack or surplus)");
                free_row[row] = freej;
                if (freej) ++free_count[j];
            }
        }
        for (int j = 1; j < k; ++j)
            if (free_count[j] != free_count[0])
                fail(ERR_SAMEN_CONSTRAINT_TYPES, __LINE__,
                     "block " + std::to_string(j) + " has " + std::to_string(free_count[j]) +
                         " free rows, block 0 has " + std::to_string(free_count[0]));
        for (int j = 1; j < k; ++j)
            for (int h = 0; h < m; ++h)
                if (free_row[static_cast<size_t>(j) * m + h] != free_row[h])
                    fail(ERR_SAMEN_CONSTRAINT_TYPES, __LINE__,
                         constraint_label(j * m + h) + (free_row[h] ? " is not free" : " is free") +
                             ", unlike row " + std::to_string(h) + " of block 0");
    } catch (const std::exception&) {
        delete[] free_count;
        delete[] free_row;
        throw;
    }
    delete[] free_count;
    delete[] free_row;
}

std::string Quorvex::variable_label(int j) const { return describe_variable(*this, j); }

std::string Quorvex::constraint_label(int i) const { return describe_constraint(*this, i); }

void Quorvex::check_problem_data() {
    // matrices: a shared one once
    const int numN = sameN ? 1 : numBlocks;
    for (int b = 0; b < numN; ++b) check_matrix(MatrixLabel{*this, 'N', b}, N[b]);
    if (L != nullptr) {
        const int numL = sameL ? 1 : numBlocks;
        for (int b = 0; b < numL; ++b) check_matrix(MatrixLabel{*this, 'L', b}, L[b]);
    }

    // costs
    check_costs(*this, c, "the linear cost");
    check_costs(*this, q, "the quadratic cost");

    // bounds: NaN and -infinity are no bound; an upper bound at or above inf
    // is none
    const double* lower = instdForm ? nullptr : l;
    const double* lower_side = instdForm ? nullptr : lhs;
    const std::string none_above = "none is written as inf (" + num(inf) + ") or more",
                      none_below = "none is written as -inf (" + num(-inf) + ")";
    for (int j = 0; j < numVars; ++j) {
        if (std::isnan(u[j]) || u[j] == -HUGE_VAL)
            refuse_value(u[j], "the upper bound", variable_label(j), none_above, __LINE__);
        if (lower == nullptr) {
            if (u[j] < 0.0)
                fail(ERR_NONPOSITIVE_SLACK, __LINE__,
                     variable_label(j) + " has the upper bound " + num(u[j]) +
                         ", below its lower bound 0 of the standard form");
            continue;
        }
        if (!std::isfinite(lower[j]))
            refuse_value(lower[j], "the lower bound", variable_label(j), none_below, __LINE__);
        if (u[j] > inf) u[j] = inf;
        if (lower[j] >= inf)
            fail(ERR_NONPOSITIVE_SLACK, __LINE__,
                 variable_label(j) + " has the lower bound " + num(lower[j]) +
                     ", at or above the option inf (" + num(inf) + ")");
        if (lower[j] > u[j])
            fail(ERR_NONPOSITIVE_SLACK, __LINE__,
                 variable_label(j) + " has the lower bound " + num(lower[j]) +
                     " above its upper bound " + num(u[j]));
    }

    // sides: rhs at or above inf is the solver's or the conversion's case
    for (int i = 0; i < numCons; ++i) {
        if (std::isnan(rhs[i]) || rhs[i] == -HUGE_VAL)
            refuse_value(rhs[i], "the right-hand side", constraint_label(i), none_above,
                         __LINE__);
        if (lower_side == nullptr) continue;
        if (!std::isfinite(lower_side[i]))
            refuse_value(lower_side[i], "the lower side", constraint_label(i), none_below,
                         __LINE__);
        if (lower_side[i] >= inf)
            fail(ERR_SPLITTING_LHS_RHS, __LINE__,
                 constraint_label(i) + " has the lower side " + num(lower_side[i]) +
                     ", at or above the option inf (" + num(inf) + ")");
        if (lower_side[i] > rhs[i])
            fail(ERR_SPLITTING_LHS_RHS, __LINE__,
                 constraint_label(i) + " has the lower side " + num(lower_side[i]) +
                     " above its right-hand side " + num(rhs[i]));
    }
}
