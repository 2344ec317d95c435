// Cost of the input checks that start every solve (options, every index and
// value of the block and linking matrices, costs, bounds and sides) on
// block-angular problems of growing size, against one product A x of the
// same matrices as a yardstick of a pass over the data.
//
// Usage: bench_input_checks [blocks] [rows per block] [entries per row]
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Quorvex.h"

namespace {

struct Instance {
    std::vector<MatrixQuorvex> N, L;
    Quorvex p;
    long long nnz = 0;

    // k blocks of m rows and 2m columns with e entries per row, each tied
    // by a linking matrix of 10 rows; general form.
    Instance(int k, int m, int e) : N(k), L(k) {
        std::mt19937 g(7);
        std::uniform_int_distribution<int> col(0, 2 * m - 1);
        for (int b = 0; b < k; ++b) {
            int *ir, *ic;
            double* a;
            N[b].create_general_matrix_format_ija(m, 2 * m, m * e, ir, ic, a);
            for (int r = 0, t = 0; r < m; ++r)
                for (int s = 0; s < e; ++s, ++t) ir[t] = r, ic[t] = col(g), a[t] = 1.0 + s;
            L[b].create_general_matrix_format_ija(10, 2 * m, 2 * m, ir, ic, a);
            for (int j = 0; j < 2 * m; ++j) ir[j] = j % 10, ic[j] = j, a[j] = 1.0;
            nnz += static_cast<long long>(m) * e + 2 * m;
        }
        double *c, *q, *l, *u, *lhs, *rhs;
        p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, k, false,
                         N.data(), false, L.data());
        for (int j = 0; j < p.numVars; ++j) c[j] = 1.0, l[j] = 0.0, u[j] = 10.0;
        for (int i = 0; i < p.numCons; ++i) lhs[i] = -p.inf, rhs[i] = 1.0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int k = argc > 1 ? std::atoi(argv[1]) : 100;
    const int m0 = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int e = argc > 3 ? std::atoi(argv[3]) : 5;
    std::printf("%8s %8s %10s %10s %12s %12s %12s\n", "blocks", "rows/blk", "vars", "cons", "nnz",
                "checks [ms]", "A*x [ms]");
    for (int m = m0 / 10; m <= m0; m *= 10) {
        Instance inst(k, m, e);
        Quorvex& p = inst.p;
        const int reps = 5;
        double best = 1e300;
        for (int r = 0; r < reps; ++r) {
            const double t0 = omp_get_wtime();
            p.check_options();
            p.check_problem_data();
            best = std::min(best, omp_get_wtime() - t0);
        }
        // one product N_b x_b and L_b x_b per block, for scale
        std::vector<double> x(p.numVars, 1.0), y(p.numCons, 0.0);
        double best_ax = 1e300;
        for (int r = 0; r < reps; ++r) {
            const double t0 = omp_get_wtime();
            for (int b = 0; b < k; ++b) {
                inst.N[b].mul_Mv(y.data() + p.consOffset[b], x.data() + p.varOffset[b], -1);
                inst.L[b].add_mul_Mv(y.data() + p.numBlockCons, x.data() + p.varOffset[b], -1);
            }
            best_ax = std::min(best_ax, omp_get_wtime() - t0);
        }
        std::printf("%8d %8d %10d %10d %12lld %12.3f %12.3f\n", k, m, p.numVars, p.numCons,
                    inst.nnz, 1e3 * best, 1e3 * best_ax);
    }
    return 0;
}
