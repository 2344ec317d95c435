// Editing operations of matrix blocks, each on every storage type and
// general form it accepts, against a dense matrix edited the same way: the
// form the block holds and its products must both equal the edited dense
// matrix, and a factorization made before an edit must not survive it.
// Column reads (get_column, exist_var_in_row) against dense columns, the
// SPLITTING columns against the row definition of the link, and the
// refusals (codes 11, 12, 48, 60) leave the block unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "matrix_reference.h"

namespace {

using matref::Dense;

// ---------------- dense references of the edits ----------------

Dense negate_columns(Dense D, const std::vector<int>& cols) {
    // D is passed by value, so the caller's matrix stays as it was. A column listed twice would be
    // negated twice and come back unchanged, so the lists used here hold distinct indices.
    for (int c : cols)
        for (int r = 0; r < D.m; ++r) D.at(r, c) = -D.at(r, c);
    return D;
}

Dense negate_rows(Dense D, const std::vector<int>& rows) {
    for (int r : rows)
        for (int c = 0; c < D.n; ++c) D.at(r, c) = -D.at(r, c);
    return D;
}

// The order of the list and repeated indices do not matter, because each row of D is looked up in
// it once. The kept rows close up in their old order: deleting {3, 1} from 4 rows leaves old rows
// 0 and 2 as new rows 0 and 1.
Dense remove_rows(const Dense& D, const std::vector<int>& rows) {
    std::vector<int> keep;
    for (int r = 0; r < D.m; ++r)
        if (std::find(rows.begin(), rows.end(), r) == rows.end()) keep.push_back(r);
    Dense E(static_cast<int>(keep.size()), D.n);
    for (size_t i = 0; i < keep.size(); ++i)
        for (int c = 0; c < D.n; ++c) E.at(static_cast<int>(i), c) = D.at(keep[i], c);
    return E;
}

// New columns: entries (row, value) of each; rows may lie beyond m.
using Column = std::vector<std::pair<int, double>>;

// The first pass finds the height of the result, since one entry below the last row makes the
// whole matrix taller. With D.m = 3 and an entry in row 4, m becomes 5 and row 3 is all zero. An
// empty column still adds one to n.
Dense append_columns(const Dense& D, const std::vector<Column>& cols) {
    int m = D.m;
    for (const Column& col : cols)
        for (const auto& e : col) m = std::max(m, e.first + 1);
    Dense E(m, D.n + static_cast<int>(cols.size()));
    for (int r = 0; r < D.m; ++r)
        for (int c = 0; c < D.n; ++c) E.at(r, c) = D.at(r, c);
    // Entries are added with += so that a row repeated within one new column counts as the sum of
    // its values.
    for (size_t j = 0; j < cols.size(); ++j)
        for (const auto& e : cols[j]) E.at(e.first, D.n + static_cast<int>(j)) += e.second;
    return E;
}

// Calls add_new_columns with arrays built from `cols`; empty columns pass
// no arrays at all.
void add_columns(MatrixQuorvex& M, const std::vector<Column>& cols) {
    // All arrays here are locals that end with this call, so whatever the tests read from the
    // block afterwards is read when these arrays no longer exist.
    const int count = static_cast<int>(cols.size());
    std::vector<int> nnz(count);
    std::vector<std::vector<int>> r(count);
    std::vector<std::vector<double>> v(count);
    std::vector<int*> rp(count, nullptr);
    std::vector<double*> vp(count, nullptr);
    for (int j = 0; j < count; ++j) {
        nnz[j] = static_cast<int>(cols[j].size());
        for (const auto& e : cols[j]) r[j].push_back(e.first), v[j].push_back(e.second);
        // The pointers are taken only after the column is filled, because push_back can move the
        // storage of a vector. An empty column keeps the null pointers set above and is described
        // by nnz[j] = 0 alone.
        if (nnz[j] > 0) rp[j] = r[j].data(), vp[j] = v[j].data();
    }
    M.add_new_columns(count, nnz.data(), rp.data(), vp.data());
}

// ---------------- what a block holds ----------------

// The dense content of the preferred general form; every other form held
// must agree with it.
Dense form_content(const MatrixQuorvex& M) {
    // The column-wise form is read first, then the row-wise one, and bare triplets last. Triplets
    // found beside a row-wise form are compared with it here, so a test that calls this also
    // notices when an edit updated one of the two and not the other.
    if (M.is_colwise) return matref::from_colwise(M);
    if (M.is_rowwise) {
        Dense D = matref::from_rowwise(M);
        if (M.is_ija) matref::expect_same(matref::from_ija(M, M.m), D, "coexisting triplets");
        return D;
    }
    // This is EXPECT and not ASSERT because the fatal macros return without a value, which a
    // function returning Dense does not allow.
    EXPECT_TRUE(M.is_ija) << "no general form";
    return matref::from_ija(M, M.m);
}

// The dense content seen by the products, column by column (M e_j) and row
// by row (M' e_i). May build the row-wise form of a triplet-only block.
Dense product_content(MatrixQuorvex& M) {
    // Multiplying by the unit vector e_j yields column j, and the transposed product with e_i
    // yields row i. D is filled from the first and checked against the second, so the two product
    // routines must describe the same matrix before it is returned.
    Dense D(M.m, M.n);
    std::vector<double> x(M.n), y(M.m);
    for (int j = 0; j < M.n; ++j) {
        std::fill(x.begin(), x.end(), 0.0);
        x[j] = 1.0;
        // y is not cleared between columns, so the result is right only if the product overwrites
        // it. The same holds for w in the transposed loop below.
        M.mul_Mv(y.data(), x.data(), 0);
        for (int r = 0; r < M.m; ++r) D.at(r, j) = y[r];
    }
    std::vector<double> u(M.m), w(M.n);
    for (int i = 0; i < M.m; ++i) {
        std::fill(u.begin(), u.end(), 0.0);
        u[i] = 1.0;
        M.mul_Mtv(w.data(), u.data(), 0, M.n);
        for (int c = 0; c < M.n; ++c)
            EXPECT_DOUBLE_EQ(w[c], D.at(i, c)) << "M' e_" << i << " at " << c;
    }
    return D;
}

// ---------------- the blocks under test ----------------

// How the block is held when the edit starts.
enum Hold { NATIVE, TRIPLETS_ROWWISE, ROWWISE_ONLY, COLWISE };
// The names are indexed by the values of Hold, so both lists must keep the same order and length;
// a new holding needs its name at the same position.
const char* hold_name(int h) {
    static const char* names[] = {"native", "triplets+rowwise", "rowwise only", "colwise"};
    return names[h];
}

// Every kind that the edits accept (the symmetric kinds are refused).
const int EDITABLE_KINDS[] = {
    matref::K_GENERAL,     matref::K_NETWORK_ORIENTED, matref::K_NETWORK_NONORIENTED,
    matref::K_IDENTITY,    matref::K_DIAGONAL,         matref::K_IDTY_IDTY,
    matref::K_DIAG_DIAG,   matref::K_DENSE,            matref::K_DENSE_D1VEC,
    matref::K_DENSE_D1SCAL, matref::K_DENSE_D1D2VEC,   matref::K_DENSE_D1D2SCAL,
    matref::K_DENSE_D2ONLY};

// Builds the kind and brings it to the holding; returns its dense content.
Dense build_held(MatrixQuorvex& M, int kind, int hold) {
    // The dense copy is returned by build before any conversion runs, so it does not depend on the
    // conversions that follow and can serve as the reference for them.
    const Dense D = matref::build(M, kind);
    switch (hold) {
        case NATIVE: break;  // a GENERAL block holds its triplets
        case TRIPLETS_ROWWISE: M.native_to_general(false, -1, -1); break;
        case ROWWISE_ONLY:
            // Going to the column-wise form drops the triplets, and coming back builds the
            // row-wise form alone. This detour is what separates this holding from
            // TRIPLETS_ROWWISE, where native_to_general leaves sorted triplets next to the
            // row-wise form.
            M.native_to_general(false, -1, -1);
            M.row_wise_to_column_wise_format();
            M.column_wise_to_row_wise_format();
            break;
        case COLWISE:
            M.native_to_general(false, -1, -1);
            M.row_wise_to_column_wise_format();
            break;
    }
    return D;
}

// One edit in two versions: apply runs it on the block and reference repeats it on the dense
// matrix. The two must use the same indices and values, or the comparison fails for a reason
// outside the block.
struct Edit {
    const char* name;
    std::function<void(MatrixQuorvex&, const Dense&)> apply;
    std::function<Dense(const Dense&)> reference;
};

// The edits of the standard-form conversion, with indices chosen from the
// block's size (every kind has m >= 3 and n >= 4).
std::vector<Edit> edits_for(const Dense& D) {
    // For n = 4 the columns are 3, 0, 2 and for m = 3 the rows are 2, 1, so the edits receive
    // unsorted lists. The test on n keeps column 2 from being listed twice when n = 3, which would
    // cancel its sign change.
    const int m = D.m, n = D.n;
    std::vector<int> cols = {n - 1, 0};
    if (n > 3) cols.push_back(2);
    const std::vector<int> rows = {m - 1, 1};
    // An entry below the last row grows m; an empty column passes no arrays.
    const std::vector<Column> new_cols = {{{0, 1.25}, {m - 1, -2.5}}, {}, {{1, 3.5}, {m + 1, -0.75}}};
    // The lambdas capture by value because they run after this function has returned, when cols,
    // rows, new_cols and m no longer exist.
    return {
        {"change_columns_sign",
         [=](MatrixQuorvex& M, const Dense&) {
             // Captured objects are const inside a lambda that is not mutable, so a local copy
             // supplies the writable array. The captured list stays intact for the reference,
             // whatever the method does with the order of its argument.
             std::vector<int> c = cols;
             M.change_columns_sign(static_cast<int>(c.size()), c.data());
         },
         [=](const Dense& E) { return negate_columns(E, cols); }},
        {"delete_rows",
         [=](MatrixQuorvex& M, const Dense&) {
             std::vector<int> r = rows;
             M.delete_rows(2, r.data());
         },
         [=](const Dense& E) { return remove_rows(E, rows); }},
        {"add_new_columns", [=](MatrixQuorvex& M, const Dense&) { add_columns(M, new_cols); },
         [=](const Dense& E) { return append_columns(E, new_cols); }},
        {"add_new_column",
         [=](MatrixQuorvex& M, const Dense&) {
             // Row m is the first one below the block, so this column makes the block one row
             // taller: with m = 3 the entries lie in rows 0 and 3 and the result has 4 rows.
             int r[] = {0, m};
             double v[] = {-1.5, 0.5};
             M.add_new_column(2, r, v);
         },
         [=](const Dense& E) { return append_columns(E, {{{0, -1.5}, {m, 0.5}}}); }},
        {"change_rows_sign",
         [=](MatrixQuorvex& M, const Dense&) {
             std::vector<int> r = rows;
             M.change_rows_sign(2, r.data());
         },
         [=](const Dense& E) { return negate_rows(E, rows); }},
    };
}

bool refuses_new_column(const MatrixQuorvex& M) {
    // Tells when add_new_column throws instead of editing. Once the block is held column-wise the
    // column is accepted, so K_DENSE_D1VEC skips this edit in the first three holdings and runs it
    // in COLWISE. NewColumnRefusedNextToADiagonalPart checks the refusal itself.
    return M.type == DENSE_DIAG_DIAG && M.has_diag1 && !M.is_colwise;
}

TEST(MatrixEdit, EveryEditOnEveryTypeAndFormMatchesTheDenseEdit) {
    // Runs 13 kinds in 4 holdings with 5 edits each, less the refused combinations. Every edit
    // starts on a newly built block, so a failure belongs to that edit and not to an earlier one.
    for (int kind : EDITABLE_KINDS) {
        for (int hold = NATIVE; hold <= COLWISE; ++hold) {
            // The probe only supplies the sizes from which edits_for picks its indices; it is
            // never edited.
            MatrixQuorvex probe;
            const Dense D0 = build_held(probe, kind, hold);
            for (const Edit& e : edits_for(D0)) {
                const std::string what = std::string(matref::kind_name(kind)) + ", " +
                                         hold_name(hold) + ", " + e.name;
                SCOPED_TRACE(what);
                MatrixQuorvex M;
                const Dense D = build_held(M, kind, hold);
                // Both flags must be read before the edit, since the edit turns a special type
                // into GENERAL and the expectations below depend on how the block started.
                const bool was_general = M.type == GENERAL;
                const bool was_colwise = M.is_colwise;
                if (std::string(e.name) == "add_new_column" && refuses_new_column(M)) continue;
                e.apply(M, D);
                const Dense want = e.reference(D);
                // A special type becomes GENERAL; a GENERAL block keeps the
                // column-wise form it was edited in.
                EXPECT_EQ(M.type, GENERAL);
                if (was_general && was_colwise) {
                    EXPECT_TRUE(M.is_colwise && !M.is_rowwise);
                }
                // A block that became GENERAL must have given up its native arrays, otherwise its
                // content would be held twice and the copies could differ after the edit.
                if (!was_general) {
                    EXPECT_EQ(M.diag1, nullptr);
                    EXPECT_EQ(M.src_node, nullptr);
                }
                EXPECT_EQ(M.m, want.m);
                EXPECT_EQ(M.n, want.n);
                // The form is read before the products, because a product may build a row-wise
                // form from bare triplets and would then hide the state the edit left behind.
                matref::expect_same(form_content(M), want, "form");
                matref::expect_same(product_content(M), want, "products");
            }
        }
    }
}

// The conversion to the standard form negates columns, appends split and
// slack columns, then deletes free rows; a factorization made before must
// be redone on the edited block. Residual of (M Theta M') x = b against the
// dense edited matrix.
TEST(MatrixEdit, FactorizationAfterEditsUsesTheEditedBlock) {
    const int kinds[] = {matref::K_GENERAL,  matref::K_NETWORK_ORIENTED, matref::K_IDENTITY,
                         matref::K_DIAGONAL, matref::K_IDTY_IDTY,        matref::K_DIAG_DIAG,
                         matref::K_DENSE_D1VEC};
    for (int kind : kinds) {
        SCOPED_TRACE(matref::kind_name(kind));
        MatrixQuorvex M;
        Dense D = matref::build(M, kind);
        if (kind != matref::K_NETWORK_ORIENTED) {
            // Factor once before the edits (the network kind has no path of its own).
            std::vector<double> theta(M.n, 1.0), x(M.m, 1.0);
            // Computes the factorization of M Theta M' with all weights equal to 1, one weight per
            // column. The solve that follows makes sure the factor has been used before the edits
            // begin, so a leftover of it would show up in the residual at the end.
            M.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
            M.numeric_solve_MMt(x.data(), 0);
        }
        std::vector<int> cols = {0, D.n - 1};
        M.change_columns_sign(2, cols.data());
        D = negate_columns(D, cols);
        // The first new column has entries in row 0 and in the last row, the second only in row 1.
        // D.m is still the old height here, so the block does not grow.
        const std::vector<Column> extra = {{{0, 2.0}, {D.m - 1, -1.0}}, {{1, 0.5}}};
        add_columns(M, extra);
        D = append_columns(D, extra);
        // GENERAL: its empty rows 1 and 4 go; the others lose row 0.
        std::vector<int> rows = kind == matref::K_GENERAL ? std::vector<int>{4, 1} : std::vector<int>{0};
        // An empty row would give M Theta M' a zero row and column and make it singular. For
        // GENERAL, deleting row 1 also removes the single entry 0.5 of the second new column,
        // which then stays as an empty column; the other kinds lose the entry 2.0 of the first
        // one.
        M.delete_rows(static_cast<int>(rows.size()), rows.data());
        D = remove_rows(D, rows);
        // These are fatal checks because the loops below index D with sizes taken from M, and the
        // other way round.
        ASSERT_EQ(M.type, GENERAL);
        ASSERT_EQ(M.m, D.m);
        ASSERT_EQ(M.n, D.n);

        std::vector<double> theta(M.n);
        // The weights are 0.5, 0.75, 1.0 and so on: positive, and different from the ones used in
        // the first factorization, so a factor kept from before the edits would give another
        // solution.
        for (int j = 0; j < M.n; ++j) theta[j] = 0.5 + 0.25 * j;
        std::vector<double> b(M.m);
        for (int i = 0; i < M.m; ++i) b[i] = 1.0 + i;
        // The solve replaces the right-hand side by the solution in the same array, so b is kept
        // apart for the residual.
        std::vector<double> x = b;
        M.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
        M.numeric_solve_MMt(x.data(), 0);
        EXPECT_EQ(M.chol.num_zero_pivots, 0);
        // Forms each entry of the system from the dense matrix, K(i,k) = sum over j of D(i,j) *
        // theta(j) * D(k,j), and checks K x - b row by row. Nothing from the block except the
        // solution x enters this check.
        for (int i = 0; i < D.m; ++i) {
            double r = -b[i];
            for (int k = 0; k < D.m; ++k) {
                double Kik = 0.0;
                for (int j = 0; j < D.n; ++j) Kik += D.at(i, j) * theta[j] * D.at(k, j);
                r += Kik * x[k];
            }
            EXPECT_NEAR(r, 0.0, 1e-10) << "residual row " << i;
        }
    }
}

// ---------------- cases named by the behaviour they pin ----------------

//     [ 1 4 0 ]
//     [ 2 0 6 ]
//     [ 3 5 7 ]   packed by columns
void make_colwise_3x3(MatrixQuorvex& M) {
    // Column j takes positions s[j] to s[j+1] - 1 of ir and a. Column 1, for example, takes
    // positions 3 and 4, with rows 0 and 2 and values 4 and 5. Each value is its position plus
    // one, so a misplaced entry can be recognised by its value.
    int *ini, *ir;
    double* a;
    M.create_general_matrix_column_wise(3, 3, 7, ini, ir, a);
    const int s[] = {0, 3, 5, 7}, r[] = {0, 1, 2, 0, 2, 1, 2};
    for (int j = 0; j <= 3; ++j) ini[j] = s[j];
    for (int k = 0; k < 7; ++k) ir[k] = r[k], a[k] = k + 1.0;
}

// Row 1 holds the values 2 and 6. Removing them shortens columns 0 and 2 by one entry each, so the
// starts 0, 3, 5, 7 become 0, 2, 4, 5, and every entry of old row 2 now carries row index 1.
TEST(MatrixEdit, DeleteRowRenumbersTheRowsBelow) {
    MatrixQuorvex M;
    make_colwise_3x3(M);
    int rows[] = {1};
    M.delete_rows(1, rows);
    EXPECT_EQ(M.m, 2);
    EXPECT_EQ(M.nz, 5);
    const int want_start[] = {0, 2, 4, 5}, want_row[] = {0, 1, 0, 1, 1};
    const double want_val[] = {1, 3, 4, 5, 7};
    for (int j = 0; j <= 3; ++j) EXPECT_EQ(M.inicola[j], want_start[j]);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(M.irowa[k], want_row[k]);
        EXPECT_EQ(M.a[k], want_val[k]);
    }
}

