// Labelled text dump of the problem held, for people: dimensions, the
// objective, every block and linking matrix as the matrix class prints it
// (packed arrays, 0-based), the bounds and the constraint sides, each part
// under a label line. Vectors go on one line, each value followed by a
// blank; reals have 14 significant digits. A NONLINEAR objective is shown by
// its value, gradient and Hessian diagonal at the point of all ones in the
// variables of the problem as stated (mapped into the transformed space when
// the problem was converted to the standard form).
//
// The file name is used unchanged. Failure: 15 or 16 for an object without
// a problem, before any file is made; code 23 when the file cannot be
// created or not be written in full; errors of the objective callback pass
// through after the evaluation's temporary vectors are freed. The dump is
// written under a new name and replaces the file only once complete, so on
// any failure an existing file stays as it was. The matrices are printed as
// they are held, never converted.
#include <exception>
#include <fstream>
#include <string>

#include "ArrayUtil.h"
#include "ExceptionQuorvex.h"
#include "ProblemFiles.h"
#include "Quorvex.h"

using quorvex::release;

namespace {

void write_values(std::ostream& out, const double* v, int len) {
    for (int i = 0; i < len; ++i) out << v[i] << ' ';
}

}  // namespace

void Quorvex::write_problem(const char* name) {
    quorvex::require_problem(*this);
    quorvex::OutputFile file(name);  // the name as given, no suffix
    std::ofstream& out = file.stream();

    // dimensions
    out << "Number of diagonal blocks:\n" << numBlocks << '\n';
    out << "Number of constraints including linking constraints:\n" << numCons << '\n';
    out << "Number of variables incuding slacks:\n" << numVars << '\n';
    out << "Number of linking constraints:\n" << numLinkCons << '\n';

    // objective
    if (typeobj == NONLINEAR) {
        if (fobj == nullptr) QUORVEX_THROW(ERR_FOBJ_NULL, "Quorvex");
        const int nUser = stdForm != nullptr ? stdForm->nOrig : numVars;
        double* ones = nullptr;
        double* xStd = nullptr;
        double* gx = nullptr;
        double* hx = nullptr;
        double fx = 0.0;
        try {
            ones = new double[nUser];
            for (int i = 0; i < nUser; ++i) ones[i] = 1.0;
            gx = new double[numVars];
            hx = new double[numVars];
            if (stdForm != nullptr) {
                stdForm->original_to_transformed_primal_variables(xStd, ones);
                stdForm->fobj_stdform(numVars, xStd, fx, gx, hx, userData);
                release(xStd);
            } else {
                fobj(numVars, ones, fx, gx, hx, userData);
            }
            release(ones);
        } catch (const std::exception&) {
            release(ones);
            release(xStd);
            release(gx);
            release(hx);
            throw;
        }
        out << "fx:\n" << fx << '\n';
        out << "Gx:\n\n";
        write_values(out, gx, numVars);
        out << '\n';
        out << "Hx:\n\n";
        write_values(out, hx, numVars);
        out << '\n';
        release(gx);
        release(hx);
    } else {
        out << "Constant objective function:\n" << constantFObj << '\n';
        out << "Cost:\n";
        write_values(out, c, numVars);
        out << '\n';
        if (typeobj == QUADRATIC) {
            out << "Quadratic cost:\n";
            write_values(out, q, numVars);
            out << '\n';
        }
    }

    // matrices
    out << "\nDiagonal blocks:\n";
    const int numN = N == nullptr ? 0 : (sameN ? 1 : numBlocks);
    for (int b = 0; b < numN; ++b) N[b].print_matrix(out, false, false);
    out << "\nLinking constraints:\n";
    const int numL = L == nullptr ? 0 : (sameL ? 1 : numBlocks);
    for (int b = 0; b < numL; ++b) L[b].print_matrix(out, false, false);

    // bounds and sides
    if (l != nullptr) {
        out << "\nLower bounds, including slack bounds:\n";
        write_values(out, l, numVars);
    } else if (is_free != nullptr) {
        out << "Free variables:\n";
        for (int j = 0; j < numVars; ++j)
            if (is_free[j]) out << j << ' ';
    }
    out << "\nUpper bounds, including slack bounds:\n";
    write_values(out, u, numVars);
    if (lhs != nullptr) {
        out << "\nLower constraint limits, including linking constraints limits:\n";
        write_values(out, lhs, numCons);
    }
    out << "\nUpper constraint limits, including linking constraints limits:\n";
    write_values(out, rhs, numCons);
    out << '\n';
    file.commit();
}
