// The native problem file (".dat"): the library's own commented text format
// for a whole block-angular problem.
//
// Layout: flags (standard form, objective type, block count, sameN), the
// block matrices, the sameL flag and the linking matrices as 1-based triplet
// records ("m n nz", then one "i j a" line per entry in packed row-wise
// order), then the objective constant and the costs, the bounds and the
// constraint sides, each group under one '#' comment line. Reals have 14
// significant digits. Every matrix goes out as a general triplet list: a
// shared SPLITTING link is written as one record per block (sameL 0), and a
// problem without linking matrices as linking records with no rows.
//
// The writer refuses a NONLINEAR objective (code 22) and an object without a
// problem (15 or 16), and raises 23 when the file cannot be created or not
// be written in full; it writes under a new name and replaces the output
// file only once complete, so an existing file survives any failure. It
// only adds the packed row-wise form to the blocks. The reader replaces the
// object's problem, reading the file forward only (a FIFO will do): 24 when
// the file cannot be opened or is a directory, 25 with the path and the
// line for a missing, short, mistyped or over-long data line, a negative
// matrix size, an entry outside its matrix, a declared count that the rest
// of the file cannot hold or the memory cannot take, a group comment of the
// writer away from its group's first line (a count that does not match the
// lines) or data after the last line; then the validation's codes. On any
// failure what was read stays in the object, which owns it, until the next
// release.
#include <sys/stat.h>

#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "ExceptionQuorvex.h"
#include "MpsDialect.h"
#include "ProblemFiles.h"
#include "Quorvex.h"

namespace {

// One matrix record. A SPLITTING link is written as its part for `block`,
// with ncols columns; any other matrix as its packed row-wise form.
void write_matrix_record(std::ostream& out, MatrixQuorvex& M, int block, int ncols) {
    const bool splitting = M.type == SPLITTING;
    if (splitting)
        M.native_to_general(false, block, ncols);
    else
        M.native_to_general(false, -1, -1);
    // A SPLITTING link outside its block range builds no part.
    if (!M.is_rowwise) QUORVEX_THROW(ERR_NOT_PACKED_NOR_IJA, "Quorvex");

    const int m = M.m;
    const int n = splitting ? ncols : M.n;
    const int* start = M.inirowa;
    out << "#Matrix: first line m,n,nnz; next nnz lines i,j,a \n";
    out << m << ' ' << n << ' ' << (m > 0 ? start[m] - start[0] : 0) << '\n';
    for (int i = 0; i < m; ++i)
        for (int k = start[i]; k < start[i + 1]; ++k)
            out << i + 1 << ' ' << M.icola[k] + 1 << ' ' << M.a[k] << '\n';
}

// A record of a linking matrix with no rows and ncols columns.
void write_empty_record(std::ostream& out, int ncols) {
    out << "#Matrix: first line m,n,nnz; next nnz lines i,j,a \n";
    out << 0 << ' ' << ncols << ' ' << 0 << '\n';
}

// Where a data line stands in the file: which item it holds. An item that
// opens a group (a flag, a matrix record, the costs, the bounds, the sides)
// is where the writer's comment line for that group may stand before it.
enum class Item { StdForm, Type, Blocks, SameN, Record, Entry, SameL, Constant, Cost, Bound, Side };

// The group an item belongs to: entries to their record, costs to the
// constant line before them.
Item group_of(Item item) {
    if (item == Item::Entry) return Item::Record;
    if (item == Item::Cost) return Item::Constant;
    return item;
}

// The writer's comment lines and the group each one opens.
struct Marker {
    const char* text;
    Item group;
};
const Marker kMarkers[] = {
    {"#in standard form 1=yes 0=no", Item::StdForm},
    {"#typeobj 0=linear 1=quadratic 2=nonlinear", Item::Type},
    {"#number of blocks", Item::Blocks},
    {"#sameN 1=yes 0=no", Item::SameN},
    {"#Matrix: first line m,n,nnz; next nnz lines i,j,a", Item::Record},
    {"#sameL 1=yes 0=no", Item::SameL},
    {"#linear and quadratic costs (nothing if nonlinear) First line is constant cost.",
     Item::Constant},
    {"#upper bounds of variables", Item::Bound},
    {"#lower and upper bounds of variables", Item::Bound},
    {"#right-hand-side of constraints", Item::Side},
    {"#left-hand-side and right-hand-side bounds of constraints", Item::Side},
};

// Data lines of a native file, read forward only (a FIFO is read like a
// file), each parsed through one reusable string stream: the expected
// values in order, then nothing but white space.
//
// The file must hold exactly the lines its counts call for. Beyond the
// parse of each line this shows in two places: a comment line of the
// writer that opens a group must stand right before that group's first
// line (it stands elsewhere when a count does not match the lines of the
// group before it), and nothing but comments and blank lines may follow
// the last line.
class NativeLines {
public:
    NativeLines(std::ifstream& in, const char* path) : in_(in), path_(path) {
        struct stat st;
        if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<long long>(st.st_size);
    }

