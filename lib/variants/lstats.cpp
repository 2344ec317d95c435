// lstats: statistics of a supernodal factor after its symbolic phase.
//
// Writes, to the output channel `unit` (see unit_output), a blank line, six
// "( A40, I10 )" records (supernodes, nonzeros of L, subscripts, largest
// supernode by columns and by nonzeros, size of the update buffer) and two
// "( A40, 1PD20.10 )" records: the operation counts of the factorization,
// sum over columns of c^2 - 1, and of the two triangular solves, twice the
// sum of 2c - 1, where c is the column's number of values. The order of the
// matrix is super_start(num_super+1) - 1; the largest values are 0 when
// there is no supernode. subscripts is not read. No failure, no workspace.
#include "variants/variants.h"

namespace supernodal {

void lstats(const int& num_super_, const int* super_start, const int* sub_start,
            const int* /*subscripts: not used*/, const int* lnz_start,
            const int& temp_size, const int& unit)
{
    const int num_super = num_super_;
    const int ns = num_super > 0 ? num_super : 0;  // supernodes to walk
    const int n = super_start[ns] - 1;             // order of the matrix
    const int nn = n > 0 ? n : 0;                  // columns to walk

    // Largest supernode by columns and by nonzeros (its trapezoid).
    long long max_cols = 0;
    long long max_nnz = 0;
    for (int s = 0; s < ns; ++s) {
        const long long cols = super_start[s + 1] - super_start[s];
        const long long rows = sub_start[s + 1] - sub_start[s];
        const long long nnz = (2 * rows - cols + 1) * cols / 2;
        if (cols > max_cols) max_cols = cols;
        if (nnz > max_nnz) max_nnz = nnz;
    }

    // Operation counts of the factorization and of the triangular solves.
    double fact_ops = 0.0;
    double solve_ops = 0.0;
    for (int j = 0; j < nn; ++j) {
        const double c = static_cast<double>(lnz_start[j + 1] - lnz_start[j]);
        fact_ops += c * c - 1.0;
        solve_ops += 2.0 * c - 1.0;
    }
    solve_ops *= 2.0;

    const long long nsuper = num_super;
    const long long nnz_l = lnz_start[nn] - 1;
    const long long nsub = sub_start[ns] - 1;
    const long long tmp = temp_size;
    unit_blank_record(unit);
    unit_label_int_record(unit, "   NUMBER OF SUPERNODES               = ", nsuper);
    unit_label_int_record(unit, "   NUMBER OF NONZEROS IN L            = ", nnz_l);
    unit_label_int_record(unit, "   NUMBER OF SUBSCRIPTS IN L          = ", nsub);
    unit_label_int_record(unit, "   LARGEST SUPERNODE BY COLUMNS       = ", max_cols);
    unit_label_int_record(unit, "   LARGEST SUPERNODE BY NONZEROS      = ", max_nnz);
    unit_label_int_record(unit, "   SIZE OF TEMPORARY WORK STORAGE     = ", tmp);
    unit_label_real_record(unit, "   FACTORIZATION OPERATION COUNT      = ", fact_ops);
    unit_label_real_record(unit, "   TRIANGULAR SOLN OPERATION COUNT    = ", solve_ops);
}

}  // namespace supernodal
