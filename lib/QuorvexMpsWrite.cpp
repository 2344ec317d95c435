// MPS writers: the problem as an MPS file of the library's dialect (see
// MpsDialect.h), with the block structure in the names ("block:item").
//
// write_mps(name) is the entry: it refuses a NONLINEAR objective (22),
// sends a standard-form problem to convert_to_std_and_write_mps and any
// other to the general writer write_mps(name, ...), which writes general
// sides (row types E, L, G, N and RANGES) and general bounds (UP, LO, FX,
// FR, MI, PL). The standard-form writer converts a general problem first,
// creates the absent names and writes E rows and bounds in [0, u] or free.
// Rows and columns are written in the object's numbering: block after
// block, then the linking rows and the linking slacks.
//
// Both writers bring every block and linking matrix to the packed
// column-wise general form in place (a SPLITTING link, read column by
// column, excepted); the storage types do not change. An object without a
// problem is refused (15 or 16). The file is written under a new name and
// replaces the output file only once complete: a failed creation raises 23
// naming the output file, before anything is written or converted; so does
// a failed write, flush or close (a full disk), and an error of the matrix
// operations passes through; either way an existing file stays as it was.
// The NAME line carries the free-format marker and the file ends with a
// newline after "ENDATA".
// Workspace: the default names of the general writer, for one call.
#include <memory>
#include <ostream>
#include <string>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "MpsDialect.h"
#include "ProblemFiles.h"
#include "Quorvex.h"

namespace {

using quorvex::mps::write_name;

const std::string kObj(quorvex::mps::kObjRow);
const std::string kRhs(quorvex::mps::kRhsSet);

// The block structure the writers walk and the names they write. The name
// arrays follow the object's numbering: each block's items (local names),
// then the linking rows or slacks (plain names).
struct Layout {
    int k = 0;
    bool sameN = false;
    bool sameL = false;
    MatrixQuorvex* N = nullptr;
    MatrixQuorvex* L = nullptr;  // null: no linking rows
    const std::string* blockNames = nullptr;
    const std::string* varNames = nullptr;
    const std::string* consNames = nullptr;
    int numBlockCons = 0;  // rows of all blocks: first linking row
    int numBlockVars = 0;  // columns of all blocks: first linking slack
    int numLink = 0;       // linking rows = linking slacks

    Layout(int k_, bool sameN_, MatrixQuorvex* N_, bool sameL_, MatrixQuorvex* L_)
        : k(k_), sameN(sameN_), sameL(sameL_), N(N_), L(L_) {
        for (int b = 0; b < k; ++b) {
            numBlockCons += Nb(b).m;
            numBlockVars += Nb(b).n;
        }
        numLink = L != nullptr ? L[0].m : 0;
    }
    MatrixQuorvex& Nb(int b) const { return N[sameN ? 0 : b]; }
    MatrixQuorvex* Lb(int b) const { return L != nullptr ? &L[sameL ? 0 : b] : nullptr; }
    int numCons() const { return numBlockCons + numLink; }
    int numVars() const { return numBlockVars + numLink; }

    // f(block, item, index) for every row (or variable) in order; block is
    // null for a linking row (or slack).
    template <class F>
    void for_each_row(F f) const { walk(f, consNames, true); }
    template <class F>
    void for_each_var(F f) const { walk(f, varNames, false); }

private:
    template <class F>
    void walk(F& f, const std::string* names, bool rows) const {
        int i = 0;
        for (int b = 0; b < k; ++b) {
            const int count = rows ? Nb(b).m : Nb(b).n;
            for (int e = 0; e < count; ++e, ++i) f(&blockNames[b], names[i], i);
        }
        for (int r = 0; r < numLink; ++r, ++i) f(nullptr, names[i], i);
    }
};

// Entry lines of the COLUMNS, RHS and RANGES sections: a head name, then
// at most two (name, value) pairs per line; a full line is continued on a
// new line under the same head.
class PairLines {
public:
    explicit PairLines(std::ostream& out) : out_(out) {}

    // Closes the open line and sets the head of the lines that follow.
    void head(const std::string* block, const std::string& item) {
        end();
        head_block_ = block;
        head_item_ = &item;
    }

    template <class Value>
    void add(const std::string* block, const std::string& item, Value value) {
        if (!open_ || pairs_ == 2) {
            if (open_) out_ << '\n';
            out_ << ' ';
            write_name(out_, head_block_, *head_item_);
            open_ = true;
            pairs_ = 0;
        }
        out_ << ' ';
        write_name(out_, block, item);
        out_ << ' ' << value;
        ++pairs_;
    }