    template <class... T>
    void read(Item item, T&... values) {
        next_data_line();
        check_position(item);
        fields_.clear();
        fields_.str(line_);
        const bool complete = (static_cast<bool>(fields_ >> values) && ...);
        if (!complete || static_cast<bool>(fields_ >> extra_)) fail();
    }

    [[noreturn]] void fail() const { fail_at(count_); }

    // The error at `line`, with what is wrong when that is more than the
    // line itself.
    [[noreturn]] void fail_at(int line, const std::string& detail = "") const {
        ExceptionQuorvex e(ERR_NATIVE_FORMAT, path_, line);
        if (!detail.empty()) e.message += " " + detail;
        throw e;
    }

    // A NONLINEAR file has no cost lines: the comment that opens them is
    // then an ordinary comment.
    void without_costs() { costs_ = false; }

    // Fails at the current line when `count` more data lines cannot fit in
    // the bytes left (each takes at least one), so that a declared count
    // never sizes an array beyond what the file can fill. Not checked when
    // the size is not known (a FIFO).
    void expect_room(long long count) {
        if (count <= 0 || size_ < 0) return;
        if (count > size_ - consumed_) fail();
    }

    // After the last line: fails at the first further line that holds a
    // value.
    void expect_end() {
        while (next_line()) {
            if (is_comment()) continue;
            fields_.clear();
            fields_.str(line_);
            if (static_cast<bool>(fields_ >> extra_))
                fail_at(count_, "Data after the last line of the problem.");
        }
    }

private:
    std::ifstream& in_;
    std::string path_;
    int count_ = 0;             // lines read so far, comments included
    long long size_ = -1;       // bytes in the file; -1 when not known
    long long consumed_ = 0;    // bytes read so far
    std::string line_;
    std::string extra_;
    std::istringstream fields_;
    bool costs_ = true;
    bool has_marker_ = false;   // a group's comment since the last data line
    Item marker_group_ = Item::StdForm;
    int marker_line_ = 0;
    bool has_item_ = false;     // a data line read before
    Item last_item_ = Item::StdForm;
    int group_line_ = 0;        // first line of the current group

    bool next_line() {
        if (!std::getline(in_, line_)) return false;
        ++count_;
        consumed_ += static_cast<long long>(line_.size()) + (in_.eof() ? 0 : 1);
        return true;
    }

    bool is_comment() const { return !line_.empty() && line_[0] == '#'; }

    // The next data line, as myGetLine finds it, noting the writer's group
    // comments on the way; fails at the end of the file.
    void next_data_line() {
        has_marker_ = false;
        while (next_line()) {
            if (!is_comment()) return;
            note_marker();
        }
        fail();
    }

    void note_marker() {
        std::string::size_type end = line_.find_last_not_of(" \t\r");
        const std::string text = line_.substr(0, end + 1);
        for (const Marker& m : kMarkers)
            if (text == m.text) {
                if (m.group == Item::Constant && !costs_) return;
                has_marker_ = true;
                marker_group_ = m.group;
                marker_line_ = count_;
                return;
            }
    }