TEST(MatrixEdit, NewColumnBelowTheLastRowGrowsM) {
    for (bool colwise : {true, false}) {
        SCOPED_TRACE(colwise ? "colwise" : "rowwise");
        MatrixQuorvex M;
        make_colwise_3x3(M);
        // The dense copy has to be taken while the column-wise form exists, because the conversion
        // on the next line releases it.
        Dense D = matref::from_colwise(M);
        if (!colwise) M.column_wise_to_row_wise_format();
        // The entry in row 7 raises m from 3 to 8. Rows 3 to 6 get no entry, but the row-wise form
        // still needs a start for each of them, and the loop below checks these row lengths.
        add_columns(M, {{{0, 9.0}, {7, -9.0}}});
        EXPECT_EQ(M.m, 8);
        EXPECT_EQ(M.n, 4);
        EXPECT_EQ(M.nz, 9);
        matref::expect_same(form_content(M), append_columns(D, {{{0, 9.0}, {7, -9.0}}}), "grown");
        if (!colwise) {
            for (int i = 3; i < 8; ++i) {
                EXPECT_EQ(M.inirowa[i + 1] - M.inirowa[i], i == 7 ? 1 : 0) << "row " << i;
            }
        }
    }
}

TEST(MatrixEdit, NewColumnsOnTripletsLeaveTheRowWiseFormOnly) {
    MatrixQuorvex M;
    const Dense D = matref::build(M, matref::K_GENERAL);
    add_columns(M, {{{2, 1.0}}});
    EXPECT_EQ(M.type, GENERAL);
    EXPECT_TRUE(M.is_rowwise && !M.is_ija && !M.is_colwise);
    // Triplets and the column-wise form both keep their row indices in irowa, so with the row-wise
    // form alone this array must be gone.
    EXPECT_EQ(M.irowa, nullptr);
    matref::expect_same(matref::from_rowwise(M), append_columns(D, {{{2, 1.0}}}), "merged");
    // Columns ascend inside each row: the new column comes last.
    for (int i = 0; i < M.m; ++i)
        for (int k = M.inirowa[i] + 1; k < M.inirowa[i + 1]; ++k)
            EXPECT_LE(M.icola[k - 1], M.icola[k]);
}

