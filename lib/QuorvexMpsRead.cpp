// MPS reader: Quorvex::read_mps.
//
// Reads a problem in the block-structured MPS dialect into the object,
// replacing what it held. Row and column names carry the structure: "block:item"
// belongs to a block, a row without a colon is a linking row (the first N row
// without one is the objective), a column without a colon is the slack of a
// linking row, and the pseudo-column "Constant" holds the objective constant.
// Blocks are numbered by the first appearance of their names in ROWS; a
// block whose columns have no row is named first in COLUMNS and numbered
// then. A row name may appear once in its group; an RHS section may be
// empty. A file without any block name is refused as not of the dialect. The
// block and linking matrices are built packed column-wise, sorted by row
// within each column, and owned by the object. Names are found through hash
// maps, so reading is linear in the size of the file.
//
// Failures: ExceptionQuorvex naming the file, with the line where the error
// is found (codes 24 to 47; no line for 24, 46 and 47; 24 also for a
// directory given as the file). The working registers
// are containers freed on the way out; the members filled so far stay owned
// by the object, whose free_memory, destructor or next read releases them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "ArrayUtil.h"
#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "MpsDialect.h"
#include "ProblemFiles.h"
#include "Quorvex.h"

using quorvex::allocate;
using quorvex::checked_size;
using quorvex::mps::kConstant;

namespace {

using NameMap = std::unordered_map<std::string, int>;

// Position of the next item of a list that now holds `count` items; the
// library's indices are ints, so a list may not grow past INT_MAX items.
int next_position(size_t count) {
    if (count >= static_cast<size_t>(INT_MAX)) throw std::bad_array_new_length();
    return static_cast<int>(count);
}

// The lines of the file and the tokens of the current one. Every physical
// line counts; a missing line or one without a token is a format error.
class LineSource {
public:
    LineSource(std::istream& in, const std::string& file) : in_(in), file_(file) {}

    // Reads the next line and extracts its first token.
    void next() {
        ++line_;
        if (!std::getline(in_, text_)) fail(ERR_MPS_FORMAT);
        tokens_.clear();
        tokens_.str(text_);
        if (!(tokens_ >> first_)) fail(ERR_MPS_FORMAT);
    }
    const std::string& first() const { return first_; }
    int line() const { return line_; }

    // Next token of the line; false when there is none.
    bool token(std::string& t) { return static_cast<bool>(tokens_ >> t); }
    // Next token read as a number; false when missing or not a number.
    bool value(double& v) { return static_cast<bool>(tokens_ >> v); }
    // True when no further token follows.
    bool at_end() {
        std::string rest;
        return !(tokens_ >> rest);
    }
    // The line holds nothing after the tokens already read.
    void expect_end() {
        if (!at_end()) fail(ERR_MPS_FORMAT);
    }
    // The current line is exactly `keyword`.
    void expect_alone(const char* keyword) {
        if (first_ != keyword || !at_end()) fail(ERR_MPS_FORMAT);
    }

    [[noreturn]] void fail(TYPE_ERROR code) const { throw ExceptionQuorvex(code, file_, line_); }
    // A format error whose message also says what the line should hold.
    [[noreturn]] void fail_expected(int line, const char* expected) const {
        ExceptionQuorvex e(ERR_MPS_FORMAT, file_, line);
        e.message += " Expected ";
        e.message += expected;
        e.message += ".";
        throw e;
    }
    [[noreturn]] void fail_no_line(TYPE_ERROR code) const { throw ExceptionQuorvex(code, file_); }

private:
    std::istream& in_;
    const std::string& file_;
    std::string text_;
    std::istringstream tokens_;
    std::string first_;
    int line_ = 0;
};

// Rows of one block, or the linking rows: names in order, their positions,
// and the type letter (E, L, G or N) of each.
struct RowGroup {
    std::vector<std::string> names;
    NameMap position;
    std::vector<char> types;

    // False when the name is already in the group.
    bool add(const std::string& name, char type) {
        const int r = next_position(names.size());
        if (!position.emplace(name, r).second) return false;
        names.push_back(name);
        types.push_back(type);
        return true;
    }
};

// Packed column-wise entries collected column by column.
struct ColumnBuilder {
    std::vector<int> starts{0};
    std::vector<int> rows;
    std::vector<double> values;

