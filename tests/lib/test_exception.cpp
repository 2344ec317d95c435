// The error table and the composition of ExceptionQuorvex messages.
#include <gtest/gtest.h>

#include <string>

#include "ExceptionQuorvex.h"

namespace {

// Pins down the text of each error code and the way an exception joins it with a file, a line and
// a detail. A first table, ordered by code, is walked against the enum; two further tables feed
// the constructors with combinations of present and absent parts and compare the whole of what().
// The last checks go through the throwing macros, and show that the exception can also be caught
// as a standard one. Since the comparisons are exact, a changed blank or full stop in a message
// fails here.
struct CodeText {
    TYPE_ERROR code;
    const char* text;
};

// Every code with the exact bytes of its message.
const CodeText kTexts[] = {
    {ERR_OUT_OF_MEMORY, "Out of memory."},
    {ERR_NO_IJA_FORMAT, "Internal error: matrix, expected in ija format, has no ija format."},
    {ERR_NOT_PACKED_NOR_IJA, "Internal error: general matrix is neither packed nor in ija format."},
    {ERR_CHOLMOD_NOT_IMPLEMENTED, "Factorization using CHOLMOD not yet implemented."},
    {ERR_SEMIDEFINITE_IDENTITY, "Semidefinite matrix: small pivot in identity matrix changed."},
    {ERR_ORDMMD, "Problems with ordmmd(). This should never happen. Contact the author."},
    {ERR_SFINIT, "Problems with sfinit(). This should never happen. Contact the author."},
    {ERR_SYMFCT, "Problems with symfct(). This should never happen. Contact the author."},
    {ERR_ILNZ_IFILLIN_GENERAL, "Internal Error at get_ilnz_ifillin_general(). Contact the author."},
    {ERR_ILNZ_IFILLIN_NETWORK, "Internal Error at get_ilnz_ifillin_network(). Contact the author."},
    {ERR_BLKFCT, "Problems with blkfct(). This should never happen. Contact the author."},
    {ERR_COLUMN_OUT_OF_RANGE, "Index to column is out of range."},
    {ERR_ROWS_OUT_OF_RANGE, "Parameter rows in change_row_sign is out of range."},
    {ERR_SPLIT_VAR_HESSIAN, ""},
    {ERR_FOBJ_NULL, "Wrong input: fobj cannot be all NULL if the problem is nonlinear."},
    {ERR_NUM_BLOCKS, "Wrong input: numBlocks has to be > 0."},
    {ERR_N_NULL, "Wrong input: N cannot be NULL."},
    {ERR_L_COLUMNS, "Wrong input: All Matrices inside L must have the same number of columns corresponding to its block."},
    {ERR_L_ROWS, "Wrong input: All Matrices inside L must have the same number of rows."},
    {ERR_SAMEN_CONSTRAINT_TYPES, "Wrong input: If sameN, the type of each constraint (equal, greater or equal, or less or equal) must be the same for all the blocks."},
    {ERR_SAME_FREE_PATTERN, "Wrong input: If sameN or sameL, the pattern of free variables with zero Hessian term must be the same for all the blocks."},
    {ERR_SAME_MINUS_INF_PATTERN, "Wrong input: If sameN or sameL, the pattern of variables with lower bound = -infinity must be the same for all the blocks."},
    {ERR_NONLINEAR_MPS, "Nonlinear problems cannot be written in MPS format."},
    {ERR_CANNOT_WRITE_FILE, "The file cannot be created or opened for writing."},
    {ERR_CANNOT_OPEN_FILE, "The file cannot be opened."},
    {ERR_NATIVE_FORMAT, "The format of the Quorvex file is not correct."},
    {ERR_MPS_FORMAT, "The format of the MPS file is not correct."},
    {ERR_CONSTANT_DEFINED, "Constant already defined."},
    {ERR_CONSTANT_IN_CONSTRAINT, "Constant only can affect objective function, no constraints."},
    {ERR_SLACK_NOT_LINKING, "Cannot be a slack variable if it is not related to a linking constraint."},
    {ERR_NO_SUCH_BLOCK, "There is no block with that name."},
    {ERR_NO_SUCH_CONSTRAINT, "There is no constraint with that name."},
    {ERR_NO_SUCH_VARIABLE, "There is no variable with that name."},
    {ERR_VARIABLE_DEFINED, "This variable is already defined."},
    {ERR_OBJ_COEF_DEFINED, "The coefficient of a variable in the linear objective is already defined."},
    {ERR_CONS_COEF_DEFINED, "The coefficient of a variable in a constraint is already defined."},
    {ERR_VARIABLE_OTHER_BLOCK, "A variable is in a constraint of another block (it can only be in constraints of its own block and linking constraints)."},
    {ERR_LINKING_WITHOUT_SLACK, "Each linking constraint must be related to one slack if some slack is defined."},
    {ERR_SLACK_SEVERAL_LINKING, "Slacks must be related to only one linking constraint."},
    {ERR_SLACK_COEF, "Wrong slack coefficient, it must be 1."},
    {ERR_FREE_CONSTRAINT_BOUNDS, "A free constraint cannot have bounds defined."},
    {ERR_RHS_DEFINED, "The rhs of a constraint was already defined."},
    {ERR_NO_RHS, "Constraint without rhs defined."},
    {ERR_RANGE_DEFINED, "Constraint with range already defined."},
    {ERR_BOUND_DEFINED, "Variable with bound already defined."},
    {ERR_CONSTANT_BOUND, "Constant must have a FX bound and the value of the bound must be 1."},
    {ERR_QUADOBJ_NOT_DIAGONAL, "In QUADOBJ only diagonal quadratic costs are allowed (no x_i*x_j terms allowed)."},
    {ERR_QUAD_COEF_DEFINED, "Quadratic cost coefficient already defined for some variable."},
    {ERR_NOT_FOR_MATRIX_TYPE, "Function not implemented for this matrix type."},
    {ERR_QUAD_NOT_PSD, "Quadratic costs must be positive semidefinite."},
    {ERR_START_POINT_NOT_IMPLEMENTED, "This form of computing the starting point not yet implemented."},
    {ERR_SECOND_ORDER_NOT_IMPLEMENTED, "Second order directions (Mehrotra-like) not yet implemented."},
    {ERR_HYBRID_NOT_IMPLEMENTED, "Hybrid preconditioner (power series + split) not yet implemented."},
    {ERR_INFINITE_RHS, "Infinity rhs values not allowed."},
    {ERR_NONPOSITIVE_SLACK, "Internal error: Some slack of upper bounds or active linking constraints is less or equal than 0."},
    {ERR_ANGLE_ABOVE_ONE, "Internal error: Some computed principal angle was greater than 1."},
    {ERR_SPLITTING_RANGE, "Bad range of variables in constraints of type SPLITTING (inconsistent with the number of variables of block constraints)."},
    {ERR_SPLITTING_SAMEL, "Linking constraints of type SPLITTING require sameL=true (you set sameL=false)."},
    {ERR_SPLITTING_FREE_VARS, "Free variables cannot be splitted when linking constraints are of type SPLITTING."},
    {ERR_SPLITTING_LHS_RHS, "Bad lhs or rhs (they likely have infinities) in constraints of type SPLITTING ."},
    {ERR_DENSE_DIAG_DIAG_COLUMN, "Column cannot be added to DENSE_DIAG_DIAG matrix if it has DIAG parts."},
};

TEST(ExceptionQuorvex, EveryCodeHasItsExactText) {
    // Must come first and must be an ASSERT: the loop below runs to NUM_ERROR_CODES and would read
    // past the end of a shorter table. It also fails when a code is added to the enum without its
    // text here.
    ASSERT_EQ(sizeof(kTexts) / sizeof(kTexts[0]), static_cast<size_t>(NUM_ERROR_CODES));
    for (int i = 0; i < NUM_ERROR_CODES; ++i) {
        SCOPED_TRACE(i);
        // The position in the table has to equal the value of the code. Together with the size
        // check this means that the codes run from 0 without gaps and that each has exactly one
        // row, so a new code must be inserted at its own place and not just appended.
        EXPECT_EQ(static_cast<int>(kTexts[i].code), i);
        ExceptionQuorvex e(kTexts[i].code);
        EXPECT_STREQ(e.what(), kTexts[i].text);
        // An empty file and line -1 are the values for "no place given"; the message is then the
        // bare text.
        EXPECT_EQ(e.file, "");
        EXPECT_EQ(e.line, -1);
    }
}

struct Composition {
    // An int, so that the table can also hold numbers that are no error code: the codes run from 0
    // to 60, and -5, -1, 61 and 1000 lie outside.
    int code;
    const char* file;  // nullptr: one-argument constructor
    // The value -2 only selects the constructor and is not passed on; -1 is passed and means no
    // line. The field is not read when file is null.
    int line;          // -2: two-argument constructor
    const char* expected;
};

// Covers the three constructors without a detail. A number outside the table gives an empty text
// instead of failing, and the place is still added after it.
TEST(ExceptionQuorvex, MessageComposition) {
    const Composition cases[] = {
        {0, "SparseChol", 118, "Out of memory. At SparseChol:118"},
        {-1, "", -1, ""},
        {61, "", -1, ""},
        {1000, "MatrixQuorvex", -2, " At MatrixQuorvex"},
        {-5, nullptr, 0, ""},
        {13, "Quorvex", 42, " At Quorvex:42"},
        {24, "", 7, "The file cannot be opened.:7"},
        {24, "data.mps", -2, "The file cannot be opened. At data.mps"},
        {59, nullptr, 0,
         "Bad lhs or rhs (they likely have infinities) in constraints of type SPLITTING ."},
        {3, "SparseChol", -1, "Factorization using CHOLMOD not yet implemented. At SparseChol"},
    };
    for (const Composition& c : cases) {
        SCOPED_TRACE(c.expected);
        TYPE_ERROR code = static_cast<TYPE_ERROR>(c.code);
        if (c.file == nullptr) {
            ExceptionQuorvex e(code);
            EXPECT_STREQ(e.what(), c.expected);
        } else if (c.line == -2) {
            ExceptionQuorvex e(code, c.file);
            // Without a line argument the exception holds -1, which is why no ":" follows the file
            // name.
            EXPECT_EQ(e.line, -1);
            EXPECT_STREQ(e.what(), c.expected);
        } else {
            ExceptionQuorvex e(code, c.file, c.line);
            // The code is kept as it was given, even for -1 and 61, which have no text.
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.file, c.file);
            EXPECT_EQ(e.line, c.line);
            EXPECT_STREQ(e.what(), c.expected);
        }
    }
}