    // A line of `item` opens a new group unless it continues the entries
    // of a record, the costs after their constant, or a run of bounds or
    // of sides.
    bool opens_group(Item item) const {
        if (item == Item::Entry || item == Item::Cost) return false;
        if (item == Item::Bound || item == Item::Side) return !has_item_ || last_item_ != item;
        return true;
    }

    void check_position(Item item) {
        const bool opens = opens_group(item);
        if (has_marker_) {
            // The group before ends early: the comment stands where its
            // lines were still expected.
            if (marker_group_ != group_of(item))
                fail_at(marker_line_, "Fewer lines than the counts call for before this comment.");
            // The group before runs on into this one: its extra lines were
            // taken for this group's first.
            if (!opens)
                fail_at(group_line_, "More lines than the counts call for: from this line to "
                                     "the comment at line " + std::to_string(marker_line_) + ".");
        }
        if (opens) group_line_ = count_;
        has_item_ = true;
        last_item_ = item;
    }
};

// Reads one matrix record into M as a GENERAL triplet block.
void read_matrix_record(NativeLines& lines, MatrixQuorvex& M) {
    int m = 0, n = 0, nz = 0;
    lines.read(Item::Record, m, n, nz);
    if (m < 0 || n < 0 || nz < 0) lines.fail();
    lines.expect_room(nz);
    int* irowa = nullptr;
    int* icola = nullptr;
    double* a = nullptr;
    M.create_general_matrix_format_ija(m, n, nz, irowa, icola, a);
    for (int k = 0; k < nz; ++k) {
        lines.read(Item::Entry, irowa[k], icola[k], a[k]);
        if (irowa[k] < 1 || irowa[k] > m || icola[k] < 1 || icola[k] > n) lines.fail();
        --irowa[k];
        --icola[k];
    }
}

// Allocates the block or linking matrix array (one matrix when shared) and
// reads its records; no record when there is no block.
void read_matrix_array(NativeLines& lines, bool shared, int numBlocks,
                       MatrixQuorvex*& stored) {
    const int count = shared ? 1 : (numBlocks > 0 ? numBlocks : 0);
    if (numBlocks >= 1) lines.expect_room(count);
    stored = new MatrixQuorvex[count];
    if (numBlocks >= 1)
        for (int b = 0; b < count; ++b) read_matrix_record(lines, stored[b]);
}

}  // namespace

bool myGetLine(std::ifstream& in, std::string& line, int& lineCount) {
    while (std::getline(in, line)) {
        ++lineCount;
        if (line.empty() || line[0] != '#') return true;
    }
    return false;
}

void Quorvex::write_Quorvex_format(const char* name) {
    if (typeobj == NONLINEAR) QUORVEX_THROW(ERR_NONLINEAR_MPS, "Quorvex");
    quorvex::require_problem(*this);
    quorvex::OutputFile file(quorvex::output_file_name(name, ".dat"));
    std::ostream& out = file.stream();

    // flags
    out << "#Problem " << name << " generated with writeQuorvexformat\n";
    out << "#in standard form 1=yes 0=no\n" << (instdForm ? 1 : 0) << '\n';
    out << "#typeobj 0=linear 1=quadratic 2=nonlinear\n" << static_cast<int>(typeobj) << '\n';
    out << "#number of blocks\n" << numBlocks << '\n';

    // block matrices
    out << "#sameN 1=yes 0=no\n" << (sameN ? 1 : 0) << '\n';
    const int numN = sameN ? 1 : numBlocks;
    for (int b = 0; b < numN; ++b) write_matrix_record(out, N[b], b, N[b].n);

    // linking matrices
    out << "#sameL 1=yes 0=no\n";
    if (L == nullptr) {
        // No linking rows: one empty record per distinct block matrix.
        out << (sameN ? 1 : 0) << '\n';
        for (int b = 0; b < numN; ++b) write_empty_record(out, N[b].n);
    } else if (sameL && L[0].type == SPLITTING) {
        out << 0 << '\n';
        for (int b = 0; b < numBlocks; ++b)
            write_matrix_record(out, L[0], b, N[sameN ? 0 : b].n);
    } else {
        out << (sameL ? 1 : 0) << '\n';
        const int numL = sameL ? 1 : numBlocks;
        for (int b = 0; b < numL; ++b)
            write_matrix_record(out, L[b], b, N[sameN ? 0 : b].n);
    }

    // costs
    out << "#linear and quadratic costs (nothing if nonlinear) First line is constant cost. \n";
    out << constantFObj << '\n';
    for (int i = 0; i < numVars; ++i) {
        out << c[i];
        if (typeobj == QUADRATIC) out << ' ' << q[i];
        out << '\n';
    }

    // bounds and sides
    if (instdForm) {
        out << "#upper bounds of variables\n";
        for (int i = 0; i < numVars; ++i) out << u[i] << '\n';
        out << "#right-hand-side of constraints\n";
        for (int i = 0; i < numCons; ++i) out << rhs[i] << '\n';
    } else {
        out << "#lower and upper bounds of variables\n";
        for (int i = 0; i < numVars; ++i) out << l[i] << ' ' << u[i] << '\n';
        out << "#left-hand-side and right-hand-side bounds of constraints\n";
        for (int i = 0; i < numCons; ++i) out << lhs[i] << ' ' << rhs[i] << '\n';
    }
    file.commit();
}