    void new_column() {
        next_position(starts.size());
        starts.push_back(starts.back());
    }
    void add(int row, double value) {
        next_position(rows.size());
        ++starts.back();
        rows.push_back(row);
        values.push_back(value);
    }
    int entries() const { return starts.back(); }
    // Builds M as a GENERAL m x n matrix from the entries, rows ascending
    // within each column, and frees the builder.
    void build(MatrixQuorvex& M, int m) {
        const int n = static_cast<int>(starts.size()) - 1;
        int* inicola = nullptr;
        int* irowa = nullptr;
        double* a = nullptr;
        M.create_general_matrix_column_wise(m, n, entries(), inicola, irowa, a);
        std::copy(starts.begin(), starts.end(), inicola);
        std::copy(rows.begin(), rows.end(), irowa);
        std::copy(values.begin(), values.end(), a);
        M.order_matrix();
        std::vector<int>().swap(starts);
        std::vector<int>().swap(rows);
        std::vector<double>().swap(values);
    }
};

// Columns of one block (entries in N_b and in L_b), or the slack columns
// (entries in the linking rows only): names, positions and one cost each.
struct ColumnGroup {
    std::vector<std::string> names;
    NameMap position;
    std::vector<double> costs;
    ColumnBuilder block;    // rows of the group's own block
    ColumnBuilder linking;  // linking rows
};

class MpsReader {
public:
    MpsReader(Quorvex& P, std::istream& in, const std::string& file)
        : P_(P), src_(in, file) {}

    void read() {
        read_header();
        read_rows();
        read_columns();
        build_matrices();
        order_slacks();
        build_costs();
        read_rhs();
        read_ranges();
        read_bounds();
        read_quadobj();
        if (src_.first() != "ENDATA") src_.fail(ERR_MPS_FORMAT);
        build_names();
        set_form();
    }

private:
    Quorvex& P_;
    LineSource src_;

    // block registry, rows and columns
    std::vector<std::string> blocks_;  // names in order of first appearance
    NameMap blockNumber_;
    std::vector<RowGroup> blockRows_;  // one per block
    RowGroup linkRows_;
    bool hasLink_ = false;
    std::string objective_;            // empty until the objective row is read
    std::vector<ColumnGroup> columns_;  // one per block, then the slacks
    int firstPlainColumn_ = 0;          // line of the first column without a colon
    bool slackSeen_ = false;
    std::string rhsSet_;        // set name of the RHS section, also used in RANGES

    // block and item parts of the last name split
    std::string blockName_, itemName_;

    int num_blocks() const { return static_cast<int>(blocks_.size()); }

    // Splits "block:item" into blockName_ and itemName_; false for a plain name.
    bool split_name(const std::string& name) {
        return quorvex::mps::split_name(name, blockName_, itemName_);
    }
    // Registers the block blockName_ when it is new: number, row group and
    // (once COLUMNS has begun) column group, kept before the slack group.
    int register_block() {
        auto it = blockNumber_.find(blockName_);
        if (it != blockNumber_.end()) return it->second;
        const int b = next_position(blocks_.size());
        blockNumber_.emplace(blockName_, b);
        blocks_.push_back(blockName_);
        blockRows_.emplace_back();
        if (!columns_.empty()) columns_.insert(columns_.begin() + b, ColumnGroup());
        return b;
    }
    // Number of the block named blockName_ (error 30 when not registered).
    int find_block() const {
        const auto it = blockNumber_.find(blockName_);
        if (it == blockNumber_.end()) src_.fail(ERR_NO_SUCH_BLOCK);
        return it->second;
    }
    static bool find_in(const NameMap& map, const std::string& name, int& pos) {
        const auto it = map.find(name);
        if (it == map.end()) return false;
        pos = it->second;
        return true;
    }
    // Position of a linking row (error 31 when unknown or no linking rows).
    int find_link_row(const std::string& name) const {
        int r = 0;
        if (!hasLink_ || !find_in(linkRows_.position, name, r)) src_.fail(ERR_NO_SUCH_CONSTRAINT);
        return r;
    }

    // Reads the pairs (row name, value) after the first token: exactly one
    // or two of them (error 26).
    int read_pairs(std::string (&rows)[2], double (&values)[2]) {
        if (!src_.token(rows[0]) || !src_.value(values[0])) src_.fail(ERR_MPS_FORMAT);
        if (!src_.token(rows[1])) return 1;
        if (!src_.value(values[1])) src_.fail(ERR_MPS_FORMAT);
        src_.expect_end();
        return 2;
    }