TEST(MatrixEdit, NewColumnsOnADiagonalBlockMakeItGeneral) {
    MatrixQuorvex M;
    const Dense D = matref::build(M, matref::K_DIAGONAL);
    // The second column has no entries but still counts, so n goes from 4 to 6.
    add_columns(M, {{{0, 1.0}, {3, 2.0}}, {}});
    EXPECT_EQ(M.type, GENERAL);
    EXPECT_EQ(M.diag1, nullptr);
    EXPECT_EQ(M.n, 6);
    matref::expect_same(form_content(M), append_columns(D, {{{0, 1.0}, {3, 2.0}}, {}}), "diag");
}

// A count of zero must return before the arrays are read, since they are null here, and before the
// block is converted: the type stays IDENTITY and no general form appears.
TEST(MatrixEdit, EditsWithNothingToDoChangeNothing) {
    MatrixQuorvex M;
    matref::build(M, matref::K_IDENTITY);
    M.change_columns_sign(0, nullptr);
    M.delete_rows(0, nullptr);
    M.add_new_columns(0, nullptr, nullptr, nullptr);
    M.change_rows_sign(0, nullptr);
    EXPECT_EQ(M.type, IDENTITY);
    EXPECT_FALSE(M.is_ija || M.is_rowwise || M.is_colwise);
    EXPECT_EQ(M.m, 4);
    EXPECT_EQ(M.n, 4);
}

