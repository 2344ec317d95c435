// MATLAB script writer (".m"): one script that defines, when run, the flags,
// the number of blocks, the block and linking matrices as sparse matrices
// (cell arrays of them when not shared), the costs, the bounds and the
// constraint sides of the problem held. The layout follows the native file
// item for item, with '%' comments; reals have 14 significant digits.
//
// Each matrix goes out through its packed row-wise form: a triplet list
// "ija" of 1-based rows, columns and values, then a sparse() call. A shared
// SPLITTING link is written as one record per block (sameL 0); a problem
// without linking matrices gets linking matrices with no rows. A NONLINEAR
// objective is written as type 2 with its constant and no cost vectors.
//
// Failure: 15 or 16 for an object without a problem, before any file is
// made; code 23 when the file cannot be created or not be written in full;
// conversion errors pass through. The script is written under a new name and
// replaces the output file only once complete, so on any failure an
// existing file stays as it was. The writer only adds the packed row-wise
// form to the blocks.
#include <ostream>
#include <string>

#include "ExceptionQuorvex.h"
#include "MpsDialect.h"
#include "ProblemFiles.h"
#include "Quorvex.h"

namespace {

// The sparse() line of a record with `entries` triplets in ija.
void write_sparse_line(std::ostream& out, const std::string& name, int m, int n, int entries) {
    if (entries > 0)
        out << name << "= sparse(ija(:,1),ija(:,2),ija(:,3), " << m << "," << n << ");\n";
    else
        out << name << "= sparse(" << m << "," << n << ");\n";
}

// One matrix record named `name`. A SPLITTING link is written as its part
// for `block`, with ncols columns; any other matrix (block and ncols -1) as
// its packed row-wise form.
void write_matrix_matlab_format(MatrixQuorvex& M, std::ostream& out, const std::string& name,
                                int block, int ncols) {
    const bool splitting = M.type == SPLITTING;
    M.native_to_general(false, block, ncols);
    // A SPLITTING link outside its block range builds no part.
    if (!M.is_rowwise) QUORVEX_THROW(ERR_NOT_PACKED_NOR_IJA, "Quorvex");

    const int m = M.m;
    const int n = splitting ? ncols : M.n;
    const int* start = M.inirowa;
    out << "ija= [\n";
    for (int i = 0; i < m; ++i)
        for (int k = start[i]; k < start[i + 1]; ++k)
            out << i + 1 << ' ' << M.icola[k] + 1 << ' ' << M.a[k] << '\n';
    out << "];\n";
    write_sparse_line(out, name, m, n, m > 0 ? start[m] - start[0] : 0);
}

// A linking record with no rows and ncols columns.
void write_empty_matlab_record(std::ostream& out, const std::string& name, int ncols) {
    out << "ija= [\n];\n";
    write_sparse_line(out, name, 0, ncols, 0);
}

std::string cell_name(const char* stem, int b) { return stem + ("{" + std::to_string(b + 1) + "}"); }

// The record of a block or linking matrix of block b: SPLITTING links with
// the part of block b and its column count, the others as they are.
void write_block_record(MatrixQuorvex& M, std::ostream& out, const std::string& name, int b,
                        int ncols) {
    if (M.type == SPLITTING)
        write_matrix_matlab_format(M, out, name, b, ncols);
    else
        write_matrix_matlab_format(M, out, name, -1, -1);
}

void write_vector(std::ostream& out, const char* open, const double* v, int len) {
    out << open << "\n";
    for (int i = 0; i < len; ++i) out << v[i] << '\n';
    out << "];\n";
}

void write_pairs(std::ostream& out, const char* open, const double* lo, const double* up,
                 int len) {
    out << open << "\n";
    for (int i = 0; i < len; ++i) out << lo[i] << ' ' << up[i] << '\n';
    out << "];\n";
}

}  // namespace

void Quorvex::write_matlab_format(const char* name) {
    quorvex::require_problem(*this);
    quorvex::OutputFile file(quorvex::output_file_name(name, ".m"));
    std::ostream& out = file.stream();

    // flags
    out << "%Problem " << name << " generated with write_matlab_format\n";
    out << "%In standard form 1=yes 0=no\n";
    out << "instdForm= " << (instdForm ? 1 : 0) << ";\n";
    out << "%typeobj 0=linear 1=quadratic 2=nonlinear\n";
    out << "typeobj = " << static_cast<int>(typeobj) << ";\n";
    out << "%Number of blocks\n";
    out << "k_blocks= " << numBlocks << ";\n";

    // block matrices
    out << "%sameN 1=yes 0=no\n";
    if (sameN) {
        out << "sameN= 1 ;\n";
        write_block_record(N[0], out, "N", 0, N[0].n);
    } else {
        out << "sameN= 0 ;\n";
        out << "N= cell(" << numBlocks << ",1);\n";
        for (int b = 0; b < numBlocks; ++b)
            write_block_record(N[b], out, cell_name("N", b), b, N[b].n);
    }

    // linking matrices
    out << "%sameL 1=yes 0=no\n";
    if (L == nullptr) {
        // No linking rows: one empty record per distinct block matrix.
        if (sameN) {
            out << "sameL= 1;\n";
            write_empty_matlab_record(out, "L", N[0].n);
        } else {
            out << "sameL= 0 ;\n";
            out << "L= cell(" << numBlocks << ",1);\n";
            for (int b = 0; b < numBlocks; ++b)
                write_empty_matlab_record(out, cell_name("L", b), N[b].n);
        }
    } else if (sameL && L[0].type != SPLITTING) {
        out << "sameL= 1;\n";
        write_matrix_matlab_format(L[0], out, "L", -1, -1);
    } else {
        out << "sameL= 0 ;\n";
        out << "L= cell(" << numBlocks << ",1);\n";
        for (int b = 0; b < numBlocks; ++b)
            write_block_record(L[sameL ? 0 : b], out, cell_name("L", b), b,
                               N[sameN ? 0 : b].n);
    }

    // costs
    out << "%linear and quadratic costs (nothing if nonlinear) First line is constant cost. \n";
    out << "constantFObj= " << constantFObj << ";\n";
    if (typeobj != NONLINEAR) {
        write_vector(out, "c=[ ", c, numVars);
        if (typeobj == QUADRATIC) write_vector(out, "q=[ ", q, numVars);
    }

    // bounds and sides
    if (instdForm) {
        out << "%upper bounds of variables\n";
        write_vector(out, "u=[ ", u, numVars);
        out << "%right-hand-side of constraints\n";
        write_vector(out, "rhs=[ ", rhs, numCons);
    } else {
        out << "%lower and upper bounds of variables\n";
        write_pairs(out, "l_u=[ ", l, u, numVars);
        out << "%left-hand-side and right-hand-side bounds of constraints\n";
        write_pairs(out, "lhs_rhs= [ ", lhs, rhs, numCons);
    }
    file.commit();
}
