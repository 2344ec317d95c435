// ExceptionQuorvex: the one exception type of the library.
// Every failure is reported by throwing one ExceptionQuorvex carrying a
// TYPE_ERROR code, the name of the module (or problem file) that raised it
// and a line number (-1 when none). The message returned by what() is
// composed once, at construction: the text of the code, then " At " and the
// file when there is one, then ":" and the line when there is one, then the
// optional detail (what exactly was wrong, and where), after ": " when a
// file or line was written, else after a blank when the text was.
#ifndef QUORVEX_EXCEPTIONQUORVEX_H
#define QUORVEX_EXCEPTIONQUORVEX_H

#include <exception>
#include <string>

// Error codes; each has exactly one message text (see error_text).
enum TYPE_ERROR : int {
    ERR_OUT_OF_MEMORY = 0,
    ERR_NO_IJA_FORMAT = 1,
    ERR_NOT_PACKED_NOR_IJA = 2,
    ERR_CHOLMOD_NOT_IMPLEMENTED = 3,
    ERR_SEMIDEFINITE_IDENTITY = 4,
    ERR_ORDMMD = 5,
    ERR_SFINIT = 6,
    ERR_SYMFCT = 7,
    ERR_ILNZ_IFILLIN_GENERAL = 8,
    ERR_ILNZ_IFILLIN_NETWORK = 9,
    ERR_BLKFCT = 10,
    ERR_COLUMN_OUT_OF_RANGE = 11,
    ERR_ROWS_OUT_OF_RANGE = 12,
    ERR_SPLIT_VAR_HESSIAN = 13,
    ERR_FOBJ_NULL = 14,
    ERR_NUM_BLOCKS = 15,
    ERR_N_NULL = 16,
    ERR_L_COLUMNS = 17,
    ERR_L_ROWS = 18,
    ERR_SAMEN_CONSTRAINT_TYPES = 19,
    ERR_SAME_FREE_PATTERN = 20,
    ERR_SAME_MINUS_INF_PATTERN = 21,
    ERR_NONLINEAR_MPS = 22,
    ERR_CANNOT_WRITE_FILE = 23,
    ERR_CANNOT_OPEN_FILE = 24,
    ERR_NATIVE_FORMAT = 25,
    ERR_MPS_FORMAT = 26,
    ERR_CONSTANT_DEFINED = 27,
    ERR_CONSTANT_IN_CONSTRAINT = 28,
    ERR_SLACK_NOT_LINKING = 29,
    ERR_NO_SUCH_BLOCK = 30,
    ERR_NO_SUCH_CONSTRAINT = 31,
    ERR_NO_SUCH_VARIABLE = 32,
    ERR_VARIABLE_DEFINED = 33,
    ERR_OBJ_COEF_DEFINED = 34,
    ERR_CONS_COEF_DEFINED = 35,
    ERR_VARIABLE_OTHER_BLOCK = 36,
    ERR_LINKING_WITHOUT_SLACK = 37,
    ERR_SLACK_SEVERAL_LINKING = 38,
    ERR_SLACK_COEF = 39,
    ERR_FREE_CONSTRAINT_BOUNDS = 40,
    ERR_RHS_DEFINED = 41,
    ERR_NO_RHS = 42,
    ERR_RANGE_DEFINED = 43,
    ERR_BOUND_DEFINED = 44,
    ERR_CONSTANT_BOUND = 45,
    ERR_QUADOBJ_NOT_DIAGONAL = 46,
    ERR_QUAD_COEF_DEFINED = 47,
    ERR_NOT_FOR_MATRIX_TYPE = 48,
    ERR_QUAD_NOT_PSD = 49,
    ERR_START_POINT_NOT_IMPLEMENTED = 50,
    ERR_SECOND_ORDER_NOT_IMPLEMENTED = 51,
    ERR_HYBRID_NOT_IMPLEMENTED = 52,
    ERR_INFINITE_RHS = 53,
    ERR_NONPOSITIVE_SLACK = 54,
    ERR_ANGLE_ABOVE_ONE = 55,
    ERR_SPLITTING_RANGE = 56,
    ERR_SPLITTING_SAMEL = 57,
    ERR_SPLITTING_FREE_VARS = 58,
    ERR_SPLITTING_LHS_RHS = 59,
    ERR_DENSE_DIAG_DIAG_COLUMN = 60,
};

// Number of codes with a message text (0 .. NUM_ERROR_CODES - 1).
constexpr int NUM_ERROR_CODES = 61;

// Text of an error code; "" for a value outside 0 .. NUM_ERROR_CODES - 1.
const char* error_text(int code);

class ExceptionQuorvex : public std::exception {
public:
    TYPE_ERROR code;
    std::string file;
    int line;
    std::string message;
    std::string detail;  // "" when the thrower gave none

    explicit ExceptionQuorvex(TYPE_ERROR code) noexcept;
    ExceptionQuorvex(TYPE_ERROR code, std::string file) noexcept;
    ExceptionQuorvex(TYPE_ERROR code, std::string file, int line) noexcept;
    ExceptionQuorvex(TYPE_ERROR code, std::string file, int line, std::string detail) noexcept;
    ~ExceptionQuorvex() override = default;

    const char* what() const noexcept override;

private:
    void setMessage();
};

// Raise an error from a library module: QUORVEX_THROW(ERR_..., "Module").
#define QUORVEX_THROW(code, module) throw ExceptionQuorvex((code), (module), __LINE__)
// The same with a detail text naming the cause.
#define QUORVEX_THROW_DETAIL(code, module, detail) \
    throw ExceptionQuorvex((code), (module), __LINE__, (detail))

#endif
