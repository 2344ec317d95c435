// Message table and composition of ExceptionQuorvex.
#include "ExceptionQuorvex.h"

#include <sstream>
#include <utility>

namespace {

// The message of each code, indexed by the code. Code 13 has no text.
const char* const ERROR_TEXTS[NUM_ERROR_CODES] = {
    /*  0 ERR_OUT_OF_MEMORY */ "Out of memory.",
    /*  1 ERR_NO_IJA_FORMAT */ "Internal error: matrix, expected in ija format, has no ija format.",
    /*  2 ERR_NOT_PACKED_NOR_IJA */ "Internal error: general matrix is neither packed nor in ija format.",
    /*  3 ERR_CHOLMOD_NOT_IMPLEMENTED */ "Factorization using CHOLMOD not yet implemented.",
    /*  4 ERR_SEMIDEFINITE_IDENTITY */ "Semidefinite matrix: small pivot in identity matrix changed.",
    /*  5 ERR_ORDMMD */ "Problems with ordmmd(). This should never happen. Contact the author.",
    /*  6 ERR_SFINIT */ "Problems with sfinit(). This should never happen. Contact the author.",
    /*  7 ERR_SYMFCT */ "Problems with symfct(). This should never happen. Contact the author.",
    /*  8 ERR_ILNZ_IFILLIN_GENERAL */ "Internal Error at get_ilnz_ifillin_general(). Contact the author.",
    /*  9 ERR_ILNZ_IFILLIN_NETWORK */ "Internal Error at get_ilnz_ifillin_network(). Contact the author.",
    /* 10 ERR_BLKFCT */ "Problems with blkfct(). This should never happen. Contact the author.",
    /* 11 ERR_COLUMN_OUT_OF_RANGE */ "Index to column is out of range.",
    /* 12 ERR_ROWS_OUT_OF_RANGE */ "Parameter rows in change_row_sign is out of range.",
    /* 13 ERR_SPLIT_VAR_HESSIAN */ "",
    /* 14 ERR_FOBJ_NULL */ "Wrong input: fobj cannot be all NULL if the problem is nonlinear.",
    /* 15 ERR_NUM_BLOCKS */ "Wrong input: numBlocks has to be > 0.",
    /* 16 ERR_N_NULL */ "Wrong input: N cannot be NULL.",
    /* 17 ERR_L_COLUMNS */ "Wrong input: All Matrices inside L must have the same number of columns corresponding to its block.",
    /* 18 ERR_L_ROWS */ "Wrong input: All Matrices inside L must have the same number of rows.",
    /* 19 ERR_SAMEN_CONSTRAINT_TYPES */ "Wrong input: If sameN, the type of each constraint (equal, greater or equal, or less or equal) must be the same for all the blocks.",
    /* 20 ERR_SAME_FREE_PATTERN */ "Wrong input: If sameN or sameL, the pattern of free variables with zero Hessian term must be the same for all the blocks.",
    /* 21 ERR_SAME_MINUS_INF_PATTERN */ "Wrong input: If sameN or sameL, the pattern of variables with lower bound = -infinity must be the same for all the blocks.",
    /* 22 ERR_NONLINEAR_MPS */ "Nonlinear problems cannot be written in MPS format.",
    /* 23 ERR_CANNOT_WRITE_FILE */ "The file cannot be created or opened for writing.",
    /* 24 ERR_CANNOT_OPEN_FILE */ "The file cannot be opened.",
    /* 25 ERR_NATIVE_FORMAT */ "The format of the Quorvex file is not correct.",
    /* 26 ERR_MPS_FORMAT */ "The format of the MPS file is not correct.",
    /* 27 ERR_CONSTANT_DEFINED */ "Constant already defined.",
    /* 28 ERR_CONSTANT_IN_CONSTRAINT */ "Constant only can affect objective function, no constraints.",
    /* 29 ERR_SLACK_NOT_LINKING */ "Cannot be a slack variable if it is not related to a linking constraint.",
    /* 30 ERR_NO_SUCH_BLOCK */ "There is no block with that name.",
    /* 31 ERR_NO_SUCH_CONSTRAINT */ "There is no constraint with that name.",
    /* 32 ERR_NO_SUCH_VARIABLE */ "There is no variable with that name.",
    /* 33 ERR_VARIABLE_DEFINED */ "This variable is already defined.",
    /* 34 ERR_OBJ_COEF_DEFINED */ "The coefficient of a variable in the linear objective is already defined.",
    /* 35 ERR_CONS_COEF_DEFINED */ "The coefficient of a variable in a constraint is already defined.",
    /* 36 ERR_VARIABLE_OTHER_BLOCK */ "A variable is in a constraint of another block (it can only be in constraints of its own block and linking constraints).",
    /* 37 ERR_LINKING_WITHOUT_SLACK */ "Each linking constraint must be related to one slack if some slack is defined.",
    /* 38 ERR_SLACK_SEVERAL_LINKING */ "Slacks must be related to only one linking constraint.",
    /* 39 ERR_SLACK_COEF */ "Wrong slack coefficient, it must be 1.",
    /* 40 ERR_FREE_CONSTRAINT_BOUNDS */ "A free constraint cannot have bounds defined.",
    /* 41 ERR_RHS_DEFINED */ "The rhs of a constraint was already defined.",
    /* 42 ERR_NO_RHS */ "Constraint without rhs defined.",
    /* 43 ERR_RANGE_DEFINED */ "Constraint with range already defined.",
    /* 44 ERR_BOUND_DEFINED */ "Variable with bound already defined.",
    /* 45 ERR_CONSTANT_BOUND */ "Constant must have a FX bound and the value of the bound must be 1.",
    /* 46 ERR_QUADOBJ_NOT_DIAGONAL */ "In QUADOBJ only diagonal quadratic costs are allowed (no x_i*x_j terms allowed).",
    /* 47 ERR_QUAD_COEF_DEFINED */ "Quadratic cost coefficient already defined for some variable.",
    /* 48 ERR_NOT_FOR_MATRIX_TYPE */ "Function not implemented for this matrix type.",
    /* 49 ERR_QUAD_NOT_PSD */ "Quadratic costs must be positive semidefinite.",
    /* 50 ERR_START_POINT_NOT_IMPLEMENTED */ "This form of computing the starting point not yet implemented.",
    /* 51 ERR_SECOND_ORDER_NOT_IMPLEMENTED */ "Second order directions (Mehrotra-like) not yet implemented.",
    /* 52 ERR_HYBRID_NOT_IMPLEMENTED */ "Hybrid preconditioner (power series + split) not yet implemented.",
    /* 53 ERR_INFINITE_RHS */ "Infinity rhs values not allowed.",
    /* 54 ERR_NONPOSITIVE_SLACK */ "Internal error: Some slack of upper bounds or active linking constraints is less or equal than 0.",
    /* 55 ERR_ANGLE_ABOVE_ONE */ "Internal error: Some computed principal angle was greater than 1.",
    /* 56 ERR_SPLITTING_RANGE */ "Bad range of variables in constraints of type SPLITTING (inconsistent with the number of variables of block constraints).",
    /* 57 ERR_SPLITTING_SAMEL */ "Linking constraints of type SPLITTING require sameL=true (you set sameL=false).",
    /* 58 ERR_SPLITTING_FREE_VARS */ "Free variables cannot be splitted when linking constraints are of type SPLITTING.",
    /* 59 ERR_SPLITTING_LHS_RHS */ "Bad lhs or rhs (they likely have infinities) in constraints of type SPLITTING .",
    /* 60 ERR_DENSE_DIAG_DIAG_COLUMN */ "Column cannot be added to DENSE_DIAG_DIAG matrix if it has DIAG parts.",
};

}  // namespace

