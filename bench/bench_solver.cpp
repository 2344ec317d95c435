// Timing program for the interior-point solver on a generated
// block-angular LP in standard form:
//   k blocks N_b (m x n, about `per_col` entries per column), l linking
//   rows L_b (about 2 entries per linking row and block), box bounds
//   0 <= x <= 10 and a feasible interior point x = 1 by construction.
// Usage: bench_solver k m n l [method] [threads] [shared] [deactivate]
//   method: a type_comp_dy value (0 default block PCG, 1 full Cholesky)
//   shared: 1 to let all blocks share N_0 (default 0)
//   deactivate: 0 to keep every linking row active (default 1)
// Prints sizes, iterations, CG iterations, objectives and wall time.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Quorvex.h"

namespace {

void fill_block(MatrixQuorvex& B, int rows, int cols, int per_col, std::mt19937& gen) {
    std::uniform_int_distribution<int> pick_row(0, rows - 1);
    std::uniform_real_distribution<double> val(0.5, 2.0);
    std::vector<int> ir, ic;
    std::vector<double> va;
    for (int j = 0; j < cols; ++j) {
        // a diagonal-like entry keeps the rows of full rank
        if (j < rows) ir.push_back(j), ic.push_back(j), va.push_back(3.0);
        for (int t = 0; t < per_col; ++t) {
            const int i = pick_row(gen);
            if (j < rows && i == j) continue;
            ir.push_back(i), ic.push_back(j), va.push_back(val(gen));
        }
    }
    int *pr, *pc;
    double* pa;
    B.create_general_matrix_format_ija(rows, cols, static_cast<int>(ir.size()), pr, pc, pa);
    for (size_t k = 0; k < ir.size(); ++k) pr[k] = ir[k], pc[k] = ic[k], pa[k] = va[k];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s k m n l [method] [threads] [shared] [deactivate]\n", argv[0]);
        return 255;
    }
    const int k = std::atoi(argv[1]), m = std::atoi(argv[2]), n = std::atoi(argv[3]),
              l = std::atoi(argv[4]);
    const int method = argc > 5 ? std::atoi(argv[5]) : 0;
    const int threads = argc > 6 ? std::atoi(argv[6]) : 1;
    const bool shared = argc > 7 && std::atoi(argv[7]) != 0;
    const bool deactivate = argc <= 8 || std::atoi(argv[8]) != 0;
    if (k < 1 || m < 1 || n < m || l < 0) {
        std::fprintf(stderr, "need k >= 1, 1 <= m <= n, l >= 0\n");
        return 255;
    }

    std::mt19937 gen(12345);
    const int nmat = shared ? 1 : k;
    std::vector<MatrixQuorvex> N(nmat), L(l > 0 ? k : 0);
    for (int b = 0; b < nmat; ++b) fill_block(N[b], m, n, 3, gen);
    for (int b = 0; b < static_cast<int>(L.size()); ++b) fill_block(L[b], l, n, 1, gen);

    Quorvex p;
    double *c, *q, *u, *rhs;
    p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, k, shared, N.data(), false,
                     l > 0 ? L.data() : nullptr);
    std::uniform_real_distribution<double> cost(0.0, 1.0);
    for (int j = 0; j < p.numVars; ++j) u[j] = 10.0, c[j] = cost(gen);
    for (int j = p.numBlockVars; j < p.numVars; ++j) c[j] = 0.0;
    // rhs = A * 1 with the linking slacks at 1 as well
    std::vector<double> ones(n, 1.0);
    for (int b = 0; b < k; ++b) N[shared ? 0 : b].mul_Mv(rhs + p.consOffset[b], ones.data(), 0);
    for (int i = 0; i < l; ++i) rhs[p.numBlockCons + i] = 1.0;
    for (int b = 0; b < static_cast<int>(L.size()); ++b) {
        std::vector<double> t(l);
        L[b].mul_Mv(t.data(), ones.data(), 0);
        for (int i = 0; i < l; ++i) rhs[p.numBlockCons + i] += t[i];
    }
    p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(method);
    p.threads = threads;
    p.deactivateLnk = deactivate;

    const int status = p.minimize();
    std::printf("blocks= %d  block rows= %d  block cols= %d  linking rows= %d  shared= %d\n", k,
                m, n, l, shared ? 1 : 0);
    std::printf("method= %d  threads= %d  status= %d\n", method, p.threads_used, status);
    std::printf("IPit= %d  CGit_total= %d  primal= %.10e  dual= %.10e\n", p.IPit, p.CGit_total,
                p.primal_obj, p.dual_obj);
    std::printf("wall time= %.3f s\n", p.wall_time);
    return 0;
}
