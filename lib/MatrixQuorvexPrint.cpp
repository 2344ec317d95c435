// Text description of a matrix block and of a vector, for debugging and
// for the labelled text dump of a problem.
//
// print_matrix writes a header (sizes, storage type), then either one line
// per entry (listing) or the arrays of the packed form. It only reads the
// block: a form that is missing is reported, never built. With one_based,
// row and column indices and starts are shifted by one; the running entry
// numbers of the listing stay 0-based. Every line end flushes the stream.
// Values use the stream's current floating-point format.
#include <iostream>
#include <ostream>

#include "MatrixQuorvex.h"

namespace {

void print_type_line(const MatrixQuorvex& M, std::ostream& out, bool console) {
    switch (M.type) {
        case GENERAL: out << "type GENERAL" << std::endl; break;
        case NETWORK:
            out << "type NETWORK";
            if (M.orientation == ORIENTED)
                out << " orientation ORIENTED ";
            else if (M.orientation == NONORIENTED)
                out << " orientation NONORIENTED ";
            else
                out << " undefined orientation";
            out << std::endl;
            break;
        case IDENTITY: out << "type IDENTITY" << std::endl; break;
        case DIAGONAL: out << "type DIAGONAL" << std::endl; break;
        case IDTY_IDTY: out << "type IDTY_IDTY" << std::endl; break;
        case DIAG_DIAG: out << "type DIAG_DIAG" << std::endl; break;
        case GEN_SYM_UPTR:
            if (console)
                out << "type GENERAL SYMMETRIC (diagonal and upper diagonal)" << std::endl;
            break;
        case DENSE_DIAG_DIAG: out << "type DENSE_DIAG_DIAG" << std::endl; break;
        default: break;  // SPLITTING, TRIDIAG_SHIFTED and unknown values: no line
    }
}

// One entry line of the listing: k, row, column, value.
void print_entry(std::ostream& out, long long k, long long row, long long col, double value) {
    out << k << "\t" << row << "\t" << col << "\t" << value << std::endl;
}

void print_listing(const MatrixQuorvex& M, std::ostream& out, int o) {
    if (!M.is_ija && !M.is_rowwise && M.type != DENSE_DIAG_DIAG) {
        out << "Matrix is not in ija or packed rowwise format, and it is not dense" << std::endl;
        return;
    }
    out << "\tirow\ticol\ta" << std::endl;
    if (M.is_ija) {
        for (int k = 0; k < M.nz; ++k)
            print_entry(out, k, M.irowa[k] + o, M.icola[k] + o, M.a[k]);
    } else if (M.is_rowwise) {
        for (int i = 0; i < M.m; ++i)
            for (int k = M.inirowa[i]; k < M.inirowa[i + 1]; ++k)
                print_entry(out, k, i + o, M.icola[k] + o, M.a[k]);
    } else {
        // [F D1 D2] from the native data, numbered as its triplet form.
        const long long m = M.m;
        const long long c = M.num_dense_cols;
        for (long long j = 0; j < c; ++j)
            for (long long r = 0; r < m; ++r)
                print_entry(out, j * m + r, r + o, j + o, M.dense[j * m + r]);
        if (M.has_diag1) {
            for (long long r = 0; r < m; ++r)
                print_entry(out, c * m + r, r + o, c + r + o,
                            M.diag1_scalar != 0.0 ? M.diag1_scalar : M.diag1_vec[r]);
            if (M.has_diag2)
                for (long long r = 0; r < m; ++r)
                    print_entry(out, c * m + m + r, r + o, c + m + r + o,
                                M.diag2_scalar != 0.0 ? M.diag2_scalar : M.diag2_vec[r]);
        }
    }
}

// One packed form: starts, indices and values, each under its caption.
void print_packed(std::ostream& out, const char* starts_caption, const int* starts,
                  int num_starts, const char* index_caption, const int* index, const double* a,
                  int nz, int o) {
    out << starts_caption << std::endl;
    for (int j = 0; j < num_starts; ++j) out << starts[j] + o << " ";
    out << std::endl;
    out << index_caption << std::endl;
    for (int k = 0; k < nz; ++k) out << index[k] + o << " ";
    out << std::endl;
    out << "a: " << std::endl;
    for (int k = 0; k < nz; ++k) out << a[k] << " ";
    out << std::endl;
    out << std::endl;
}

void print_block(const MatrixQuorvex& M, std::ostream& out, bool listing, bool one_based,
                 bool console) {
    const int o = one_based ? 1 : 0;
    out << std::endl;
    out << "m: " << M.m << " n: " << M.n;
    if (M.is_ija || M.is_rowwise) out << " nz: " << M.nz;
    out << std::endl;
    print_type_line(M, out, console);
    if (listing) {
        print_listing(M, out, o);
    } else if (M.is_colwise) {
        print_packed(out, "inicola: ", M.inicola, M.n + 1, "irowa: ", M.irowa, M.a, M.nz, o);
    } else if (!M.is_rowwise) {
        out << "Matrix is not in packed rowwise format" << std::endl;
    } else {
        print_packed(out, "inirowa: ", M.inirowa, M.m + 1, "icola: ", M.icola, M.a, M.nz, o);
    }
}

}  // namespace

void MatrixQuorvex::print_matrix(bool listing, bool one_based) {
    print_block(*this, std::cout, listing, one_based, true);
}

void MatrixQuorvex::print_matrix(std::ofstream& out, bool listing, bool one_based) {
    print_block(*this, out, listing, one_based, false);
}

void MatrixQuorvex::print_vector(double* v, int n_v, std::string name) {
    std::cout << "VECTOR " << name << std::endl;
    std::cout << "i\tv[i]" << std::endl;
    for (int i = 0; i < n_v; ++i) std::cout << i << "\t" << v[i] << std::endl;
}