void Quorvex::read_Quorvex_format(const char* path) {
    if (initialized) free_memory();
    initialize();
    ownsBlocks = true;

    std::ifstream in(path);
    if (!in.is_open() || quorvex::is_directory(path))
        throw ExceptionQuorvex(ERR_CANNOT_OPEN_FILE, path);
    NativeLines lines(in, path);

    // flags
    bool flag = false;
    lines.read(Item::StdForm, flag);
    instdForm = flag;
    int type = 0;
    lines.read(Item::Type, type);
    typeobj = type == 1 ? QUADRATIC : (type == 2 ? NONLINEAR : LINEAR);
    if (typeobj == NONLINEAR) lines.without_costs();
    lines.read(Item::Blocks, numBlocks);
    // The offsets take one entry per block: a count beyond the bytes left
    // cannot describe a problem of this file.
    lines.expect_room(numBlocks);

    // A count that still exceeds the memory fails as a format error of the
    // line that declared it.
    try {
        // block and linking matrices, owned by the object as soon as allocated
        lines.read(Item::SameN, flag);
        sameN = flag;
        read_matrix_array(lines, sameN, numBlocks, N);
        lines.read(Item::SameL, flag);
        sameL = flag;
        read_matrix_array(lines, sameL, numBlocks, L);

        check_input_problem_and_compute_dimensions();
        const bool costs = typeobj == LINEAR || typeobj == QUADRATIC;
        lines.expect_room((costs ? 1LL + numVars : 0LL) + numVars + numCons);

        // costs
        if (typeobj == LINEAR) {
            c = new double[numVars];
            lines.read(Item::Constant, constantFObj);
            for (int i = 0; i < numVars; ++i) lines.read(Item::Cost, c[i]);
        } else if (typeobj == QUADRATIC) {
            c = new double[numVars];
            q = new double[numVars];
            lines.read(Item::Constant, constantFObj);
            for (int i = 0; i < numVars; ++i) lines.read(Item::Cost, c[i], q[i]);
        }

        // bounds and sides
        if (instdForm) {
            u = new double[numVars];
            for (int i = 0; i < numVars; ++i) lines.read(Item::Bound, u[i]);
            rhs = new double[numCons];
            for (int i = 0; i < numCons; ++i) lines.read(Item::Side, rhs[i]);
        } else {
            l = new double[numVars];
            u = new double[numVars];
            for (int i = 0; i < numVars; ++i) lines.read(Item::Bound, l[i], u[i]);
            lhs = new double[numCons];
            rhs = new double[numCons];
            for (int i = 0; i < numCons; ++i) lines.read(Item::Side, lhs[i], rhs[i]);
        }
        lines.expect_end();
    } catch (const std::bad_alloc&) {
        lines.fail();
    }
}