    // ---- NAME and ROWS ----
    void read_header() {
        src_.next();
        if (src_.first() != "NAME") src_.fail(ERR_MPS_FORMAT);
        src_.next();
        src_.expect_alone("ROWS");
    }

    static bool is_row_type(const std::string& t) {
        return t == "E" || t == "L" || t == "G" || t == "N";
    }

    void read_rows() {
        blocks_.reserve(50);
        std::string name;
        for (src_.next(); is_row_type(src_.first()); src_.next()) {
            if (!src_.token(name)) src_.fail(ERR_MPS_FORMAT);
            src_.expect_end();
            const char type = src_.first()[0];
            // A name given twice (the objective's included) would merge two
            // rows into one.
            if (!split_name(name)) {
                if (name == objective_) src_.fail(ERR_MPS_FORMAT);
                if (type == 'N' && objective_.empty()) {
                    objective_ = name;
                } else {
                    hasLink_ = true;
                    if (!linkRows_.add(name, type)) src_.fail(ERR_MPS_FORMAT);
                }
                continue;
            }
            if (!blockRows_[register_block()].add(itemName_, type)) src_.fail(ERR_MPS_FORMAT);
        }
    }

    // ---- COLUMNS ----
    void read_columns() {
        src_.expect_alone("COLUMNS");
        const int k = num_blocks();
        columns_.resize(static_cast<size_t>(k) + 1);

        std::string current;  // full name of the current column
        int group = k;        // its group
        bool costSet = true;  // its cost entry is recorded
        std::string rows[2];
        double values[2];
        for (src_.next(); src_.first() != "RHS"; src_.next()) {
            const std::string& name = src_.first();
            if (name != current || name == kConstant) {
                // a new column: close the cost of the previous one
                if (!costSet) columns_[group].costs.push_back(0.0);
                current = name;
                const std::string* item = &name;
                if (split_name(name)) {
                    // A block whose columns have no row may be named here first.
                    group = register_block();
                    columns_[group].block.new_column();
                    item = &itemName_;
                } else if (name == kConstant) {
                    read_constant();
                    costSet = true;  // the next column adds no cost on its account
                    continue;
                } else {
                    if (firstPlainColumn_ == 0) firstPlainColumn_ = src_.line();
                    if (!hasLink_ && num_blocks() == 0) fail_plain_names(src_.line());
                    if (!hasLink_) src_.fail(ERR_SLACK_NOT_LINKING);
                    group = num_blocks();
                    slackSeen_ = true;
                }
                ColumnGroup& G = columns_[group];
                G.linking.new_column();
                if (G.position.count(*item) != 0) src_.fail(ERR_VARIABLE_DEFINED);
                G.position.emplace(*item, next_position(G.names.size()));
                G.names.push_back(*item);
                costSet = false;
            }

            const int count = read_pairs(rows, values);
            ColumnGroup& G = columns_[group];
            for (int e = 0; e < count; ++e) {
                const std::string& row = rows[e];
                if (row == objective_) {
                    if (costSet) src_.fail(ERR_OBJ_COEF_DEFINED);
                    G.costs.push_back(values[e]);
                    costSet = true;
                } else if (!split_name(row)) {
                    G.linking.add(find_link_row(row), values[e]);
                } else {
                    const int b = find_block();
                    if (b != group) src_.fail(ERR_VARIABLE_OTHER_BLOCK);
                    int r = 0;
                    if (!find_in(blockRows_[b].position, itemName_, r))
                        src_.fail(ERR_NO_SUCH_CONSTRAINT);
                    G.block.add(r, values[e]);
                }
            }
        }
        if (!costSet) columns_[group].costs.push_back(0.0);

        // Without a single block name this is not a file of the dialect.
        if (num_blocks() == 0) fail_plain_names(firstPlainColumn_ > 0 ? firstPlainColumn_ : src_.line());
        // the blocks are now fixed
        P_.numBlocks = num_blocks();
        P_.blockNames = allocate<std::string>(num_blocks());
        std::copy(blocks_.begin(), blocks_.end(), P_.blockNames);
    }

    [[noreturn]] void fail_plain_names(int line) const {
        src_.fail_expected(line,
                           "names of the form block:item (block name, colon, row or column name) "
                           "for the rows and columns of the blocks; a name without a colon is a "
                           "linking row or its slack, and a file needs at least one block");
    }

