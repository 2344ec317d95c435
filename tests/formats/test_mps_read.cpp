// Tests of the MPS reader: valid files against problems worked by hand,
// one malformed file per error with its exact message, the reset of the
// object around a read, and small variants of sides and bounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <fstream>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "Quorvex.h"
#include "format_files.h"

namespace {

using fmtest::INF;  // the reader's infinity (the option's default)
using fmtest::data_path;

using Dense = std::vector<std::vector<double>>;

// The block must be GENERAL with only its packed column-wise form, rows
// ascending within each column; returns it as a dense matrix (repeated
// entries summed).
Dense column_wise_dense(const MatrixQuorvex& M) {
    EXPECT_EQ(M.type, GENERAL);
    EXPECT_TRUE(M.is_colwise);
    EXPECT_FALSE(M.is_rowwise);
    EXPECT_FALSE(M.is_ija);
    Dense D(M.m, std::vector<double>(M.n, 0.0));
    if (!M.is_colwise) return D;
    EXPECT_EQ(M.inicola[0], 0);
    EXPECT_EQ(M.inicola[M.n], M.nz);
    for (int j = 0; j < M.n; ++j)
        for (int p = M.inicola[j]; p < M.inicola[j + 1]; ++p) {
            if (p > M.inicola[j]) {
                EXPECT_LE(M.irowa[p - 1], M.irowa[p]) << "column " << j;
            }
            EXPECT_GE(M.irowa[p], 0);
            EXPECT_LT(M.irowa[p], M.m);
            D[M.irowa[p]][j] += M.a[p];
        }
    return D;
}

// Expects an m x n block equal to the given dense matrix, entry by entry
// within tol relative to the entry (exactly with tol 0).
void expect_block(const MatrixQuorvex& M, int m, int n, const Dense& expected,
                  double tol = 0.0) {
    EXPECT_EQ(M.m, m);
    EXPECT_EQ(M.n, n);
    if (M.m != m || M.n != n) return;
    const Dense got = column_wise_dense(M);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(got[i][j], expected[i][j], tol * std::abs(expected[i][j]))
                << "entry (" << i << ", " << j << ")";
}

std::vector<double> vec(const double* v, int n) { return std::vector<double>(v, v + n); }
std::vector<int> ivec(const int* v, int n) { return std::vector<int>(v, v + n); }
std::vector<std::string> svec(const std::string* v, int n) {
    return std::vector<std::string>(v, v + n);
}

// Writes text to a file of its own in the working directory (test
// processes may run side by side there) and removes it at the end.
class TempMps {
public:
    explicit TempMps(const std::string& text) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::string("mps_read_") + info->name() + "_" + std::to_string(getpid()) + ".mps";
        for (char& ch : path_)
            if (ch == '/') ch = '_';
        std::ofstream(path_) << text;
    }
    ~TempMps() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// ---------------------------------------------------------------------
// Valid files
// ---------------------------------------------------------------------

// mps_general_two_blocks.mps, worked by hand:
//   blocks B1 (rows r1 E, r2 G; columns x1, x2) and B2 (rows r1 L, free N,
//   r3 E; columns y1, y2, y3), linking rows link1 L, link2 G, link3 E;
//   slack columns listed s3, s1, s2, i.e. out of linking-row order.
//
//         x1 x2 | y1 y2 y3                 sides after RHS and RANGES
//   B1:r1  1  3 |                          [4, 4]
//   B1:r2  2  0 |                          G 1, range -2 -> [1, 3]
//   B2:r1       |  4  0  0                 L 10, range 4 -> [6, 10]
//   free        |  1  0  0                 N -> free
//   B2:r3       |  0  1  0                 E -3, range -1 -> [-4, -3]
//   link1  1  0 |  0  2  0  + s1           L 5 -> [-inf, 5]
//   link2  0 -1 |  0  0  0  + s2           G -1 -> [-1, inf]
//   link3  0  0 |  0  1  0  + s3           E 2, range 2 -> [2, 4]
TEST(MpsRead, GeneralFileGivesTheHandWorkedProblem) {
    Quorvex P;
    P.read_mps(data_path("mps_general_two_blocks.mps").c_str());

    EXPECT_EQ(P.numBlocks, 2);
    EXPECT_EQ(P.numBlockCons, 5);
    EXPECT_EQ(P.numBlockVars, 5);
    EXPECT_EQ(P.numLinkCons, 3);
    EXPECT_EQ(P.numCons, 8);
    EXPECT_EQ(P.numVars, 8);
    EXPECT_EQ(ivec(P.varOffset, 3), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(ivec(P.consOffset, 3), (std::vector<int>{0, 2, 5}));
    EXPECT_TRUE(P.ownsBlocks);
    EXPECT_FALSE(P.sameN);
    EXPECT_FALSE(P.sameL);
    EXPECT_EQ(P.stdForm, nullptr);
    EXPECT_FALSE(P.instdForm);
    EXPECT_EQ(P.typeobj, Quorvex::QUADRATIC);
    EXPECT_EQ(P.constantFObj, 7.5);

    expect_block(P.N[0], 2, 2, Dense{{1, 3}, {2, 0}});
    expect_block(P.N[1], 3, 3, Dense{{4, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    expect_block(P.L[0], 3, 2, Dense{{1, 0}, {0, -1}, {0, 0}});
    expect_block(P.L[1], 3, 3, Dense{{0, 2, 0}, {0, 0, 0}, {0, 1, 0}});

    // slacks in linking-row order: s1 (cost 3, upper 8), s2 (lower -1), s3 (q 0.5)
    EXPECT_EQ(vec(P.c, 8), (std::vector<double>{1, 0, -2, 0.5, 0, 3, 0, 0}));
    EXPECT_EQ(vec(P.q, 8), (std::vector<double>{2, 0, 4, 0, 0, 0, 0, 0.5}));
    EXPECT_EQ(vec(P.l, 8), (std::vector<double>{2, -INF, -INF, 1.5, 0, 0, -1, 0}));
    EXPECT_EQ(vec(P.u, 8), (std::vector<double>{10, 3, INF, 1.5, INF, 8, INF, INF}));
    EXPECT_EQ(vec(P.lhs, 8), (std::vector<double>{4, 1, 6, -INF, -4, -INF, -1, 2}));
    EXPECT_EQ(vec(P.rhs, 8), (std::vector<double>{4, 3, 10, INF, -3, 5, INF, 4}));

    EXPECT_EQ(svec(P.blockNames, 2), (std::vector<std::string>{"B1", "B2"}));
    EXPECT_EQ(svec(P.varNames, 8),
              (std::vector<std::string>{"x1", "x2", "y1", "y2", "y3", "s1", "s2", "s3"}));
    EXPECT_EQ(svec(P.consNames, 8), (std::vector<std::string>{"r1", "r2", "r1", "free", "r3",
                                                               "link1", "link2", "link3"}));
}

// mps_standard_no_slacks.mps: ROWS names blk2 before blk1, so blk2 is block
// 0 although COLUMNS starts with blk1; blk2:z names row a twice (both
// entries stay); no slack columns; every row E and no lower bound.
//
//          y  z | x            rhs
//   blk2:a -1 3+1 |            2
//   blk2:b  5  0 |             0 (no RHS entry)
//   blk1:a       | 1           1
//   lnk     0  4 | 1  + slack  3
TEST(MpsRead, StandardFileNumbersBlocksByRowsAndAddsDefaultSlacks) {
    Quorvex P;
    P.read_mps(data_path("mps_standard_no_slacks.mps").c_str());

    EXPECT_EQ(P.numBlocks, 2);
    EXPECT_EQ(P.numVars, 4);
    EXPECT_EQ(P.numCons, 4);
    EXPECT_EQ(P.numLinkCons, 1);
    EXPECT_EQ(ivec(P.varOffset, 3), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(ivec(P.consOffset, 3), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(P.instdForm);
    EXPECT_EQ(P.typeobj, Quorvex::LINEAR);
    EXPECT_EQ(P.constantFObj, 0.0);

    expect_block(P.N[0], 2, 2, Dense{{-1, 4}, {5, 0}});
    EXPECT_EQ(P.N[0].nz, 4);  // the repeated coefficient is kept twice
    expect_block(P.N[1], 1, 1, Dense{{1}});
    expect_block(P.L[0], 1, 2, Dense{{0, 4}});
    expect_block(P.L[1], 1, 1, Dense{{1}});

    EXPECT_EQ(vec(P.c, 4), (std::vector<double>{0, 1, 2, 0}));
    EXPECT_EQ(vec(P.q, 4), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(vec(P.l, 4), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(vec(P.u, 4), (std::vector<double>{0, INF, 4, INF}));
    EXPECT_EQ(vec(P.lhs, 4), (std::vector<double>{2, 0, 1, 3}));
    EXPECT_EQ(vec(P.rhs, 4), (std::vector<double>{2, 0, 1, 3}));

    EXPECT_EQ(svec(P.blockNames, 2), (std::vector<std::string>{"blk2", "blk1"}));
    EXPECT_EQ(svec(P.varNames, 4), (std::vector<std::string>{"y", "z", "x", "Slack0"}));
    EXPECT_EQ(svec(P.consNames, 4), (std::vector<std::string>{"a", "b", "a", "lnk"}));
}

// mps_no_linking_rows.mps (no newline after ENDATA): one block, rows r1 G 1
// and r2 L 6, columns x = (1, 2), y = (0, 1); no linking rows.
TEST(MpsRead, FileWithoutLinkingRowsGivesEmptyLinkingMatrices) {
    Quorvex P;
    P.read_mps(data_path("mps_no_linking_rows.mps").c_str());

    EXPECT_EQ(P.numBlocks, 1);
    EXPECT_EQ(P.numLinkCons, 0);
    EXPECT_EQ(P.numVars, 2);
    EXPECT_EQ(P.numCons, 2);
    expect_block(P.N[0], 2, 2, Dense{{1, 0}, {2, 1}});
    ASSERT_NE(P.L, nullptr);
    expect_block(P.L[0], 0, 2, Dense{});
    EXPECT_EQ(vec(P.c, 2), (std::vector<double>{1, 0}));
    EXPECT_EQ(vec(P.lhs, 2), (std::vector<double>{1, -INF}));
    EXPECT_EQ(vec(P.rhs, 2), (std::vector<double>{INF, 6}));
    EXPECT_FALSE(P.instdForm);
    EXPECT_EQ(svec(P.varNames, 2), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(svec(P.consNames, 2), (std::vector<std::string>{"r1", "r2"}));
}

// ---------------------------------------------------------------------
// Malformed files: code and exact message (file and line)
// ---------------------------------------------------------------------

struct BadFile {
    const char* file;
    TYPE_ERROR code;
    int line;  // -1: no line in the message
    const char* text;
};

const char* const FORMAT = "The format of the MPS file is not correct.";

const BadFile BAD_FILES[] = {
    // format errors
    {"mps_empty_line.mps", ERR_MPS_FORMAT, 8, FORMAT},
    {"mps_blank_line.mps", ERR_MPS_FORMAT, 4, FORMAT},
    {"mps_missing_endata.mps", ERR_MPS_FORMAT, 12, FORMAT},  // one past the last line
    {"mps_no_name_line.mps", ERR_MPS_FORMAT, 1, FORMAT},
    {"mps_rows_header_extra_token.mps", ERR_MPS_FORMAT, 2, FORMAT},
    {"mps_rows_line_without_name.mps", ERR_MPS_FORMAT, 4, FORMAT},
    {"mps_rows_line_extra_token.mps", ERR_MPS_FORMAT, 4, FORMAT},
    {"mps_columns_header_missing.mps", ERR_MPS_FORMAT, 6, FORMAT},
    {"mps_columns_three_pairs.mps", ERR_MPS_FORMAT, 7, FORMAT},
    {"mps_columns_bad_value.mps", ERR_MPS_FORMAT, 8, FORMAT},
    {"mps_missing_rhs.mps", ERR_MPS_FORMAT, 10, FORMAT},  // "ENDATA" read as a slack column
    {"mps_rhs_header_extra_token.mps", ERR_MPS_FORMAT, 10, FORMAT},
    {"mps_ranges_other_set.mps", ERR_MPS_FORMAT, 13, FORMAT},
    {"mps_bound_without_value.mps", ERR_MPS_FORMAT, 13, FORMAT},
    {"mps_bound_value_after_free.mps", ERR_MPS_FORMAT, 13, FORMAT},
    {"mps_bound_other_set.mps", ERR_MPS_FORMAT, 14, FORMAT},
    {"mps_section_out_of_order.mps", ERR_MPS_FORMAT, 14, FORMAT},
    {"mps_quadobj_missing_value.mps", ERR_MPS_FORMAT, 13, FORMAT},
    // the objective constant
    {"mps_constant_twice.mps", ERR_CONSTANT_DEFINED, 11, "Constant already defined."},
    {"mps_constant_in_linking_row.mps", ERR_CONSTANT_IN_CONSTRAINT, 10,
     "Constant only can affect objective function, no constraints."},
    {"mps_constant_extra_token.mps", ERR_CONSTANT_IN_CONSTRAINT, 10,
     "Constant only can affect objective function, no constraints."},
    {"mps_constant_bound_up.mps", ERR_CONSTANT_BOUND, 13,
     "Constant must have a FX bound and the value of the bound must be 1."},
    // names
    {"mps_slack_without_linking_rows.mps", ERR_SLACK_NOT_LINKING, 7,
     "Cannot be a slack variable if it is not related to a linking constraint."},
    // a block first named in COLUMNS, in a row of another block
    {"mps_column_unknown_block.mps", ERR_VARIABLE_OTHER_BLOCK, 9,
     "A variable is in a constraint of another block (it can only be in constraints of its "
     "own block and linking constraints)."},
    {"mps_bound_unknown_block.mps", ERR_NO_SUCH_BLOCK, 13, "There is no block with that name."},
    {"mps_plain_row_without_linking_rows.mps", ERR_NO_SUCH_CONSTRAINT, 6,
     "There is no constraint with that name."},
    {"mps_column_unknown_row.mps", ERR_NO_SUCH_CONSTRAINT, 8,
     "There is no constraint with that name."},
    {"mps_rhs_objective_row.mps", ERR_NO_SUCH_CONSTRAINT, 11,
     "There is no constraint with that name."},
    {"mps_bound_unknown_column.mps", ERR_NO_SUCH_VARIABLE, 13,
     "There is no variable with that name."},
    {"mps_column_split.mps", ERR_VARIABLE_DEFINED, 9, "This variable is already defined."},
    {"mps_two_objective_entries.mps", ERR_OBJ_COEF_DEFINED, 7,
     "The coefficient of a variable in the linear objective is already defined."},
    {"mps_column_other_block.mps", ERR_VARIABLE_OTHER_BLOCK, 8,
     "A variable is in a constraint of another block (it can only be in constraints of its "
     "own block and linking constraints)."},
    {"mps_slack_in_block_row.mps", ERR_VARIABLE_OTHER_BLOCK, 9,
     "A variable is in a constraint of another block (it can only be in constraints of its "
     "own block and linking constraints)."},
    // slacks, checked at the line of "RHS"
    {"mps_slack_missing.mps", ERR_LINKING_WITHOUT_SLACK, 11,
     "Each linking constraint must be related to one slack if some slack is defined."},
    {"mps_two_slacks_one_row.mps", ERR_LINKING_WITHOUT_SLACK, 12,
     "Each linking constraint must be related to one slack if some slack is defined."},
    {"mps_slack_two_coefficients.mps", ERR_SLACK_SEVERAL_LINKING, 12,
     "Slacks must be related to only one linking constraint."},
    {"mps_slack_without_coefficient.mps", ERR_SLACK_SEVERAL_LINKING, 10,
     "Slacks must be related to only one linking constraint."},
    {"mps_slack_coefficient_two.mps", ERR_SLACK_COEF, 10, "Wrong slack coefficient, it must be 1."},
    // sides and bounds
    {"mps_rhs_free_row.mps", ERR_FREE_CONSTRAINT_BOUNDS, 12,
     "A free constraint cannot have bounds defined."},
    {"mps_range_free_row.mps", ERR_FREE_CONSTRAINT_BOUNDS, 14,
     "A free constraint cannot have bounds defined."},
    {"mps_range_infinite_rhs.mps", ERR_NO_RHS, 13, "Constraint without rhs defined."},
    {"mps_range_twice.mps", ERR_RANGE_DEFINED, 14, "Constraint with range already defined."},
    {"mps_bound_twice.mps", ERR_BOUND_DEFINED, 14, "Variable with bound already defined."},
    // QUADOBJ errors carry no line
    {"mps_quadobj_offdiagonal.mps", ERR_QUADOBJ_NOT_DIAGONAL, -1,
     "In QUADOBJ only diagonal quadratic costs are allowed (no x_i*x_j terms allowed)."},
    {"mps_quadobj_twice.mps", ERR_QUAD_COEF_DEFINED, -1,
     "Quadratic cost coefficient already defined for some variable."},
};

std::string expected_message(const char* text, const std::string& file, int line) {
    std::string msg = std::string(text) + " At " + file;
    if (line != -1) msg += ":" + std::to_string(line);
    return msg;
}

TEST(MpsRead, MalformedFilesRaiseTheirCodeWithFileAndLine) {
    for (const BadFile& bad : BAD_FILES) {
        SCOPED_TRACE(bad.file);
        const std::string path = data_path(bad.file);
        Quorvex P;
        try {
            P.read_mps(path.c_str());
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, bad.code);
            EXPECT_EQ(e.file, path);
            EXPECT_EQ(e.line, bad.line);
            EXPECT_EQ(std::string(e.what()), expected_message(bad.text, path, bad.line));
        }
        // the object keeps what was filled so far, owned and releasable
        EXPECT_TRUE(P.initialized);
        EXPECT_TRUE(P.ownsBlocks);
        P.free_memory();
        EXPECT_EQ(P.N, nullptr);
        EXPECT_EQ(P.c, nullptr);
    }
}

TEST(MpsRead, MissingFileRaisesCode24WithoutLine) {
    const std::string path = data_path("mps_no_such_file.mps");
    Quorvex P;
    P.maxiter = 7;
    try {
        P.read_mps(path.c_str());
        FAIL() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_CANNOT_OPEN_FILE);
        EXPECT_EQ(e.line, -1);
        EXPECT_EQ(std::string(e.what()), "The file cannot be opened. At " + path);
    }
    // the object was reset before the open
    EXPECT_EQ(P.maxiter, 200);
    EXPECT_EQ(P.numBlocks, 0);
    EXPECT_EQ(P.N, nullptr);
}

// Expects the read of path to raise the given code at the given line.
void expect_read_error(Quorvex& P, const char* path, int code, int line) {
    try {
        P.read_mps(path);
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.line, line);
    }
}

// Every truncation of a valid file before its "ENDATA" ends the read at
// the missing line, whatever section it falls in.
TEST(MpsRead, TruncatedFileFailsOnePastItsLastLine) {
    std::ifstream in(data_path("mps_general_two_blocks.mps"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.back(), "ENDATA");
    for (size_t keep = 0; keep + 1 < lines.size(); ++keep) {
        SCOPED_TRACE("lines kept: " + std::to_string(keep));
        std::string text;
        for (size_t i = 0; i < keep; ++i) text += lines[i] + "\n";
        TempMps file(text);
        Quorvex P;
        expect_read_error(P, file.path(), ERR_MPS_FORMAT, static_cast<int>(keep) + 1);
    }
}

// ---------------------------------------------------------------------
// The object around a read
// ---------------------------------------------------------------------

TEST(MpsRead, ReadReplacesACreatedProblemAndResetsOptions) {
    // a problem on the caller's matrices: the read must not free them
    MatrixQuorvex N[1];
    int *irowa = nullptr, *icola = nullptr;
    double* a = nullptr;
    N[0].create_general_matrix_format_ija(1, 1, 1, irowa, icola, a);
    irowa[0] = 0;
    icola[0] = 0;
    a[0] = 1;
    Quorvex P;
    double *c = nullptr, *q = nullptr, *u = nullptr, *rhs = nullptr;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 1, false, N, false,
                     nullptr);
    P.inf = 1e30;
    P.maxiter = 3;

    P.read_mps(data_path("mps_general_two_blocks.mps").c_str());
    EXPECT_EQ(P.maxiter, 200);
    EXPECT_EQ(P.inf, INF);
    EXPECT_EQ(P.numVars, 8);
    EXPECT_EQ(N[0].nz, 1);  // the caller's block is untouched
    EXPECT_EQ(N[0].a[0], 1.0);

    // a second read releases the first one's blocks (checked by the leak
    // checker) and gives the second problem
    P.read_mps(data_path("mps_standard_no_slacks.mps").c_str());
    EXPECT_EQ(P.numVars, 4);
    EXPECT_TRUE(P.instdForm);
}

TEST(MpsRead, FailedReadLeavesObjectReadyForTheNextRead) {
    Quorvex P;
    EXPECT_THROW(P.read_mps(data_path("mps_quadobj_twice.mps").c_str()), ExceptionQuorvex);
    P.read_mps(data_path("mps_no_linking_rows.mps").c_str());
    EXPECT_EQ(P.numVars, 2);
    EXPECT_EQ(P.typeobj, Quorvex::LINEAR);
}

// ---------------------------------------------------------------------
// Sides: RHS and RANGES by row type
// ---------------------------------------------------------------------

// One block with the row B:r of the given type and an E row B:e = 7; the
// case gives r's RHS and RANGES lines.
std::string sides_file(char type, const std::string& rhs, const std::string& ranges) {
    std::string s = "NAME sides\nROWS\n N obj\n ";
    s += type;
    s += " B:r\n E B:e\nCOLUMNS\n B:x obj 1 B:r 1\n B:x B:e 1\nRHS\n rhs B:e 7\n";
    s += rhs;
    if (!ranges.empty()) s += "RANGES\n" + ranges;
    return s + "ENDATA\n";
}

struct SidesCase {
    const char* name;
    char type;
    const char* rhs;
    const char* ranges;
    double lhs, rhsv;   // expected sides of B:r when code is -1
    int code, line;     // expected error
};

TEST(MpsRead, SidesFollowRowTypeRhsAndRange) {
    const SidesCase cases[] = {
        {"G with range -2", 'G', " rhs B:r 3\n", " rhs B:r -2\n", 3, 5, -1, 0},
        {"G with range 2", 'G', " rhs B:r 3\n", " rhs B:r 2\n", 3, 5, -1, 0},
        {"L with range 2", 'L', " rhs B:r 3\n", " rhs B:r 2\n", 1, 3, -1, 0},
        {"L with range -2", 'L', " rhs B:r 3\n", " rhs B:r -2\n", 1, 3, -1, 0},
        {"E with range -2", 'E', " rhs B:r 3\n", " rhs B:r -2\n", 1, 3, -1, 0},
        {"E with range 2", 'E', " rhs B:r 3\n", " rhs B:r 2\n", 3, 5, -1, 0},
        {"later RHS entry overwrites", 'L', " rhs B:r 3\n rhs B:r 9\n", "", -INF, 9, -1, 0},
        {"two entries on one line", 'G', " rhs B:r 1 B:r 4\n", "", 4, INF, -1, 0},
        // a row without RHS entry keeps its own sense with a zero side
        {"E without RHS", 'E', "", "", 0, 0, -1, 0},
        {"L without RHS", 'L', "", "", -INF, 0, -1, 0},
        {"G without RHS", 'G', "", "", 0, INF, -1, 0},
        {"N without RHS is free", 'N', "", "", -INF, INF, -1, 0},
        {"G without RHS, range 2", 'G', "", " rhs B:r 2\n", 0, 2, -1, 0},
        // errors (line 10 is the RHS entry of B:e; the lines of the case follow it)
        {"second range on E", 'E', " rhs B:r 3\n", " rhs B:r 1\n rhs B:r 1\n", 0, 0, 43, 14},
        {"second range on L", 'L', " rhs B:r 3\n", " rhs B:r 1\n rhs B:r 1\n", 0, 0, 43, 14},
        {"second range on G", 'G', " rhs B:r 3\n", " rhs B:r 1\n rhs B:r 1\n", 0, 0, 43, 14},
        {"range on G at -inf", 'G', " rhs B:r -1e+128\n", " rhs B:r 1\n", 0, 0, 42, 13},
        {"range on L at +inf", 'L', " rhs B:r 1e+128\n", " rhs B:r 1\n", 0, 0, 42, 13},
        {"RHS on N", 'N', " rhs B:r 3\n", "", 0, 0, 40, 11},
        {"range on N", 'N', "", " rhs B:r 3\n", 0, 0, 40, 12},
    };
    for (const SidesCase& k : cases) {
        SCOPED_TRACE(k.name);
        TempMps file(sides_file(k.type, k.rhs, k.ranges));
        Quorvex P;
        if (k.code >= 0) {
            expect_read_error(P, file.path(), k.code, k.line);
            continue;
        }
        P.read_mps(file.path());
        EXPECT_EQ(P.lhs[0], k.lhs);
        EXPECT_EQ(P.rhs[0], k.rhsv);
        EXPECT_EQ(P.lhs[1], 7.0);
        EXPECT_EQ(P.rhs[1], 7.0);
    }
}

// ---------------------------------------------------------------------
// Bounds
// ---------------------------------------------------------------------

// Only E rows; the case gives the BOUNDS lines (from line 12 on) for B:x.
std::string bounds_file(const std::string& bounds) {
    return "NAME bounds\nROWS\n N obj\n E B:r\n E link\nCOLUMNS\n B:x obj 1 B:r 1\n"
           " B:x link 1\nRHS\n rhs B:r 1 link 2\nBOUNDS\n" +
           bounds + "ENDATA\n";
}

struct BoundsCase {
    const char* bounds;
    double l, u;       // expected bounds of B:x when code is -1
    bool standard;     // expected instdForm
    int code, line;    // expected error
};

TEST(MpsRead, BoundKindsAndTheirRepeats) {
    const BoundsCase cases[] = {
        {" UP BND B:x 10\n LO BND B:x 5\n", 5, 10, false, -1, 0},
        {" MI BND B:x\n UP BND B:x 3\n", -INF, 3, false, -1, 0},
        {" LO BND B:x 0\n LO BND B:x 2\n", 2, INF, false, -1, 0},  // 0 counts as not set
        {" PL BND B:x\n PL BND B:x\n", 0, INF, true, -1, 0},
        {" UP BND B:x -1\n", 0, -1, true, -1, 0},  // the lower bound stays 0
        {" FX BND B:x 0\n", 0, 0, true, -1, 0},
        {" FX BND B:x 3\n", 3, 3, false, -1, 0},
        {" FR BND B:x\n", -INF, INF, false, -1, 0},
        {" FX BND Constant 1\n", 0, INF, true, -1, 0},  // changes nothing
        {" UP BND B:x 10\n UP BND B:x 12\n", 0, 0, false, 44, 13},
        {" FX BND B:x 3\n UP BND B:x 4\n", 0, 0, false, 44, 13},
        {" LO BND B:x 1\n FR BND B:x\n", 0, 0, false, 44, 13},
        {" UP BND B:x 1\n FR BND B:x\n", 0, 0, false, 44, 13},
        {" LO BND B:x 1\n MI BND B:x\n", 0, 0, false, 44, 13},
        {" MI BND B:x\n LO BND B:x 1\n", 0, 0, false, 44, 13},
        {" UP BND B:x 1\n FX BND B:x 1\n", 0, 0, false, 44, 13},
        {" UP BND B:x 1\n PL BND B:x\n", 0, 0, false, 44, 13},
        {" FX BND Constant 2\n", 0, 0, false, 45, 12},
        {" FX BND Constant\n", 0, 0, false, 45, 12},
        {" FX BND Constant 1 2\n", 0, 0, false, 26, 12},
        {" LO BND B:x abc\n", 0, 0, false, 26, 12},
        {" MI BND B:x 3\n", 0, 0, false, 26, 12},
        {" PL BND B:x 3\n", 0, 0, false, 26, 12},
        {" UP BND B:x 3 4\n", 0, 0, false, 26, 12},
        {" UP BND\n", 0, 0, false, 26, 12},
        {" UP\n", 0, 0, false, 26, 12},
        {" UP BND link 3\n", 0, 0, false, 32, 12},  // a row, not a column
        {" XX BND B:x 3\n", 0, 0, false, 26, 12},   // not a bound kind: ENDATA due
    };
    for (const BoundsCase& k : cases) {
        SCOPED_TRACE(k.bounds);
        TempMps file(bounds_file(k.bounds));
        Quorvex P;
        if (k.code >= 0) {
            expect_read_error(P, file.path(), k.code, k.line);
            continue;
        }
        P.read_mps(file.path());
        EXPECT_EQ(P.l[0], k.l);
        EXPECT_EQ(P.u[0], k.u);
        EXPECT_EQ(P.instdForm, k.standard);
        EXPECT_EQ(P.l[1], 0.0);  // the default slack of the linking row
        EXPECT_EQ(P.u[1], INF);
    }
}

// ---------------------------------------------------------------------
// COLUMNS corner cases
// ---------------------------------------------------------------------

TEST(MpsRead, ConstantLineKeepsTheCostsAroundIt) {
    // Constant between two columns, then a zero Constant and a real one:
    // a Constant line of value 0 leaves room for another.
    TempMps file(
        "NAME c\nROWS\n N obj\n E B:r\nCOLUMNS\n B:x obj 2 B:r 1\n Constant obj 0\n"
        " Constant obj 5\n B:y B:r 1\n B:z obj 3 B:r 1\nRHS\n rhs B:r 1\nENDATA\n");
    Quorvex P;
    P.read_mps(file.path());
    EXPECT_EQ(P.constantFObj, 5.0);
    EXPECT_EQ(vec(P.c, 3), (std::vector<double>{2, 0, 3}));
    expect_block(P.N[0], 1, 3, Dense{{1, 1, 1}});
    EXPECT_EQ(P.numLinkCons, 0);
}

TEST(MpsRead, ObjectiveIsTheFirstPlainNRowLaterOnesAreFreeLinkingRows) {
    // "other" is a second N row without a colon: a free linking row; a
    // block N row is a free block row. Neither can take an RHS entry.
    TempMps file(
        "NAME n\nROWS\n N B:f\n N cost\n N other\n E B:r\nCOLUMNS\n B:x cost 4 other 2\n"
        " B:x B:f 1 B:r 1\n s other 1\nRHS\n rhs B:r 1\nENDATA\n");
    Quorvex P;
    P.read_mps(file.path());
    EXPECT_EQ(P.numLinkCons, 1);
    EXPECT_EQ(vec(P.c, 2), (std::vector<double>{4, 0}));
    expect_block(P.N[0], 2, 1, Dense{{1}, {1}});
    expect_block(P.L[0], 1, 1, Dense{{2}});
    EXPECT_EQ(vec(P.lhs, 3), (std::vector<double>{-INF, 1, -INF}));
    EXPECT_EQ(vec(P.rhs, 3), (std::vector<double>{INF, 1, INF}));
    EXPECT_EQ(svec(P.consNames, 3), (std::vector<std::string>{"f", "r", "other"}));
    EXPECT_EQ(svec(P.varNames, 2), (std::vector<std::string>{"x", "s"}));
}

// A block may have columns and no rows: it is numbered after the blocks
// of ROWS, in the order COLUMNS names it, with an N_b of no rows.
TEST(MpsRead, BlockNamedFirstInColumns) {
    TempMps file(
        "NAME d\nROWS\n N obj\n E B1:r\n L link\nCOLUMNS\n B1:x obj 1 B1:r 1\n"
        " B0:y obj 2 link 3\n B0:z link -1\n B2:w link 1\n link_s link 1\nRHS\n"
        " rhs B1:r 1 link 2\nBOUNDS\n UP BND B0:z 5\nENDATA\n");
    Quorvex P;
    P.read_mps(file.path());
    ASSERT_EQ(P.numBlocks, 3);
    EXPECT_EQ(svec(P.blockNames, 3), (std::vector<std::string>{"B1", "B0", "B2"}));
    EXPECT_EQ(ivec(P.varOffset, 4), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(ivec(P.consOffset, 4), (std::vector<int>{0, 1, 1, 1}));
    expect_block(P.N[0], 1, 1, Dense{{1}});
    expect_block(P.N[1], 0, 2, Dense{});
    expect_block(P.N[2], 0, 1, Dense{});
    expect_block(P.L[1], 1, 2, Dense{{3, -1}});
    expect_block(P.L[2], 1, 1, Dense{{1}});
    EXPECT_EQ(vec(P.c, 5), (std::vector<double>{1, 2, 0, 0, 0}));
    EXPECT_EQ(vec(P.u, 5), (std::vector<double>{INF, INF, 5, INF, INF}));
    EXPECT_EQ(svec(P.varNames, 5), (std::vector<std::string>{"x", "y", "z", "w", "link_s"}));
}

// An RHS section without entries leaves every side of its row type at 0
// (free rows stay free); a RANGES section may follow with its own set name.
TEST(MpsRead, EmptyRhsSection) {
    Quorvex P;
    {
        TempMps free_rows(
            "NAME f\nROWS\n N obj\n N B:a\n N link\nCOLUMNS\n B:x obj 1 B:a 1\n B:x link 1\n"
            " s link 1\nRHS\nBOUNDS\n UP BND B:x 2\nENDATA\n");
        P.read_mps(free_rows.path());
        EXPECT_EQ(vec(P.lhs, 2), (std::vector<double>{-INF, -INF}));
        EXPECT_EQ(vec(P.rhs, 2), (std::vector<double>{INF, INF}));
        EXPECT_EQ(P.u[0], 2.0);
    }
    TempMps ranged(
        "NAME g\nROWS\n N obj\n G B:a\n E B:b\nCOLUMNS\n B:x obj 1 B:a 1\n B:x B:b 1\n"
        "RHS\nRANGES\n rng B:a 4 B:b -1\nENDATA");
    P.read_mps(ranged.path());
    EXPECT_EQ(vec(P.lhs, 2), (std::vector<double>{0, -1}));
    EXPECT_EQ(vec(P.rhs, 2), (std::vector<double>{4, 0}));
}

// A row name given twice in a group (or the objective's name again) is
// refused at its second line rather than merged into the first row.
TEST(MpsRead, RepeatedRowNameRefusedAtItsLine) {
    const char* const heads[] = {
        "NAME r\nROWS\n N obj\n E B:a\n L B:b\n G B:a\n",     // block row
        "NAME r\nROWS\n N obj\n E B:a\n L link\n G link\n",   // linking row
        "NAME r\nROWS\n N obj\n E B:a\n L obj\n E B:c\n",     // the objective's name
    };
    const int lines[] = {6, 6, 5};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        TempMps file(std::string(heads[c]) +
                     "COLUMNS\n B:x obj 1 B:a 1\nRHS\n rhs B:a 1\nENDATA\n");
        Quorvex P;
        expect_read_error(P, file.path(), ERR_MPS_FORMAT, lines[c]);
    }
    // The same item name in two blocks names two rows.
    TempMps two("NAME r\nROWS\n N obj\n E B:a\n E C:a\nCOLUMNS\n B:x obj 1 B:a 1\n"
                " C:y C:a 1\nRHS\n rhs B:a 1 C:a 2\nENDATA\n");
    Quorvex P;
    P.read_mps(two.path());
    EXPECT_EQ(P.numCons, 2);
}

// A plain MPS file (names without block prefixes) is a format error that
// says what the reader expected, at the first column without a colon.
TEST(MpsRead, PlainMpsFileRefusedWithWhatWasExpected) {
    const std::string plain_with_rows =
        "NAME plain\nROWS\n N COST\n L LIM1\n G LIM2\nCOLUMNS\n X1 COST 1 LIM1 1\n"
        " X1 LIM2 1\n X2 COST 2 LIM1 1\nRHS\n RHS LIM1 4 LIM2 1\nENDATA\n";
    const std::string plain_objective_only =
        "NAME plain\nROWS\n N COST\nCOLUMNS\n X1 COST 1\nRHS\nENDATA\n";
    const std::pair<std::string, int> files[] = {{plain_with_rows, 7}, {plain_objective_only, 5}};
    for (const auto& f : files) {
        TempMps file(f.first);
        Quorvex P;
        try {
            P.read_mps(file.path());
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_MPS_FORMAT);
            EXPECT_EQ(e.line, f.second);
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(expected_message(FORMAT, file.path(), f.second) +
                                     " Expected names of the form block:item",
                                 0),
                      0u)
                << what;
        }
    }
}

TEST(MpsRead, ItemNamesKeepFurtherColons) {
    // the block name ends at the first colon; the item keeps the rest
    TempMps file(
        "NAME k\nROWS\n N obj\n E B:r:1\nCOLUMNS\n B:x:y obj 1 B:r:1 2\nRHS\n rhs B:r:1 3\n"
        "BOUNDS\n UP BND B:x:y 4\nQUADOBJ\n B:x:y B:x:y 6\nENDATA\n");
    Quorvex P;
    P.read_mps(file.path());
    EXPECT_EQ(svec(P.blockNames, 1), (std::vector<std::string>{"B"}));
    EXPECT_EQ(svec(P.varNames, 1), (std::vector<std::string>{"x:y"}));
    EXPECT_EQ(svec(P.consNames, 1), (std::vector<std::string>{"r:1"}));
    EXPECT_EQ(P.u[0], 4.0);
    EXPECT_EQ(P.q[0], 6.0);
    expect_block(P.N[0], 1, 1, Dense{{2}});
}

// ---------------------------------------------------------------------
// Round trips: write, then read back the same problem
// ---------------------------------------------------------------------

// Column j of block b of M as a dense vector of m entries, through the
// product M e_j (every storage type, a SPLITTING link included).
Dense product_dense(MatrixQuorvex& M, int m, int n, int block) {
    Dense D(m, std::vector<double>(n, 0.0));
    std::vector<double> e(n, 0.0), y(m, 0.0);
    for (int j = 0; j < n; ++j) {
        e[j] = 1.0;
        M.mul_Mv(y.data(), e.data(), block);
        e[j] = 0.0;
        for (int i = 0; i < m; ++i) D[i][j] = y[i];
    }
    return D;
}

// Values agree to the 14 significant digits the writer keeps.
void expect_close(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-13 * std::max(1.0, std::abs(want[i]))) << "entry " << i;
}

// The problem read back (R) equals the one written (W): dimensions,
// matrices, vectors and names; R has its own unshared GENERAL blocks.
void expect_same_problem(Quorvex& W, Quorvex& R) {
    ASSERT_EQ(R.numBlocks, W.numBlocks);
    ASSERT_EQ(R.numVars, W.numVars);
    ASSERT_EQ(R.numCons, W.numCons);
    ASSERT_EQ(R.numLinkCons, W.numLinkCons);
    const int k = W.numBlocks, n = W.numVars, m = W.numCons, p = W.numLinkCons;
    EXPECT_EQ(ivec(R.varOffset, k + 1), ivec(W.varOffset, k + 1));
    EXPECT_EQ(ivec(R.consOffset, k + 1), ivec(W.consOffset, k + 1));
    EXPECT_FALSE(R.sameN);
    EXPECT_FALSE(R.sameL);
    for (int b = 0; b < k; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const int mb = W.consOffset[b + 1] - W.consOffset[b];
        const int nb = W.varOffset[b + 1] - W.varOffset[b];
        MatrixQuorvex& Nb = W.N[W.sameN ? 0 : b];
        MatrixQuorvex& Lb = W.L[W.sameL ? 0 : b];
        expect_block(R.N[b], mb, nb, product_dense(Nb, mb, nb, b), 1e-13);
        expect_block(R.L[b], p, nb, product_dense(Lb, p, nb, b), 1e-13);
    }
    EXPECT_EQ(R.typeobj, W.typeobj);
    EXPECT_EQ(R.instdForm, W.instdForm);
    EXPECT_EQ(R.constantFObj, W.constantFObj);
    expect_close(vec(R.c, n), vec(W.c, n));
    expect_close(vec(R.u, n), vec(W.u, n));
    expect_close(vec(R.rhs, m), vec(W.rhs, m));
    if (W.l != nullptr) expect_close(vec(R.l, n), vec(W.l, n));
    if (W.lhs != nullptr) expect_close(vec(R.lhs, m), vec(W.lhs, m));
    if (W.q != nullptr) expect_close(vec(R.q, n), vec(W.q, n));
    EXPECT_EQ(svec(R.blockNames, k), svec(W.blockNames, k));
    EXPECT_EQ(svec(R.varNames, n), svec(W.varNames, n));
    EXPECT_EQ(svec(R.consNames, m), svec(W.consNames, m));
}

// A file name of its own in the working directory, without the suffix
// that the writers add; the written file is removed at the end.
class TempBase {
public:
    TempBase() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base_ = std::string("mps_roundtrip_") + info->name() + "_" + std::to_string(getpid());
    }
    ~TempBase() { std::remove(file().c_str()); }
    const char* base() const { return base_.c_str(); }
    std::string file() const { return base_ + ".mps"; }

private:
    std::string base_;
};

std::string* names(std::initializer_list<const char*> list) {
    std::string* a = new std::string[list.size()];
    std::copy(list.begin(), list.end(), a);
    return a;
}

// A general QUADRATIC problem with two blocks and two linking rows: every
// row type (E, L, G, range, a free block row and a free linking row) and
// every bound kind, values that need all 14 digits, a constant and names.
//
//   N_0 (3 x 3)      N_1 (1 x 2)      L_0 (2 x 3)      L_1 (2 x 2)
//   [ 1  0  2 ]      [ 4  1/3 ]       [ 1  0  0 ]      [ 0   -1 ]
//   [ 0  3  0 ]                       [ 0  0  5 ]      [ 2.5  0 ]
//   [ 1  1  0 ]
TEST(MpsReadRoundTrip, GeneralProblemComesBackFromTheGeneralWriter) {
    MatrixQuorvex N[2], L[2];
    int *ir = nullptr, *jc = nullptr;
    double* a = nullptr;
    N[0].create_general_matrix_format_ija(3, 3, 5, ir, jc, a);
    const int n0r[] = {0, 0, 1, 2, 2}, n0c[] = {0, 2, 1, 0, 1};
    const double n0v[] = {1, 2, 3, 1, 1};
    for (int e = 0; e < 5; ++e) ir[e] = n0r[e], jc[e] = n0c[e], a[e] = n0v[e];
    N[1].create_general_matrix_format_ija(1, 2, 2, ir, jc, a);
    ir[0] = 0, jc[0] = 0, a[0] = 4;
    ir[1] = 0, jc[1] = 1, a[1] = 1.0 / 3.0;
    L[0].create_general_matrix_format_ija(2, 3, 2, ir, jc, a);
    ir[0] = 0, jc[0] = 0, a[0] = 1;
    ir[1] = 1, jc[1] = 2, a[1] = 5;
    L[1].create_general_matrix_format_ija(2, 2, 2, ir, jc, a);
    ir[0] = 0, jc[0] = 1, a[0] = -1;
    ir[1] = 1, jc[1] = 0, a[1] = 2.5;

    Quorvex W;
    double *c, *q, *l, *u, *lhs, *rhs;
    W.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N,
                     false, L);
    ASSERT_EQ(W.numVars, 7);
    ASSERT_EQ(W.numCons, 6);
    const double cv[] = {1, 0, -2, 0.1, 0, 3, 0};
    const double qv[] = {2, 0, 0, 0.5, 0, 0, 1};
    const double lv[] = {0, -INF, 2, 5, 4, 0, -1};
    const double uv[] = {10, INF, 2, 12, INF, INF, 1.0 / 7.0};
    // rows: E, range [2, 5], free, G, L (linking), free (linking)
    const double lhsv[] = {4, 2, -INF, 1, -INF, -INF};
    const double rhsv[] = {4, 5, INF, INF, 6, INF};
    std::copy(cv, cv + 7, c);
    std::copy(qv, qv + 7, q);
    std::copy(lv, lv + 7, l);
    std::copy(uv, uv + 7, u);
    std::copy(lhsv, lhsv + 6, lhs);
    std::copy(rhsv, rhsv + 6, rhs);
    W.constantFObj = 7;
    W.blockNames = names({"north", "south"});
    W.varNames = names({"a", "b", "c", "a", "d", "s1", "s2"});
    W.consNames = names({"r1", "r2", "free", "r1", "cap", "spare"});

    TempBase out;
    W.write_mps(out.base());
    Quorvex R;
    R.read_mps(out.file().c_str());
    expect_same_problem(W, R);
    EXPECT_FALSE(R.instdForm);
}

// A standard-form problem whose blocks share one matrix and one SPLITTING
// link: the standard-form writer writes every block in full, and the reader
// gives each block its own GENERAL copies; default names come back as
// written.
//
//   N (2 x 3) = [ 1 2 0 ]    link: x_0 of block b minus x_0 of block b+1
//               [ 0 1 1 ]
TEST(MpsReadRoundTrip, SharedBlocksAndSplittingLinkComeBackAsGeneralBlocks) {
    MatrixQuorvex N[1], L[1];
    int *ir = nullptr, *jc = nullptr;
    double* a = nullptr;
    N[0].create_general_matrix_format_ija(2, 3, 4, ir, jc, a);
    const int nr[] = {0, 0, 1, 1}, nc[] = {0, 1, 1, 2};
    const double nv[] = {1, 2, 1, 1};
    for (int e = 0; e < 4; ++e) ir[e] = nr[e], jc[e] = nc[e], a[e] = nv[e];
    L[0].create_splitting_matrix(3, 0, 0);

    Quorvex W;
    double *c, *q, *u, *rhs;
    W.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 3, true, N, true, L);
    ASSERT_EQ(W.numVars, 11);  // 3 blocks of 3 columns, 2 linking slacks
    ASSERT_EQ(W.numCons, 8);
    for (int j = 0; j < 9; ++j) {
        c[j] = j % 3 == 0 ? 1.5 : -0.25 * j;
        u[j] = j % 3 == 1 ? INF : (j % 3 == 2 ? 0 : 20 + j);
    }
    for (int i = 0; i < 6; ++i) rhs[i] = i + 1;
    c[9] = c[10] = 0;

    TempBase out;
    W.write_mps(out.base());
    Quorvex R;
    R.read_mps(out.file().c_str());
    // the writer's create_names gave W the default names it wrote
    expect_same_problem(W, R);
    EXPECT_TRUE(R.instdForm);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(R.L[b].type, GENERAL);
    EXPECT_EQ(R.varNames[9], "Slack1");
    EXPECT_EQ(R.consNames[7], "LinkCons2");
}

// Reading the hand-worked general file, writing it and reading it again
// gives the same problem (slacks written in linking-row order, free rows
// written as N rows).
TEST(MpsReadRoundTrip, ReadWriteReadKeepsTheGeneralFile) {
    Quorvex W;
    W.read_mps(data_path("mps_general_two_blocks.mps").c_str());
    TempBase out;
    W.write_mps(out.base());
    Quorvex R;
    R.read_mps(out.file().c_str());
    expect_same_problem(W, R);
}

}  // namespace