// ---------------- reading columns ----------------

// get_column and exist_var_in_row of every column against the dense
// matrix: rows ascending, explicit zeros kept, repeated entries summed. The
// column-wise form hands out its entries as stored (rows ascending, a
// repeated entry as two); the other forms give one summed entry per row.
void expect_columns(MatrixQuorvex& M, const Dense& D) {
    // A bool array is used because std::vector<bool> packs its elements and cannot hand out a bool
    // pointer.
    std::unique_ptr<bool[]> pres(new bool[M.m + 1]);
    std::vector<double> values(static_cast<size_t>(M.m));
    // The form is noted before the first read, because reading a column may build a general form
    // and the order expected of the rows depends on the form held at the start.
    const bool colwise = M.is_colwise;
    for (int col = 0; col < D.n; ++col) {
        for (bool negate : {false, true}) {
            int* rows = nullptr;
            double* vals = nullptr;
            // The returned arrays belong to the caller, who releases them with delete[]; for an
            // empty column both are null, which delete[] accepts.
            const int count = M.get_column(col, rows, vals, negate, 0);
            std::vector<char> seen(D.m, 0);
            std::vector<double> sum(D.m, 0.0);
            for (int p = 0; p < count; ++p) {
                if (p > 0 && colwise) {
                    EXPECT_LE(rows[p - 1], rows[p]) << "column " << col;
                } else if (p > 0) {
                    EXPECT_LT(rows[p - 1], rows[p]) << "column " << col;
                }
                // Summing per row lets one check cover both cases: a repeated entry handed out as
                // two items and one that arrives already added up.
                sum[rows[p]] += vals[p];
                seen[rows[p]] = 1;
            }
            // A row that was returned may hold a zero, as explicit zeros are kept, but a row that
            // was not returned must be zero in the dense matrix. This way no nonzero can be lost.
            for (int r = 0; r < D.m; ++r) {
                if (seen[r]) {
                    EXPECT_DOUBLE_EQ(sum[r], (negate ? -1 : 1) * D.at(r, col))
                        << "(" << r << "," << col << ")";
                } else {
                    EXPECT_EQ(D.at(r, col), 0.0) << "missing (" << r << "," << col << ")";
                }
            }
            if (count == 0) {
                EXPECT_TRUE(rows == nullptr && vals == nullptr);
            }
            delete[] rows;
            delete[] vals;
        }
        // The value of a row is compared only where its flag is set. The last check in the loop
        // works in the other direction: a nonzero of the dense matrix must have its flag.
        M.exist_var_in_row(col, pres.get(), values.data());
        for (int r = 0; r < D.m; ++r) {
            if (pres[r]) {
                EXPECT_DOUBLE_EQ(values[r], D.at(r, col)) << "(" << r << "," << col << ")";
            } else {
                EXPECT_EQ(D.at(r, col), 0.0) << "(" << r << "," << col << ")";
            }
            if (D.at(r, col) != 0.0) {
                EXPECT_TRUE(pres[r]) << "(" << r << "," << col << ")";
            }
        }
    }
}