    // The line "Constant", the objective row, the value of the constant.
    void read_constant() {
        if (P_.constantFObj != 0) src_.fail(ERR_CONSTANT_DEFINED);
        std::string row;
        double v = 0;
        if (!src_.token(row) || row != objective_ || !src_.value(v) || !src_.at_end())
            src_.fail(ERR_CONSTANT_IN_CONSTRAINT);
        P_.constantFObj = v;
    }

    // ---- matrices, slacks and costs ----
    void build_matrices() {
        const int k = num_blocks();
        P_.varOffset = allocate<int>(k + 1LL);
        P_.consOffset = allocate<int>(k + 1LL);
        P_.varOffset[0] = 0;
        P_.consOffset[0] = 0;
        P_.N = allocate<MatrixQuorvex>(k);
        for (int b = 0; b < k; ++b) {
            ColumnGroup& G = columns_[b];
            const int mb = static_cast<int>(blockRows_[b].names.size());
            const int nb = static_cast<int>(G.names.size());
            P_.numBlockCons = checked_size(static_cast<long long>(P_.numBlockCons) + mb);
            P_.numBlockVars = checked_size(static_cast<long long>(P_.numBlockVars) + nb);
            P_.consOffset[b + 1] = P_.numBlockCons;
            P_.varOffset[b + 1] = P_.numBlockVars;
            G.block.build(P_.N[b], mb);
        }

        const int p = static_cast<int>(linkRows_.names.size());
        P_.numLinkCons = p;
        P_.numCons = checked_size(static_cast<long long>(P_.numBlockCons) + p);
        P_.numVars = checked_size(static_cast<long long>(P_.numBlockVars) + p);
        P_.L = allocate<MatrixQuorvex>(k);
        for (int b = 0; b < k; ++b) columns_[b].linking.build(P_.L[b], p);
    }

    // Checks the slack columns (one coefficient 1 in a linking row of its
    // own, one for every linking row) and puts them in linking-row order.
    void order_slacks() {
        if (!slackSeen_) return;
        const int p = P_.numLinkCons;
        ColumnGroup& S = columns_[num_blocks()];
        if (static_cast<int>(S.names.size()) != p) src_.fail(ERR_LINKING_WITHOUT_SLACK);
        const std::vector<int>& starts = S.linking.starts;
        for (int j = 0; j < p; ++j) {
            if (starts[j + 1] - starts[j] != 1) src_.fail(ERR_SLACK_SEVERAL_LINKING);
            if (S.linking.values[starts[j]] != 1.0) src_.fail(ERR_SLACK_COEF);
        }
        std::vector<int> slackOf(p, -1);  // linking row -> its slack column in file order
        bool inOrder = true;
        for (int j = 0; j < p; ++j) {
            const int row = S.linking.rows[starts[j]];
            if (slackOf[row] != -1) src_.fail(ERR_LINKING_WITHOUT_SLACK);
            slackOf[row] = j;
            inOrder = inOrder && row == j;
        }
        if (inOrder) return;

        std::vector<std::string> names(p);
        std::vector<double> costs(p);
        for (int i = 0; i < p; ++i) {
            const int j = slackOf[i];
            names[i] = std::move(S.names[j]);
            costs[i] = S.costs[j];
            S.position[names[i]] = i;
        }
        S.names.swap(names);
        S.costs.swap(costs);
    }

    void build_costs() {
        P_.c = allocate<double>(P_.numVars);
        double* c = P_.c;
        for (const ColumnGroup& G : columns_) c = std::copy(G.costs.begin(), G.costs.end(), c);
        std::fill(c, P_.c + P_.numVars, 0.0);  // slacks absent from the file
    }

    // ---- RHS and RANGES ----

    // Constraint index of a row named in RHS or RANGES, and its type letter.
    int find_row(const std::string& name, char& type) {
        if (!split_name(name)) {
            const int r = find_link_row(name);
            type = linkRows_.types[r];
            return P_.numBlockCons + r;
        }
        const int b = find_block();
        int r = 0;
        if (!find_in(blockRows_[b].position, itemName_, r)) src_.fail(ERR_NO_SUCH_CONSTRAINT);
        type = blockRows_[b].types[r];
        return P_.consOffset[b] + r;
    }

