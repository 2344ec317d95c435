// Electric generators on a tiny instance, against values computed here from
// the model's description with the same srand(50) / rand() sequence: the
// blocks' dense matrices row by row, the triplet order, every data vector,
// the number and order of the draws, and the size checks.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ElectricGenerators.h"

namespace {

constexpr int SENTINEL = -777;

struct Triplets {
    std::vector<int> rows, cols, vals;
    explicit Triplets(int nz) : rows(nz, SENTINEL), cols(nz, SENTINEL), vals(nz, SENTINEL) {}
};

// Dense matrix of the triplets; every position must have been written,
// inside the block, and no cell twice.
std::vector<int> dense_of(const Triplets& t, int m, int n) {
    std::vector<int> dense(m * n, 0);
    std::vector<int> seen(m * n, 0);
    for (size_t p = 0; p < t.rows.size(); ++p) {
        EXPECT_NE(t.vals[p], SENTINEL) << "position " << p << " not written";
        EXPECT_TRUE(t.rows[p] >= 0 && t.rows[p] < m && t.cols[p] >= 0 && t.cols[p] < n)
            << "position " << p;
        if (t.rows[p] < 0 || t.rows[p] >= m || t.cols[p] < 0 || t.cols[p] >= n) continue;
        const int cell = t.rows[p] * n + t.cols[p];
        EXPECT_EQ(seen[cell]++, 0) << "cell written twice at position " << p;
        dense[cell] = t.vals[p];
    }
    return dense;
}

// The first count numbers of the sequence after srand(50).
std::vector<int> draws(int count) {
    std::srand(50);
    std::vector<int> d(count);
    for (int& v : d) v = std::rand();
    return d;
}

const int F = 2, T = 2, M = 3, S = 3;

// Block 0, from the model: minimum capacity sum x - surplus = 3T; budget
// sum B x + slack = 3000T; capacity -x_t + sum_m y_tm + slack = 0; demand
// sum_t y_tm = d_m.
TEST(ElectricGenerators, FirstStageBlockMatchesTheModel) {
    const int m = electric_block0_rows(F, T, M), n = electric_block0_cols(F, T, M);
    const int nz = electric_block0_triplets(F, T, M);
    ASSERT_EQ(m, 7);
    ASSERT_EQ(n, 12);
    ASSERT_EQ(nz, 2 + 2 * (2 + 6 + 2));

    const std::vector<int> d = draws(T);
    std::srand(50);
    Triplets t(nz);
    crearN1_MINCAP(T, t.rows.data(), t.cols.data(), t.vals.data());
    crearN1_BUDGET(T, t.rows.data(), t.cols.data(), t.vals.data());
    crearN1_VarX(T, F, t.rows.data(), t.cols.data(), t.vals.data());
    crearN1_VarYa(T, M, F, t.rows.data(), t.cols.data(), t.vals.data());
    crearN1_VarYb(T, M, F, t.rows.data(), t.cols.data(), t.vals.data());
    crearN1_holguras(T, M, F, t.rows.data(), t.cols.data(), t.vals.data());

    auto y = [](int tech, int mode) { return T + tech * M + mode; };
    const int slack0 = T * (M + 1);  // slack of row i in slack0 + i
    std::vector<int> want(m * n, 0);
    auto at = [&](int i, int j) -> int& { return want[i * n + j]; };
    for (int k = 0; k < T; ++k) {
        at(0, k) = 1;
        at(1, k) = d[k] % 100 + 5;
    }
    at(0, slack0 + 0) = -1;
    at(1, slack0 + 1) = 1;
    for (int k = 0; k < T; ++k) {
        at(F + k, k) = -1;
        for (int md = 0; md < M; ++md) at(F + k, y(k, md)) = 1;
        at(F + k, slack0 + F + k) = 1;
    }
    for (int md = 0; md < M; ++md)
        for (int k = 0; k < T; ++k) at(F + T + md, y(k, md)) = 1;
    EXPECT_EQ(dense_of(t, m, n), want);

    // The order of the triplets: the segments one after the other; y by
    // technology then mode in the capacity rows, by mode then technology in
    // the demand rows.
    std::vector<int> rows_in_order;
    for (int k = 0; k < T; ++k) rows_in_order.push_back(0);
    for (int k = 0; k < T; ++k) rows_in_order.push_back(1);
    for (int k = 0; k < T; ++k) rows_in_order.push_back(F + k);
    for (int k = 0; k < T; ++k)
        for (int md = 0; md < M; ++md) rows_in_order.push_back(F + k);
    for (int md = 0; md < M; ++md)
        for (int k = 0; k < T; ++k) rows_in_order.push_back(F + T + md);
    for (int i = 0; i < F + T; ++i) rows_in_order.push_back(i);
    EXPECT_EQ(t.rows, rows_in_order);
    const int yb = T * (F + M + 1);  // first demand-row entry
    EXPECT_EQ(t.cols[yb + 1], y(1, 0));
    EXPECT_EQ(t.cols[yb + T], y(0, 1));
}

// Blocks 1 .. S-1: capacity -x_t + sum_m y_tm + slack = 0, demand
// sum_t y_tm = d_m; no first-stage rows and no draws.
TEST(ElectricGenerators, SecondStageBlockMatchesTheModel) {
    const int m = electric_block_rows(T, M), n = electric_block_cols(T, M);
    const int nz = electric_block_triplets(T, M);
    ASSERT_EQ(m, 5);
    ASSERT_EQ(n, 10);
    ASSERT_EQ(nz, 16);
    const int first_draw = draws(1)[0];
    std::srand(50);
    Triplets t(nz);
    crearN2_VarX(T, t.rows.data(), t.cols.data(), t.vals.data());
    crearN2_VarYa(T, M, t.rows.data(), t.cols.data(), t.vals.data());
    crearN2_VarYb(T, M, t.rows.data(), t.cols.data(), t.vals.data());
    crearN2_holguras(T, M, t.rows.data(), t.cols.data(), t.vals.data());
    EXPECT_EQ(std::rand(), first_draw) << "the second-stage triplets draw nothing";

    std::vector<int> want(m * n, 0);
    for (int k = 0; k < T; ++k) {
        want[k * n + k] = -1;
        for (int md = 0; md < M; ++md) want[k * n + T + k * M + md] = 1;
        want[k * n + T * (M + 1) + k] = 1;
    }
    for (int md = 0; md < M; ++md)
        for (int k = 0; k < T; ++k) want[(T + md) * n + T + k * M + md] = 1;
    EXPECT_EQ(dense_of(t, m, n), want);
}

// The data vectors in the program's draw order (budget, investment, fuel,
// durations, demands), each against the draws it consumes; nothing is
// written past the vectors and exactly 3T + M + S*M numbers are drawn.
TEST(ElectricGenerators, DataVectorsFollowTheDrawOrder) {
    const int total = 3 * T + M + S * M;
    const std::vector<int> d = draws(total + 1);

    const int cols0 = electric_block0_cols(F, T, M), colsOther = electric_block_cols(T, M);
    const int rows0 = electric_block0_rows(F, T, M), rowsOther = electric_block_rows(T, M);
    const int blockVars = electric_block_vars(F, T, M, S);
    const int blockRows = electric_block_cons(F, T, M, S);
    const int linkRows = electric_link_rows(T, S);
    ASSERT_EQ(blockVars, cols0 + (S - 1) * colsOther);
    ASSERT_EQ(blockRows, rows0 + (S - 1) * rowsOther);
    ASSERT_EQ(linkRows, 4);

    const double guard = -12345.0;
    std::vector<double> invest(T + 1, guard), prod(T * M + 1, guard);
    std::vector<double> cost(blockVars + 1, guard), rhs(blockRows + linkRows + 1, guard);
    std::srand(50);
    Triplets t(electric_block0_triplets(F, T, M));
    crearN1_BUDGET(T, t.rows.data(), t.cols.data(), t.vals.data());
    createInvestment(T, invest.data());
    createProductionCost(T, M, prod.data());
    createCost(T, M, S, cols0, colsOther, blockVars, invest.data(), prod.data(), cost.data());
    createDemand(T, M, S, F, rows0, rowsOther, blockRows, linkRows, rhs.data());
    EXPECT_EQ(std::rand(), d[total]) << "draw count";

    // investment and production costs
    std::vector<double> fuel(T), dur(M);
    for (int k = 0; k < T; ++k) {
        EXPECT_EQ(invest[k], d[T + k] % 20 + 5);
        fuel[k] = (d[2 * T + k] % 300) / 100.0;
    }
    for (int md = 0; md < M; ++md) dur[md] = d[3 * T + md] % 8;
    for (int md = 0; md < M; ++md)
        for (int k = 0; k < T; ++k) EXPECT_EQ(prod[md * T + k], fuel[k] * dur[md]);

    // costs: block 0 pays the investment on x; every block pays the
    // production costs, read in column order, on its generation columns
    std::vector<double> want_cost(blockVars, 0.0);
    for (int k = 0; k < T; ++k) want_cost[k] = invest[k];
    for (int b = 0; b < S; ++b) {
        const int first = b == 0 ? 0 : cols0 + (b - 1) * colsOther;
        for (int j = 0; j < T * M; ++j) want_cost[first + T + j] = prod[j];
    }
    EXPECT_EQ(std::vector<double>(cost.begin(), cost.end() - 1), want_cost);

    // right-hand sides: first-stage rows, then per block T capacity zeros
    // and M demands, then the linking zeros
    std::vector<double> want_rhs;
    want_rhs.push_back(3 * T);
    want_rhs.push_back(3000 * T);
    for (int b = 0; b < S; ++b) {
        for (int k = 0; k < T; ++k) want_rhs.push_back(0.0);
        for (int md = 0; md < M; ++md) want_rhs.push_back(d[3 * T + M + b * M + md] % 10 + 2);
    }
    for (int i = 0; i < linkRows; ++i) want_rhs.push_back(0.0);
    EXPECT_EQ(std::vector<double>(rhs.begin(), rhs.end() - 1), want_rhs);

    EXPECT_EQ(invest[T], guard);
    EXPECT_EQ(prod[T * M], guard);
    EXPECT_EQ(cost[blockVars], guard);
    EXPECT_EQ(rhs[blockRows + linkRows], guard);
}

// One scenario: no linking rows, block 0 alone.
TEST(ElectricGenerators, SingleScenario) {
    EXPECT_EQ(electric_link_rows(T, 1), 0);
    EXPECT_EQ(electric_block_vars(F, T, M, 1), electric_block0_cols(F, T, M));
    const int rows0 = electric_block0_rows(F, T, M);
    std::vector<double> rhs(rows0, -1.0);
    std::vector<double> cost(electric_block0_cols(F, T, M), -1.0);
    std::vector<double> invest(T, 7.0), prod(T * M, 3.0);
    createCost(T, M, 1, electric_block0_cols(F, T, M), electric_block_cols(T, M),
               static_cast<int>(cost.size()), invest.data(), prod.data(), cost.data());
    createDemand(T, M, 1, F, rows0, electric_block_rows(T, M), rows0, 0, rhs.data());
    for (double v : cost) EXPECT_TRUE(v == 0.0 || v == 3.0 || v == 7.0);
    for (double v : rhs) EXPECT_NE(v, -1.0);
}

TEST(ElectricGenerators, SupportedSizes) {
    struct Case {
        int F, T, M, S;
        bool ok;
    };
    const Case cases[] = {
        {2, 1, 1, 1, true},        {2, 30, 4, 100, true},    {1, 2, 2, 2, false},
        {3, 2, 2, 2, false},       {2, 0, 2, 2, false},      {2, 2, 0, 2, false},
        {2, 2, 2, 0, false},       {2, -1, 2, 2, false},     {2, 2, 2, -3, false},
        {2, 50000, 50000, 1, false},  // T*M overflows an int
        {2, 1000, 10, 1000000, false},  // block variables overflow an int
    };
    for (const Case& c : cases)
        EXPECT_EQ(electric_sizes_supported(c.F, c.T, c.M, c.S), c.ok)
            << c.F << " " << c.T << " " << c.M << " " << c.S;
}

}  // namespace