TEST(MatrixEdit, ColumnsOfEveryTypeAndForm) {
    for (int kind : EDITABLE_KINDS) {
        for (int hold = NATIVE; hold <= COLWISE; ++hold) {
            SCOPED_TRACE(std::string(matref::kind_name(kind)) + ", " + hold_name(hold));
            MatrixQuorvex M;
            const Dense D = build_held(M, kind, hold);
            const TYPE_MATRIX type = M.type;
            expect_columns(M, D);
            // Reading builds a general form at most; the type stays, and the
            // products still agree.
            EXPECT_EQ(M.type, type);
            matref::expect_same(product_content(M), D, "products after reading");
        }
    }
}

TEST(MatrixEdit, RepeatedEntriesInARowGiveOneSummedEntry) {
    // Row 0 holds columns 1, 3, 3 (values 1, 2, 4); row 1 holds column 3 (8).
    MatrixQuorvex M;
    int *ini, *ic;
    double* a;
    M.create_general_matrix_row_wise(2, 4, 4, ini, ic, a);
    ini[0] = 0, ini[1] = 3, ini[2] = 4;
    const int c[] = {1, 3, 3, 3};
    // The values are 1, 2, 4 and 8. Sums of different powers of two are all different, so the
    // expected 6 in row 0 can only come from adding 2 and 4.
    for (int k = 0; k < 4; ++k) ic[k] = c[k], a[k] = std::pow(2.0, k);
    int* rows;
    double* vals;
    ASSERT_EQ(M.get_column(3, rows, vals, false, 0), 2);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(vals[0], 6.0);
    EXPECT_EQ(rows[1], 1);
    EXPECT_EQ(vals[1], 8.0);
    delete[] rows;
    delete[] vals;
}