// Looks up the fixed text of an error code. A code outside the table gives an empty string rather
// than a null pointer, so the result can be streamed or compared without a check. Code 13 also
// gives an empty string, so an empty result does not prove that the code is out of range.
const char* error_text(int code) {
    // One comparison covers both ends of the range: a negative code turns into a very large
    // unsigned value, so -1 becomes 4294967295 with 32-bit ints and is refused just like a code
    // past the last entry.
    if (static_cast<unsigned>(code) > static_cast<unsigned>(NUM_ERROR_CODES - 1)) return "";
    return ERROR_TEXTS[code];
}

// For an error known by its code alone. The empty file and the line -1 mean "no position", and
// setMessage then leaves that part out.
ExceptionQuorvex::ExceptionQuorvex(TYPE_ERROR code_) noexcept
    : code(code_), file(), line(-1) {
    // Must come after the members are set, because setMessage reads them and not the parameters.
    // The same holds in the other constructors.
    setMessage();
}

// For an error tied to a file but to no particular line: the message ends with the file name,
// without a colon and number.
ExceptionQuorvex::ExceptionQuorvex(TYPE_ERROR code_, std::string file_) noexcept
    : code(code_), file(std::move(file_)), line(-1) {
    setMessage();
}

// Position with file and line. Passing -1 as the line has the same effect as the constructor
// without one.
ExceptionQuorvex::ExceptionQuorvex(TYPE_ERROR code_, std::string file_, int line_) noexcept
    : code(code_), file(std::move(file_)), line(line_) {
    setMessage();
}

// The strings arrive by value and are moved into the members, so after the initializer list only
// the members hold the text. An empty detail_ gives the same message as the three-argument
// constructor.
ExceptionQuorvex::ExceptionQuorvex(TYPE_ERROR code_, std::string file_, int line_,
                                   std::string detail_) noexcept
    : code(code_), file(std::move(file_)), line(line_), detail(std::move(detail_)) {
    setMessage();
}

void ExceptionQuorvex::setMessage() {
    std::ostringstream out;
    out << error_text(code);
    if (!file.empty()) out << " At " << file;
    // Only -1 stands for "no line"; 0 or another negative number would be printed. The test does
    // not depend on the file name.
    if (line != -1) out << ":" << line;
    // The separator depends on what is already written: a colon after a position, a single space
    // after a bare error text, and nothing when the stream is still empty. Code 24 with detail
    // "bad" and no position gives "The file cannot be opened. bad", while code 13, whose text is
    // empty, gives just "bad".
    if (!detail.empty()) {
        if (!file.empty() || line != -1)
            out << ": ";
        else if (out.tellp() > 0)
            out << " ";
        out << detail;
    }
    message = out.str();
}

// The pointer refers to the buffer of this object's own string, so it is valid only while the
// exception object lives; copy the text to keep it beyond the handler.
const char* ExceptionQuorvex::what() const noexcept { return message.c_str(); }