// The detail follows the place after ": ", or the text after a blank when
// there is no place; an empty detail changes nothing.
TEST(ExceptionQuorvex, DetailIsAppended) {
    const struct {
        int code;
        const char* file;
        int line;
        const char* detail;
        const char* expected;
    } cases[] = {
        {59, "Quorvex", 12, "constraint 3 (linking row 1)",
         "Bad lhs or rhs (they likely have infinities) in constraints of type SPLITTING . At "
         "Quorvex:12: constraint 3 (linking row 1)"},
        {24, "data.mps", -1, "why", "The file cannot be opened. At data.mps: why"},
        {24, "", 7, "why", "The file cannot be opened.:7: why"},
        {24, "", -1, "why", "The file cannot be opened. why"},
        {13, "", -1, "why", "why"},
        {61, "", -1, "why", "why"},
        {13, "StdForm", 5, "why", " At StdForm:5: why"},
        {0, "SparseChol", 118, "", "Out of memory. At SparseChol:118"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const ExceptionQuorvex e(static_cast<TYPE_ERROR>(c.code), c.file, c.line, c.detail);
        EXPECT_STREQ(e.what(), c.expected);
        // The parts stay readable one by one besides being joined in the message, so a caller need
        // not parse what().
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.file, c.file);
    }
    // the three-argument form has no detail
    EXPECT_EQ(ExceptionQuorvex(ERR_NO_RHS, "Quorvex", 3).detail, "");
    try {
        // The macro takes no line argument, so the expected message below is built with the line
        // held by the exception; an edit that moves this statement does not break the test.
        QUORVEX_THROW_DETAIL(ERR_NUM_BLOCKS, "Quorvex", "numBlocks is 0");
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(std::string(e.what()), "Wrong input: numBlocks has to be > 0. At Quorvex:" +
                                             std::to_string(e.line) + ": numBlocks is 0");
        // Leaving here keeps the FAIL at the end for the case where the macro threw nothing.
        return;
    }
    FAIL() << "nothing was thrown";
}

// The handler names only std::exception, so this passes only if ExceptionQuorvex derives publicly
// from it and what() gives the full message through the base class. Callers with a general handler
// rely on that.
TEST(ExceptionQuorvex, CaughtAsStandardException) {
    try {
        QUORVEX_THROW(ERR_NUM_BLOCKS, "Quorvex");
    } catch (const std::exception& e) {
        const std::string msg = e.what();
        // rfind with start position 0 can match only at the beginning, so a result of 0 means that
        // the message starts with this prefix. The line number after the last colon is left
        // unchecked, as the base class gives no access to it.
        EXPECT_EQ(msg.rfind("Wrong input: numBlocks has to be > 0. At Quorvex:", 0), 0u);
        return;
    }
    FAIL() << "nothing was thrown";
}

}  // namespace