TEST(MatrixEdit, EmptyColumnReturnsNoArrays) {
    MatrixQuorvex M;
    const Dense D = build_held(M, matref::K_GENERAL, COLWISE);  // column 5 is empty
    // Both pointers start with a non-null address, so the null checks below pass only if
    // get_column itself writes null for an empty column.
    int* rows = reinterpret_cast<int*>(&M);
    double* vals = reinterpret_cast<double*>(&M);
    EXPECT_EQ(M.get_column(5, rows, vals, true, 0), 0);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(vals, nullptr);
    // A column outside the block has no entries either.
    EXPECT_EQ(M.get_column(D.n, rows, vals, false, 0), 0);
    EXPECT_EQ(M.get_column(-1, rows, vals, false, 0), 0);
}

TEST(MatrixEdit, SplittingColumnsFollowTheLinkDefinition) {
    // The link has 3 columns (4 to 6) and 4 blocks, hence 3 * 3 = 9 rows. Block b has +1 in row 3b
    // + (col - 4) if a block follows it, and -1 in row 3(b - 1) + (col - 4) if one precedes it.
    // For b = 2 and column 5 these are rows 7 and 4. Columns outside 4 to 6 are empty.
    const int k = 4, first = 4, last = 6, ncols = 10;
    MatrixQuorvex L;
    L.create_splitting_matrix(k, first, last);
    for (int b = 0; b < k; ++b) {
        const Dense D = matref::splitting_part(k, first, last, b, ncols);
        for (int col = 0; col < ncols; ++col)
            for (bool negate : {false, true}) {
                int* rows;
                double* vals;
                const int count = L.get_column(col, rows, vals, negate, b);
                int want = 0;
                for (int r = 0; r < D.m; ++r) want += D.at(r, col) != 0.0;
                // A wrong count must stop the test here, as the loop below would otherwise index
                // arrays of another length.
                ASSERT_EQ(count, want) << "block " << b << " col " << col;
                for (int p = 0; p < count; ++p) {
                    if (p > 0) {
                        EXPECT_LT(rows[p - 1], rows[p]);
                    }
                    EXPECT_EQ(vals[p], (negate ? -1 : 1) * D.at(rows[p], col));
                }
                if (count == 0) {
                    EXPECT_TRUE(rows == nullptr && vals == nullptr);
                }
                delete[] rows;
                delete[] vals;
            }
    }
    // Middle block 2, column 5: rows 4 and 7 with -1 and +1.
    int* rows;
    double* vals;
    ASSERT_EQ(L.get_column(5, rows, vals, false, 2), 2);
    EXPECT_EQ(rows[0], 4);
    EXPECT_EQ(rows[1], 7);
    EXPECT_EQ(vals[0], -1.0);
    EXPECT_EQ(vals[1], 1.0);
    delete[] rows;
    delete[] vals;
    // With negate the rows stay the same and only the two signs swap.
    ASSERT_EQ(L.get_column(5, rows, vals, true, 2), 2);
    EXPECT_EQ(vals[0], 1.0);
    EXPECT_EQ(vals[1], -1.0);
    delete[] rows;
    delete[] vals;
    // Column 3 lies just before the first linked column, 4, so it has no entries in any block.
    EXPECT_EQ(L.get_column(3, rows, vals, false, 2), 0);
    EXPECT_EQ(rows, nullptr);
    // A block outside the link has no part.
    EXPECT_EQ(L.get_column(5, rows, vals, false, k), 0);
    EXPECT_EQ(L.get_column(5, rows, vals, false, -1), 0);
    // Reading columns builds no part.
    EXPECT_FALSE(L.is_rowwise);
    EXPECT_EQ(L.cur_block, -1);

    MatrixQuorvex one;  // a link of one block has no rows
    one.create_splitting_matrix(1, 0, 2);
    EXPECT_EQ(one.get_column(1, rows, vals, false, 0), 0);
    EXPECT_EQ(rows, nullptr);
}