    bool open() const { return open_; }

    void end() {
        if (open_) out_ << '\n';
        open_ = false;
        pairs_ = 0;
    }

private:
    std::ostream& out_;
    const std::string* head_block_ = nullptr;
    const std::string* head_item_ = &kRhs;  // set by head() before any add
    bool open_ = false;
    int pairs_ = 0;
};

// Default names for the arrays passed as null: per block "<item>1" ...
// "<item>n" (restarting in every block), then "<linked>1" ... for the
// linking rows or slacks.
std::unique_ptr<std::string[]> default_names(const Layout& lay, bool rows, const char* item,
                                             const char* linked) {
    std::unique_ptr<std::string[]> names(new std::string[rows ? lay.numCons() : lay.numVars()]);
    int i = 0;
    for (int b = 0; b < lay.k; ++b) {
        const int count = rows ? lay.Nb(b).m : lay.Nb(b).n;
        for (int e = 0; e < count; ++e) names[i++] = item + std::to_string(e + 1);
    }
    for (int r = 0; r < lay.numLink; ++r) names[i++] = linked + std::to_string(r + 1);
    return names;
}

// Packed column-wise general form of one matrix, kept by the caller. The
// row-wise form is built first when missing (for a GENERAL block from its
// triplets, for a special type from its native data; the type is kept).
void to_column_wise(MatrixQuorvex& M) {
    if (M.is_colwise || M.type == SPLITTING) return;
    if (!M.is_rowwise) M.native_to_general(false, -1, -1);
    M.row_wise_to_column_wise_format();
}

// Every matrix the problem uses (a shared one once) to the column-wise form.
void matrices_to_column_wise(const Layout& lay) {
    for (int b = 0; b < lay.k; ++b) {
        if (b == 0 || !lay.sameN) to_column_wise(lay.N[b]);
        if (lay.L != nullptr && (b == 0 || !lay.sameL)) to_column_wise(lay.L[b]);
    }
}

// The NAME line ends in the free-format marker, so that readers of fixed
// MPS (Clp's among them) read names longer than eight characters.
void write_header(std::ostream& out, const char* name) {
    out << "NAME " << name << " FREE\n" << "ROWS\n" << " N " << kObj << '\n';
}

// COLUMNS: block columns with their cost, their entries in N_b and then in
// L_b; the linking slacks; the objective constant when it is not 0.
void write_columns(std::ostream& out, const Layout& lay, const double* c, double constantFObj) {
    out << "COLUMNS\n";
    PairLines lines(out);
    int x = 0;        // variable in the object's numbering
    int firstRow = 0;  // first row of block b
    for (int b = 0; b < lay.k; ++b) {
        MatrixQuorvex& Nb = lay.Nb(b);
        MatrixQuorvex* Lb = lay.Lb(b);
        const std::string* block = &lay.blockNames[b];
        for (int j = 0; j < Nb.n; ++j, ++x) {
            lines.head(block, lay.varNames[x]);
            if (c != nullptr && c[x] != 0.0) lines.add(nullptr, kObj, c[x]);

            int* rows = nullptr;
            double* vals = nullptr;
            int count = Nb.get_column(j, rows, vals, false, 0);
            std::unique_ptr<int[]> ownRows(rows);
            std::unique_ptr<double[]> ownVals(vals);
            for (int e = 0; e < count; ++e)
                lines.add(block, lay.consNames[firstRow + rows[e]], vals[e]);

            if (Lb != nullptr) {
                count = Lb->get_column(j, rows, vals, false, b);
                ownRows.reset(rows);
                ownVals.reset(vals);
                for (int e = 0; e < count; ++e)
                    lines.add(nullptr, lay.consNames[lay.numBlockCons + rows[e]], vals[e]);
            }
            // A column with no cost and no entry is still declared, once.
            if (!lines.open()) lines.add(nullptr, kObj, 0);
        }
        firstRow += Nb.m;
    }
    for (int r = 0; r < lay.numLink; ++r) {
        const int slack = lay.numBlockVars + r;
        lines.head(nullptr, lay.varNames[slack]);
        if (c != nullptr && c[slack] != 0.0) lines.add(nullptr, kObj, c[slack]);
        lines.add(nullptr, lay.consNames[lay.numBlockCons + r], 1);
    }
    lines.end();
    if (constantFObj != 0.0)
        out << ' ' << quorvex::mps::kConstant << ' ' << kObj << ' ' << constantFObj << '\n';
}

// Writes the header, one ROWS line per constraint with the type
// row_type(i) names, and the COLUMNS section (the matrices are turned
// column-wise first).
template <class RowType>
void write_rows_and_columns(std::ostream& out, const char* name, const Layout& lay,
                            const double* c, double constantFObj, RowType row_type) {
    write_header(out, name);
    lay.for_each_row([&](const std::string* block, const std::string& item, int i) {
        out << ' ' << row_type(i) << ' ';
        write_name(out, block, item);
        out << '\n';
    });
    matrices_to_column_wise(lay);
    write_columns(out, lay, c, constantFObj);
}

// One BOUNDS line without its newline: kind, set name, variable name.
void bound_line(std::ostream& out, const char* kind, const std::string* block,
                const std::string& item) {
    out << ' ' << kind << ' ' << quorvex::mps::kBoundSet << ' ';
    write_name(out, block, item);
}

// The line "LO BOUND name 0". Other readers take a negative upper bound
// with no lower bound line as an upper bound of a variable without lower
// bound, so such an upper bound is followed by this line.
void zero_lower_line(std::ostream& out, const std::string* block, const std::string& item) {
    bound_line(out, "LO", block, item);
    out << " 0\n";
}

// The BOUNDS line of the objective constant, the QUADOBJ section of a
// QUADRATIC objective and the closing line (no newline after it).
void write_tail(std::ostream& out, const Layout& lay, Quorvex::TYPE_PROBLEM typeobj,
                const double* q, double constantFObj) {
    if (constantFObj != 0.0) {
        bound_line(out, "FX", nullptr, quorvex::mps::kConstant);
        out << " 1\n";
    }
    if (typeobj == Quorvex::QUADRATIC) {
        out << "QUADOBJ\n";
        if (q != nullptr)
            lay.for_each_var([&](const std::string* block, const std::string& item, int x) {
                if (q[x] == 0.0) return;
                out << ' ';
                write_name(out, block, item);
                out << ' ';
                write_name(out, block, item);
                out << ' ' << q[x] << '\n';
            });
    }
    out << "ENDATA\n";
}

}  // namespace

