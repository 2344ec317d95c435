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
// 57, and for the data 11, 12, 53, 54 and 59; sizes whose totals do not fit in an int raise the standard allocation
// failure, like allocations do. create_problem leaves a partly built content
// to the next release; the constructors release it and throw on.
#include <cmath>
#include <exception>
#include <new>

#include "ArrayUtil.h"
#include "ExceptionQuorvex.h"
#include "Quorvex.h"

using quorvex::checked_size;

namespace {

// ---------------- data checks before a solve ----------------

void need(bool ok, TYPE_ERROR code, int line) {
    if (!ok) throw ExceptionQuorvex(code, "Quorvex", line);
}

void check_finite(const double* v, long long len) {
    if (v == nullptr) return;
    for (long long i = 0; i < len; ++i) need(std::isfinite(v[i]), ERR_INFINITE_RHS, __LINE__);
}

// Indices within [0, bound): rows raise 12, columns 11.
void check_indices(const int* index, int len, int bound, TYPE_ERROR code) {
    for (int p = 0; p < len; ++p) need(index[p] >= 0 && index[p] < bound, code, __LINE__);
}

// Starts of a packed form: from 0, nondecreasing, ending at nz.
void check_starts(const int* start, int count, int nz, TYPE_ERROR code) {
    need(start[0] == 0 && start[count] == nz, code, __LINE__);
    for (int i = 0; i < count; ++i) need(start[i] <= start[i + 1], code, __LINE__);
}

// Every index and value of one block or linking matrix, in each form it holds.
void check_matrix(const MatrixQuorvex& M) {
    need(M.m >= 0, ERR_ROWS_OUT_OF_RANGE, __LINE__);
    need(M.n >= 0, ERR_COLUMN_OUT_OF_RANGE, __LINE__);
    switch (M.type) {
        case GENERAL:
            need(M.nz >= 0, ERR_COLUMN_OUT_OF_RANGE, __LINE__);
            if (M.is_ija) {
                check_indices(M.irowa, M.nz, M.m, ERR_ROWS_OUT_OF_RANGE);
                check_indices(M.icola, M.nz, M.n, ERR_COLUMN_OUT_OF_RANGE);
            }
            if (M.is_rowwise) {
                check_starts(M.inirowa, M.m, M.nz, ERR_ROWS_OUT_OF_RANGE);
                check_indices(M.icola, M.nz, M.n, ERR_COLUMN_OUT_OF_RANGE);
            }
            if (M.is_colwise) {
                check_starts(M.inicola, M.n, M.nz, ERR_COLUMN_OUT_OF_RANGE);
                check_indices(M.irowa, M.nz, M.m, ERR_ROWS_OUT_OF_RANGE);
            }
            if (M.is_ija || M.is_rowwise || M.is_colwise) check_finite(M.a, M.nz);
            break;
        case NETWORK:  // arcs join nodes; node num_nodes - 1 has no row
            check_indices(M.src_node, M.num_arcs, M.num_nodes, ERR_ROWS_OUT_OF_RANGE);
            check_indices(M.dst_node, M.num_arcs, M.num_nodes, ERR_ROWS_OUT_OF_RANGE);
            break;
        case DIAGONAL: check_finite(M.diag1, M.m); break;
        case DIAG_DIAG:
            check_finite(M.diag1, M.m);
            check_finite(M.diag2, M.m);
            break;
        case DENSE_DIAG_DIAG: {
            check_finite(M.dense, static_cast<long long>(M.m) * M.num_dense_cols);
            check_finite(M.diag1_vec, M.m);
            check_finite(M.diag2_vec, M.m);
            const double scalars[] = {M.diag1_scalar, M.diag2_scalar};
            check_finite(scalars, 2);
            break;
        }
        default: break;  // IDENTITY, IDTY_IDTY, SPLITTING: no data
    }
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
                    QUORVEX_THROW(ERR_SAMEN_CONSTRAINT_TYPES, "Quorvex");
                // A ">=" row (infinite rhs) becomes a surplus column, a "<="
                // or range row a slack column: the shared matrix gets one of
                // the two, so bounded rows must agree on it in every block.
                if (!free0 && !freej && t != s && (s == inf) != (v == inf))
                    QUORVEX_THROW(ERR_SAMEN_CONSTRAINT_TYPES, "Quorvex");
                free_row[row] = freej;
                if (freej) ++free_count[j];
            }
        }
        for (int j = 1; j < k; ++j)
            if (free_count[j] != free_count[0]) QUORVEX_THROW(ERR_SAMEN_CONSTRAINT_TYPES, "Quorvex");
        for (int j = 1; j < k; ++j)
            for (int h = 0; h < m; ++h)
                if (free_row[static_cast<size_t>(j) * m + h] != free_row[h])
                    QUORVEX_THROW(ERR_SAMEN_CONSTRAINT_TYPES, "Quorvex");
    } catch (const std::exception&) {
        delete[] free_count;
        delete[] free_row;
        throw;
    }
    delete[] free_count;
    delete[] free_row;
}

void Quorvex::check_problem_data() {
    // matrices: a shared one once
    const int numN = sameN ? 1 : numBlocks;
    for (int b = 0; b < numN; ++b) check_matrix(N[b]);
    if (L != nullptr) {
        const int numL = sameL ? 1 : numBlocks;
        for (int b = 0; b < numL; ++b) check_matrix(L[b]);
    }

    // costs
    check_finite(c, c != nullptr ? numVars : 0);
    check_finite(q, q != nullptr ? numVars : 0);

    // bounds: NaN and -infinity are no bound; an upper bound at or above inf
    // is none
    const double* lower = instdForm ? nullptr : l;
    const double* lower_side = instdForm ? nullptr : lhs;
    for (int j = 0; j < numVars; ++j) {
        need(!std::isnan(u[j]) && u[j] != -HUGE_VAL, ERR_INFINITE_RHS, __LINE__);
        if (lower == nullptr) {
            need(u[j] >= 0.0, ERR_NONPOSITIVE_SLACK, __LINE__);
            continue;
        }
        need(std::isfinite(lower[j]), ERR_INFINITE_RHS, __LINE__);
        if (u[j] > inf) u[j] = inf;
        need(lower[j] < inf && lower[j] <= u[j], ERR_NONPOSITIVE_SLACK, __LINE__);
    }

    // sides: rhs at or above inf is the solver's or the conversion's case
    for (int i = 0; i < numCons; ++i) {
        need(!std::isnan(rhs[i]) && rhs[i] != -HUGE_VAL, ERR_INFINITE_RHS, __LINE__);
        if (lower_side == nullptr) continue;
        need(std::isfinite(lower_side[i]), ERR_INFINITE_RHS, __LINE__);
        need(lower_side[i] < inf && lower_side[i] <= rhs[i], ERR_SPLITTING_LHS_RHS, __LINE__);
    }
}