// ---------------- refusals ----------------

void expect_refusal(TYPE_ERROR code, const std::function<void()>& op, const char* what) {
    // Both the code and the reporting class are compared. An exception of another type is not
    // caught here and reaches the test framework, which reports it as a failure.
    try {
        op();
        ADD_FAILURE() << what << ": no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, code) << what;
        EXPECT_EQ(e.file, "MatrixQuorvex") << what;
    }
}

TEST(MatrixEdit, IndexRefusalsLeaveTheBlockUnchanged) {
    // Several cases put a valid index before the bad one, such as {0, 3} with n = 3. The block can
    // stay unchanged only if the whole list is checked before the first entry is edited.
    struct Case {
        const char* what;
        TYPE_ERROR code;
        std::function<void(MatrixQuorvex&)> op;
    };
    const Case cases[] = {
        {"column n", ERR_COLUMN_OUT_OF_RANGE,
         [](MatrixQuorvex& M) { int c[] = {0, 3}; M.change_columns_sign(2, c); }},
        {"column -1", ERR_COLUMN_OUT_OF_RANGE,
         [](MatrixQuorvex& M) { int c[] = {-1}; M.change_columns_sign(1, c); }},
        {"sign of row m", ERR_ROWS_OUT_OF_RANGE,
         [](MatrixQuorvex& M) { int r[] = {3}; M.change_rows_sign(1, r); }},
        {"sign of row -1", ERR_ROWS_OUT_OF_RANGE,
         [](MatrixQuorvex& M) { int r[] = {0, -1}; M.change_rows_sign(2, r); }},
        {"delete row m", ERR_ROWS_OUT_OF_RANGE,
         [](MatrixQuorvex& M) { int r[] = {1, 3}; M.delete_rows(2, r); }},
        {"new column with a negative row", ERR_ROWS_OUT_OF_RANGE,
         [](MatrixQuorvex& M) {
             int r[] = {-1};
             double v[] = {1.0};
             M.add_new_column(1, r, v);
         }},
        {"pattern of column n", ERR_COLUMN_OUT_OF_RANGE,
         [](MatrixQuorvex& M) {
             bool p[3];
             double v[3];
             M.exist_var_in_row(3, p, v);
         }},
    };
    for (bool colwise : {true, false}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (colwise ? ", colwise" : ", triplets");
            MatrixQuorvex M;
            Dense D;
            if (colwise) {
                make_colwise_3x3(M);
                D = matref::from_colwise(M);
            } else {
                int *ir, *ic;
                double* a;
                // Two unsorted triplets: 5 at (2, 1) and -1 at (0, 2). A refused call must leave
                // them as plain triplets, without building a row-wise form on the way.
                M.create_general_matrix_format_ija(3, 3, 2, ir, ic, a);
                ir[0] = 2, ic[0] = 1, a[0] = 5.0, ir[1] = 0, ic[1] = 2, a[1] = -1.0;
                D = matref::from_ija(M, 3);
            }
            expect_refusal(c.code, [&] { c.op(M); }, what.c_str());
            // The flags show that the index check comes before any conversion: a block that was
            // converted and then refused would have the right content but another form.
            EXPECT_EQ(M.is_colwise, colwise) << what;
            EXPECT_EQ(M.is_ija, !colwise) << what;
            EXPECT_FALSE(M.is_rowwise) << what;
            matref::expect_same(form_content(M), D, what);
        }
    }
    // Columns {0, 5} of a block with n = 5: the second is out of range.
    MatrixQuorvex M;
    int *ini, *ir;
    double* a;
    M.create_general_matrix_column_wise(1, 5, 5, ini, ir, a);
    for (int j = 0; j < 5; ++j) ini[j] = j, ir[j] = 0, a[j] = j + 1.0;
    ini[5] = 5;
    int cols[] = {0, 5};
    expect_refusal(ERR_COLUMN_OUT_OF_RANGE, [&] { M.change_columns_sign(2, cols); }, "{0, 5}");
    // Had column 0 been negated before column 5 was checked, a[0] would now be -1 instead of 1.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(M.a[j], j + 1.0);
}

