// Many slots of one shared matrix factored and solved at the same time on
// several threads, as the solver does when all blocks share one matrix: the
// symbolic step runs once before the parallel loop; the factors and the
// solutions are bit for bit those of a serial run and no replaced-pivot
// count is lost.
#include <gtest/gtest.h>
#include <omp.h>

#include <functional>
#include <string>

#include "MatrixQuorvex.h"
#include "test_sparsechol_reference.h"

using namespace sparsechol_test;

namespace {

constexpr int NUM_SLOTS = 64;
constexpr int NUM_THREADS = 8;

struct SharedCase {
    std::string name;
    std::function<void(MatrixQuorvex&)> create;  // with num_sharing = NUM_SLOTS
    int ncols;
    // Theta of slot b; `replaced` receives the pivots it must replace.
    std::function<std::vector<double>(std::mt19937&, int b, int& replaced)> theta;
};

// 120 x 160 sparse block with an empty row 7 (one replaced pivot in every
// slot); odd slots also scale row 50's private columns 158 and 159 by 0.
Dense shared_general_matrix() {
    std::mt19937 rng(99);
    Dense M = random_sparse(rng, 120, 158, 3), W(120, 160);
    for (int i = 0; i < 120; ++i)
        for (int k = 0; k < 158; ++k) W(i, k) = (i == 7 || i == 50) ? 0.0 : M(i, k);
    W(50, 158) = 1.0, W(50, 159) = 0.5;
    return W;
}

const std::vector<SharedCase>& shared_cases() {
    static const std::vector<SharedCase> cases = {
        {"General",
         [](MatrixQuorvex& b) { make_general(b, shared_general_matrix(), NUM_SLOTS); }, 160,
         [](std::mt19937& g, int b, int& replaced) {
             std::vector<double> t = random_vector(g, 160, 0.1, 10.0);
             replaced = 1;
             if (b % 2) {
                 t[158] = t[159] = 0.0;
                 replaced = 2;
             }
             return t;
         }},
        {"DenseDiagDiag",
         [](MatrixQuorvex& b) {
             double *F, *v1, *v2;
             b.create_dense_diag_diag_matrix(30, 6, F, true, true, v1, v2, 0.0, 2.0);
             b.num_sharing = NUM_SLOTS;
             std::mt19937 g(5);
             for (int p = 0; p < 30 * 6; ++p) F[p] = std::uniform_real_distribution<double>(-1, 1)(g);
             for (int i = 0; i < 30; ++i) v1[i] = 1.0 + 0.01 * i;
         },
         6 + 60,
         [](std::mt19937& g, int b, int& replaced) {
             // Every third slot zeroes all scalings of row 4: a zero pivot.
             std::vector<double> t = random_vector(g, 66, 0.5, 2.0);
             replaced = 0;
             if (b % 3 == 0) {
                 for (int k = 0; k < 6; ++k) t[k] = 0.0;
                 for (int i = 0; i < 30; ++i) t[6 + i] = t[36 + i] = i == 4 ? 0.0 : 1.0;
                 replaced = 1;
             }
             return t;
         }},
        {"Identity",
         [](MatrixQuorvex& b) {
             b.create_identity_matrix(50);
             b.num_sharing = NUM_SLOTS;
         },
         50,
         [](std::mt19937& g, int b, int& replaced) {
             std::vector<double> t = random_vector(g, 50, 0.5, 2.0);
             replaced = b % 4;
             for (int i = 0; i < replaced; ++i) t[3 * i] = -1.0;
             return t;
         }},
    };
    return cases;
}

SlotsRun factor_and_solve(const SharedCase& c, const std::vector<std::vector<double>>& thetas,
                          const std::vector<std::vector<double>>& rhs, int threads) {
    MatrixQuorvex b;
    c.create(b);
    return factor_and_solve_slots(b, NUM_SLOTS, thetas, rhs, threads);
}

TEST(SharedMatrixInParallel, BitIdenticalToSerialAndNoCountLost) {
    ASSERT_GE(omp_get_max_threads(), 1);
    for (const SharedCase& c : shared_cases()) {
        std::mt19937 rng(2024);
        std::vector<std::vector<double>> thetas, rhs;
        int expected_replaced = 0, expected_facts = 0;
        MatrixQuorvex probe;
        c.create(probe);
        for (int s = 0; s < NUM_SLOTS; ++s) {
            int replaced = 0;
            thetas.push_back(c.theta(rng, s, replaced));
            expected_replaced += replaced;
            expected_facts += replaced > 0;
            rhs.push_back(random_vector(rng, probe.m, -1.0, 1.0));
        }
        const SlotsRun serial = factor_and_solve(c, thetas, rhs, 1);
        EXPECT_EQ(serial.num_zero_pivots, expected_replaced) << c.name;
        EXPECT_EQ(serial.num_facts_zero_pivots, expected_facts) << c.name;
        for (int repeat = 0; repeat < 3; ++repeat) {
            const SlotsRun parallel = factor_and_solve(c, thetas, rhs, NUM_THREADS);
            EXPECT_EQ(parallel.factors, serial.factors) << c.name;
            EXPECT_EQ(parallel.solutions, serial.solutions) << c.name;
            EXPECT_EQ(parallel.num_zero_pivots, expected_replaced) << c.name;
            EXPECT_EQ(parallel.num_facts_zero_pivots, expected_facts) << c.name;
        }
    }
}

}  // namespace