    void read_rhs() {
        // Each row starts in its own sense with a zero right-hand side; an N
        // row is free.
        const double inf = P_.inf;
        P_.lhs = allocate<double>(P_.numCons);
        P_.rhs = allocate<double>(P_.numCons);
        for (int b = 0; b <= num_blocks(); ++b) {
            const RowGroup& R = b < num_blocks() ? blockRows_[b] : linkRows_;
            const int first = b < num_blocks() ? P_.consOffset[b] : P_.numBlockCons;
            for (size_t r = 0; r < R.types.size(); ++r) {
                const char t = R.types[r];
                P_.lhs[first + r] = (t == 'L' || t == 'N') ? -inf : 0.0;
                P_.rhs[first + r] = (t == 'G' || t == 'N') ? inf : 0.0;
            }
        }

        src_.expect_alone("RHS");
        src_.next();
        if (is_section_after_rhs(src_.first())) return;  // no entry: every side as set above
        rhsSet_ = src_.first();
        std::string rows[2];
        double values[2];
        for (; src_.first() == rhsSet_; src_.next()) {
            const int count = read_pairs(rows, values);
            for (int e = 0; e < count; ++e) {
                char type = 0;
                const int i = find_row(rows[e], type);
                const double v = values[e];
                switch (type) {
                    case 'E': P_.lhs[i] = P_.rhs[i] = v; break;
                    case 'L': P_.lhs[i] = -inf; P_.rhs[i] = v; break;
                    case 'G': P_.lhs[i] = v; P_.rhs[i] = inf; break;
                    default: src_.fail(ERR_FREE_CONSTRAINT_BOUNDS);
                }
            }
        }
    }

    static bool is_section_after_rhs(const std::string& t) {
        return t == "RANGES" || t == "BOUNDS" || t == "QUADOBJ" || t == "ENDATA";
    }

    void read_ranges() {
        if (src_.first() != "RANGES") return;
        src_.expect_alone("RANGES");
        const double inf = P_.inf;
        std::string rows[2];
        double values[2];
        src_.next();
        // After an empty RHS section the first RANGES line names the set.
        if (rhsSet_.empty() && !is_section_after_rhs(src_.first())) rhsSet_ = src_.first();
        for (; src_.first() == rhsSet_; src_.next()) {
            const int count = read_pairs(rows, values);
            for (int e = 0; e < count; ++e) {
                char type = 0;
                const int i = find_row(rows[e], type);
                const double R = values[e];
                double& lo = P_.lhs[i];
                double& up = P_.rhs[i];
                switch (type) {
                    case 'E':
                        if (up == inf) src_.fail(ERR_NO_RHS);
                        if (lo != up) src_.fail(ERR_RANGE_DEFINED);
                        if (R >= 0)
                            up += R;
                        else
                            lo += R;
                        break;
                    case 'G':
                        if (lo == -inf) src_.fail(ERR_NO_RHS);
                        if (up != inf) src_.fail(ERR_RANGE_DEFINED);
                        up = lo + std::abs(R);
                        break;
                    case 'L':
                        if (up == inf) src_.fail(ERR_NO_RHS);
                        if (lo != -inf) src_.fail(ERR_RANGE_DEFINED);
                        lo = up - std::abs(R);
                        break;
                    default: src_.fail(ERR_FREE_CONSTRAINT_BOUNDS);
                }
            }
        }
    }

    // ---- BOUNDS and QUADOBJ ----

    // Variable index of a column named in BOUNDS or QUADOBJ.
    int find_column(const std::string& name) {
        int j = 0;
        if (split_name(name)) {
            const int b = find_block();
            if (!find_in(columns_[b].position, itemName_, j)) src_.fail(ERR_NO_SUCH_VARIABLE);
            return P_.varOffset[b] + j;
        }
        if (!find_in(columns_[num_blocks()].position, name, j)) src_.fail(ERR_NO_SUCH_VARIABLE);
        return P_.numBlockVars + j;
    }

    static bool is_bound_kind(const std::string& t) {
        return t == "LO" || t == "UP" || t == "FX" || t == "FR" || t == "MI" || t == "PL";
    }