TEST(MatrixEdit, NewColumnRefusedNextToADiagonalPart) {
    for (int kind : {matref::K_DENSE_D1VEC, matref::K_DENSE_D1SCAL, matref::K_DENSE_D1D2VEC}) {
        for (int hold : {NATIVE, TRIPLETS_ROWWISE}) {
            SCOPED_TRACE(std::string(matref::kind_name(kind)) + ", " + hold_name(hold));
            MatrixQuorvex M;
            const Dense D = build_held(M, kind, hold);
            // Row 0 exists in the block, so the index is valid and only the diagonal part can be
            // the cause of the refusal.
            int r[] = {0};
            double v[] = {1.0};
            expect_refusal(ERR_DENSE_DIAG_DIAG_COLUMN, [&] { M.add_new_column(1, r, v); }, "D1");
            EXPECT_EQ(M.type, DENSE_DIAG_DIAG);
            EXPECT_EQ(M.n, D.n);
            matref::expect_same(product_content(M), D, "unchanged");
        }
    }
    // Without D1 the column is appended (the block becomes GENERAL).
    MatrixQuorvex M;
    const Dense D = matref::build(M, matref::K_DENSE_D2ONLY);
    int r[] = {2};
    double v[] = {4.0};
    M.add_new_column(1, r, v);
    EXPECT_EQ(M.type, GENERAL);
    matref::expect_same(product_content(M), append_columns(D, {{{2, 4.0}}}), "F only");
}

TEST(MatrixEdit, TypesThatCannotBeEditedAreRefused) {
    // The SPLITTING block gets its part 1 built first, so the refusal is tested with a row-wise
    // form present and not just on an empty link. The last kind is an identity block whose type is
    // overwritten, which leaves its sizes valid.
    auto make_kind = [](MatrixQuorvex& M, int which) {
        if (which == 0) matref::build(M, matref::K_GEN_SYM_UPTR);
        else if (which == 1) matref::build(M, matref::K_TRIDIAG_SHIFTED);
        else if (which == 2) M.create_splitting_matrix(3, 0, 1), M.native_to_general(false, 1, 4);
        else {
            matref::build(M, matref::K_IDENTITY);
            M.type = static_cast<TYPE_MATRIX>(10);
        }
    };
    const char* names[] = {"GEN_SYM_UPTR", "TRIDIAG_SHIFTED", "SPLITTING", "type 10"};
    const std::vector<std::pair<const char*, std::function<void(MatrixQuorvex&)>>> ops = {
        {"change_columns_sign", [](MatrixQuorvex& M) { int c[] = {0}; M.change_columns_sign(1, c); }},
        {"delete_rows", [](MatrixQuorvex& M) { int r[] = {0}; M.delete_rows(1, r); }},
        {"add_new_columns", [](MatrixQuorvex& M) { add_columns(M, {{{0, 1.0}}}); }},
        {"add_new_column",
         [](MatrixQuorvex& M) {
             int r[] = {0};
             double v[] = {1.0};
             M.add_new_column(1, r, v);
         }},
        {"change_rows_sign", [](MatrixQuorvex& M) { int r[] = {0}; M.change_rows_sign(1, r); }},
        {"exist_var_in_row",
         [](MatrixQuorvex& M) {
             // Both buffers need one element per row, because exist_var_in_row reports a flag and
             // a value for each row.
             std::unique_ptr<bool[]> p(new bool[M.m]);
             std::vector<double> v(M.m);
             M.exist_var_in_row(1, p.get(), v.data());
         }},
    };
    // Each of the 4 kinds meets each of the 6 operations on a new block, 24 combinations in all,
    // so a change made by one refused call cannot influence the next.
    for (int which = 0; which < 4; ++which) {
        for (const auto& op : ops) {
            const std::string what = std::string(names[which]) + ", " + op.first;
            MatrixQuorvex M;
            make_kind(M, which);
            const TYPE_MATRIX type = M.type;
            const int m = M.m, n = M.n, nz = M.nz;
            expect_refusal(ERR_NOT_FOR_MATRIX_TYPE, [&] { op.second(M); }, what.c_str());
            EXPECT_EQ(M.type, type) << what;
            EXPECT_EQ(M.m, m) << what;
            EXPECT_EQ(M.n, n) << what;
            EXPECT_EQ(M.nz, nz) << what;
        }
    }
    // Reading a column of the symmetric kinds is refused too.
    for (int which = 0; which < 2; ++which) {
        MatrixQuorvex M;
        make_kind(M, which);
        int* rows;
        double* vals;
        expect_refusal(ERR_NOT_FOR_MATRIX_TYPE, [&] { M.get_column(0, rows, vals, false, 0); },
                       names[which]);
    }
}

}  // namespace