void Quorvex::write_mps(const char* name) {
    if (typeobj == NONLINEAR) QUORVEX_THROW(ERR_NONLINEAR_MPS, "Quorvex");
    quorvex::require_problem(*this);
    if (instdForm) {
        convert_to_std_and_write_mps(name);
        return;
    }
    write_mps(name, typeobj, c, q, l, u, lhs, rhs, numBlocks, sameN, N, sameL, L, blockNames,
              varNames, consNames, constantFObj);
}

void Quorvex::write_mps(const char* name, TYPE_PROBLEM typeobj, double* c, double* q, double* l,
                        double* u, double* lhs, double* rhs, int numBlocks, bool sameN,
                        MatrixQuorvex* N, bool sameL, MatrixQuorvex* L, std::string* blockNames,
                        std::string* varNames, std::string* consNames, double constantFObj) {
    quorvex::require_problem(numBlocks, N, {l, u, lhs, rhs});
    Layout lay(numBlocks, sameN, N, sameL, L);

    // Default names, for this call only, in place of the arrays not given.
    std::unique_ptr<std::string[]> defBlocks, defVars, defCons;
    if (blockNames == nullptr) {
        defBlocks.reset(new std::string[numBlocks]);
        for (int b = 0; b < numBlocks; ++b) defBlocks[b] = "Block" + std::to_string(b + 1);
    }
    if (varNames == nullptr) defVars = default_names(lay, false, "Var", "Slack");
    if (consNames == nullptr) defCons = default_names(lay, true, "Cons", "LinkCons");
    lay.blockNames = blockNames != nullptr ? blockNames : defBlocks.get();
    lay.varNames = varNames != nullptr ? varNames : defVars.get();
    lay.consNames = consNames != nullptr ? consNames : defCons.get();

    const double pinf = inf, minf = -inf;
    // ROWS: the type follows from the sides; a row with two finite, unequal
    // sides is an L row with a range.
    bool ranged = false;
    quorvex::OutputFile file(quorvex::output_file_name(name, quorvex::mps::kSuffix));
    std::ostream& out = file.stream();
    write_rows_and_columns(out, name, lay, c, constantFObj, [&](int i) {
        if (lhs[i] == rhs[i]) return "E";
        if (lhs[i] != minf) {
            if (rhs[i] == pinf) return "G";
            ranged = true;
            return "L";
        }
        return rhs[i] != pinf ? "L" : "N";
    });

    // RHS: the upper side when finite, else the lower side; free rows none.
    out << "RHS\n";
    PairLines lines(out);
    lines.head(nullptr, kRhs);
    lay.for_each_row([&](const std::string* block, const std::string& item, int i) {
        if (rhs[i] != pinf)
            lines.add(block, item, rhs[i]);
        else if (lhs[i] != minf)
            lines.add(block, item, lhs[i]);
    });
    lines.end();

    if (ranged) {
        out << "RANGES\n";
        lines.head(nullptr, kRhs);
        lay.for_each_row([&](const std::string* block, const std::string& item, int i) {
            if (rhs[i] != pinf && lhs[i] != minf && rhs[i] != lhs[i])
                lines.add(block, item, rhs[i] - lhs[i]);
        });
        lines.end();
    }

    // BOUNDS: every variable, default bounds [0, +inf] included (PL).
    out << "BOUNDS\n";
    lay.for_each_var([&](const std::string* block, const std::string& item, int x) {
        bool lower = false;  // a lower-bound line follows
        if (u[x] != pinf) {
            if (u[x] != l[x]) {
                bound_line(out, "UP", block, item);
                out << ' ' << u[x] << '\n';
                lower = true;
            } else {
                bound_line(out, "FX", block, item);
                out << ' ' << u[x] << '\n';
            }
        } else if (l[x] == minf) {
            bound_line(out, "FR", block, item);
            out << '\n';
        } else if (l[x] == pinf) {
            bound_line(out, "FX", block, item);
            out << ' ' << u[x] << '\n';
        } else {
            bound_line(out, "PL", block, item);
            out << '\n';
            lower = true;
        }
        if (!lower) return;
        if (l[x] == 0.0) {
            if (u[x] < 0.0) zero_lower_line(out, block, item);
            return;
        }
        if (l[x] == minf) {
            bound_line(out, "MI", block, item);
            out << '\n';
        } else {
            bound_line(out, "LO", block, item);
            out << ' ' << l[x] << '\n';
        }
    });

    write_tail(out, lay, typeobj, q, constantFObj);
    file.commit();
}