    void read_bounds() {
        const double inf = P_.inf;
        P_.u = allocate<double>(P_.numVars);
        P_.l = allocate<double>(P_.numVars);
        std::fill(P_.u, P_.u + P_.numVars, inf);
        std::fill(P_.l, P_.l + P_.numVars, 0.0);
        if (src_.first() != "BOUNDS") return;
        src_.expect_alone("BOUNDS");

        std::string boundSet, set, column;
        for (src_.next(); is_bound_kind(src_.first()); src_.next()) {
            const std::string& kind = src_.first();
            if (!src_.token(set)) src_.fail(ERR_MPS_FORMAT);
            // The dialect has one bound set; a line of another set is refused
            // rather than silently dropped.
            if (boundSet.empty())
                boundSet = set;
            else if (set != boundSet)
                src_.fail(ERR_MPS_FORMAT);
            if (!src_.token(column)) src_.fail(ERR_MPS_FORMAT);

            if (column == kConstant) {
                double v = 0;
                if (kind != "FX" || !src_.value(v) || v != 1.0) src_.fail(ERR_CONSTANT_BOUND);
                src_.expect_end();
                continue;
            }

            const int j = find_column(column);
            double& lo = P_.l[j];
            double& up = P_.u[j];
            const bool loSet = lo != 0.0;
            const bool upSet = up != inf;
            const char k0 = kind[0];
            const char k1 = kind[1];
            if (k0 == 'L') {  // LO
                if (loSet) src_.fail(ERR_BOUND_DEFINED);
                read_bound_value(lo);
            } else if (k0 == 'U') {  // UP
                if (upSet) src_.fail(ERR_BOUND_DEFINED);
                read_bound_value(up);
            } else if (k0 == 'F' && k1 == 'X') {
                if (loSet || upSet) src_.fail(ERR_BOUND_DEFINED);
                read_bound_value(lo);
                up = lo;
            } else if (k0 == 'F') {  // FR
                if (loSet || upSet) src_.fail(ERR_BOUND_DEFINED);
                lo = -inf;
            } else if (k0 == 'M') {  // MI
                if (loSet) src_.fail(ERR_BOUND_DEFINED);
                lo = -inf;
            } else {  // PL
                if (upSet) src_.fail(ERR_BOUND_DEFINED);
            }
            src_.expect_end();
        }
    }
    void read_bound_value(double& target) {
        double v = 0;
        if (!src_.value(v)) src_.fail(ERR_MPS_FORMAT);
        target = v;
    }

    void read_quadobj() {
        P_.q = allocate<double>(P_.numVars);
        std::fill(P_.q, P_.q + P_.numVars, 0.0);
        if (src_.first() != "QUADOBJ") return;
        P_.typeobj = Quorvex::QUADRATIC;
        src_.expect_alone("QUADOBJ");

        std::string second;
        for (src_.next(); src_.first() != "ENDATA"; src_.next()) {
            double v = 0;
            if (!src_.token(second) || !src_.value(v)) src_.fail(ERR_MPS_FORMAT);
            if (second != src_.first()) src_.fail_no_line(ERR_QUADOBJ_NOT_DIAGONAL);
            const int j = find_column(second);
            if (P_.q[j] != 0.0) src_.fail_no_line(ERR_QUAD_COEF_DEFINED);
            P_.q[j] = v;
            src_.expect_end();
        }
    }

    // ---- names and form ----
    void build_names() {
        const int k = num_blocks();
        P_.consNames = allocate<std::string>(P_.numCons);
        std::string* cons = P_.consNames;
        for (int b = 0; b < k; ++b)
            cons = std::copy(blockRows_[b].names.begin(), blockRows_[b].names.end(), cons);
        std::copy(linkRows_.names.begin(), linkRows_.names.end(), cons);

        P_.varNames = allocate<std::string>(P_.numVars);
        std::string* vars = P_.varNames;
        for (int b = 0; b < k; ++b)
            vars = std::copy(columns_[b].names.begin(), columns_[b].names.end(), vars);
        if (slackSeen_) {
            std::copy(columns_[k].names.begin(), columns_[k].names.end(), vars);
        } else {
            for (int i = 0; i < P_.numLinkCons; ++i) vars[i] = "Slack" + std::to_string(i);
        }
    }

    // Standard form: every lower bound 0 and every row an equality.
    void set_form() {
        bool standard = true;
        for (int j = 0; j < P_.numVars && standard; ++j) standard = P_.l[j] == 0.0;
        for (int i = 0; i < P_.numCons && standard; ++i) standard = P_.lhs[i] == P_.rhs[i];
        P_.instdForm = standard;
    }
};

}  // namespace

void Quorvex::read_mps(const char* filename) {
    // 1. release the old problem and reset every member and option
    if (initialized) free_memory();
    initialize();
    ownsBlocks = true;

    const std::string file = filename != nullptr ? filename : "";
    std::ifstream in;
    if (filename != nullptr) in.open(filename);
    if (!in.is_open() || quorvex::is_directory(filename))
        throw ExceptionQuorvex(ERR_CANNOT_OPEN_FILE, file);

    // 2. read; the registers are released when the reader goes out of scope
    MpsReader reader(*this, in, file);
    reader.read();
}