void Quorvex::convert_to_std_and_write_mps(const char* name) {
    if (typeobj == NONLINEAR) QUORVEX_THROW(ERR_NONLINEAR_MPS, "Quorvex");
    quorvex::require_problem(*this);
    if (!instdForm) convert_to_standard();
    create_names();

    // Names of the transformed problem, derived from the untransformed ones.
    std::unique_ptr<std::string[]> stdVars, stdCons;
    if (stdForm != nullptr) {
        std::string* vars = nullptr;
        std::string* cons = nullptr;
        stdForm->original_to_transformed_names(vars, varNames, cons, consNames);
        stdVars.reset(vars);
        stdCons.reset(cons);
    }
    Layout lay(numBlocks, sameN, N, sameL, L);
    lay.blockNames = blockNames;
    lay.varNames = stdVars ? stdVars.get() : varNames;
    lay.consNames = stdCons ? stdCons.get() : consNames;

    quorvex::OutputFile file(quorvex::output_file_name(name, quorvex::mps::kSuffix));
    std::ostream& out = file.stream();
    write_rows_and_columns(out, name, lay, c, constantFObj, [](int) { return "E"; });

    // RHS: every row, zeros included; no ranges in the standard form.
    out << "RHS\n";
    PairLines lines(out);
    lines.head(nullptr, kRhs);
    lay.for_each_row([&](const std::string* block, const std::string& item, int i) {
        lines.add(block, item, rhs[i]);
    });
    lines.end();

    // BOUNDS: lower bounds are 0 in the standard form and are not written.
    out << "BOUNDS\n";
    const double pinf = inf;
    lay.for_each_var([&](const std::string* block, const std::string& item, int x) {
        if (num_free > 0 && is_free != nullptr && is_free[x]) {
            bound_line(out, "FR", block, item);
            out << '\n';
        } else if (u[x] == pinf) {
            bound_line(out, "PL", block, item);
            out << '\n';
        } else if (u[x] == 0.0) {
            bound_line(out, "FX", block, item);
            out << " 0\n";
        } else {
            bound_line(out, "UP", block, item);
            out << ' ' << u[x] << '\n';
            if (u[x] < 0.0) zero_lower_line(out, block, item);
        }
    });

    write_tail(out, lay, typeobj, q, constantFObj);
    file.commit();
}
