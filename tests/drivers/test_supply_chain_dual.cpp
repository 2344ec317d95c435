// Supply-chain duals and the programs Nurvelta and Dorvessa.
//
// The transposing generators are checked against the primal generators
// with rows and columns exchanged. The dual instance of both programs is
// checked on tiny sizes against dense blocks, costs, bounds and sides
// written here from the dual's meaning, with the numbers of the same
// srand(50) / rand() sequence. Strong duality: the primal instance, built
// here from the supply-chain generators as Tirvanis and Pelvarin build it,
// and the dual are both solved; the dual's minimum is minus the primal's.
// Each program runs as a child process in a scratch directory: its echo,
// its lines with the unsolved values, its MPS file (equal to the one
// written here from the same dual instance), and its usage errors.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "MatrixQuorvex.h"
#include "Quorvex.h"
#include "run_program.h"
#include "supply_chain.h"
#include "supply_chain_dual.h"

namespace {

using namespace drivertest;

constexpr int UNSET = -777;

struct Sizes {
    int S, P, C, K;
    int T() const { return P * (S + C); }
    int m() const { return S + P + T(); }
};

struct Triplets {
    std::vector<int> rows, cols, vals;
    explicit Triplets(int nz) : rows(nz, UNSET), cols(nz, UNSET), vals(nz, UNSET) {}
    void expect_at(int k, int r, int c, int v) const {
        EXPECT_EQ(rows[k], r) << "position " << k;
        EXPECT_EQ(cols[k], c) << "position " << k;
        EXPECT_EQ(vals[k], v) << "position " << k;
    }
    void expect_untouched(int k) const {
        EXPECT_TRUE(rows[k] == UNSET && cols[k] == UNSET && vals[k] == UNSET)
            << "position " << k;
    }
};

// ---------------- transposing generators ----------------

TEST(SupplyChainDualGenerators, SmallestModelByHand) {
    // S = P = C = 1, T = 2: arc 0 supplier -> facility, arc 1 facility ->
    // client; dual rows 0, 1 (flows) and 2 (shortage); columns pi 0, nu 1,
    // sigma of the supplier 2 and of the facility 3.
    Triplets t(4);
    createBalancePfacilityDual(1, 1, 1, t.rows.data(), t.cols.data(), t.vals.data(), 2);
    createDemandClientNDual(1, 1, 1, t.rows.data(), t.cols.data(), t.vals.data(), 2, 1);
    t.expect_at(0, 0, 0, 1);
    t.expect_at(1, 1, 0, -1);
    t.expect_at(2, 1, 1, 1);
    t.expect_at(3, 2, 1, 1);
    Triplets src(3);
    createCapacitySPxHDual(1, 1, 1, src.rows.data(), src.cols.data(), src.vals.data(), 2, 2);
    src.expect_at(0, 0, 2, 1);
    src.expect_at(1, 1, 3, 1);
    src.expect_untouched(2);
}

// Each transposing generator writes its primal counterpart's triplets with
// row and column exchanged: the dual's rows are the primal's columns.
TEST(SupplyChainDualGenerators, TransposeThePrimalRows) {
    const Sizes table[] = {{1, 1, 1, 1}, {2, 3, 2, 1}, {3, 2, 4, 1}};
    for (const Sizes& z : table) {
        SCOPED_TRACE(testing::Message() << "S=" << z.S << " P=" << z.P << " C=" << z.C);
        const int S = z.S, P = z.P, C = z.C, T = z.T();

        // facility balance
        Triplets primal(T), dual(T + 1);
        createBalancePfacility(S, P, C, primal.rows.data(), primal.cols.data(),
                               primal.vals.data(), T);
        createBalancePfacilityDual(S, P, C, dual.rows.data(), dual.cols.data(), dual.vals.data(),
                                   T);
        for (int k = 0; k < T; ++k) dual.expect_at(k, primal.cols[k], primal.rows[k], primal.vals[k]);
        dual.expect_untouched(T);

        // client rows: the flows and the shortages, no surpluses
        const int end = T + P * C + C;
        Triplets pd(T + P * C + 2 * C), dd(end + 1);
        createDemandClientN(S, P, C, pd.rows.data(), pd.cols.data(), pd.vals.data(), T, 2 * C);
        createDemandClientNDual(S, P, C, dd.rows.data(), dd.cols.data(), dd.vals.data(), T, C);
        for (int k = 0; k < T; ++k) dd.expect_untouched(k);
        for (int k = T; k < end; ++k) dd.expect_at(k, pd.cols[k], pd.rows[k], pd.vals[k]);
        dd.expect_untouched(end);

        // the site each arc leaves: the primal site row, shifted past pi and nu
        Triplets ps(S + P + T), ds(T + 1);
        createCapacitySPxH(S, P, C, ps.rows.data(), ps.cols.data(), ps.vals.data(), T,
                           S + P + T, 2 * C);
        createCapacitySPxHDual(S, P, C, ds.rows.data(), ds.cols.data(), ds.vals.data(), T, T);
        for (int a = 0; a < T; ++a) ds.expect_at(a, a, P + C + ps.rows[a], 1);
        ds.expect_untouched(T);
    }
}

// The capacities, costs and demands are the primal's numbers: the same
// draws, the capacity with its sign turned.
TEST(SupplyChainDualGenerators, DrawLikeThePrimal) {
    const int S = 2, P = 3, C = 2, K = 2, T = P * (S + C), sites = S + P;
    const int length = supply_chain_dual_cost_length(S, P, C);
    EXPECT_EQ(length, supply_chain_block_cols(S, P, C) - C);

    std::srand(50);
    Triplets primal(sites);
    createCapacitySPy(primal.rows.data(), primal.cols.data(), primal.vals.data(), sites);
    const int afterPrimal = std::rand();
    std::srand(50);
    Triplets dual(sites + 1);
    createCapacitySPyDual(dual.rows.data(), dual.cols.data(), dual.vals.data(), sites);
    EXPECT_EQ(std::rand(), afterPrimal);
    for (int i = 0; i < sites; ++i) dual.expect_at(i, i, i, -primal.vals[i]);
    dual.expect_untouched(sites);

    std::vector<double> invest(sites, 250000.0), shortage(C, 12000.0), transport(T);
    for (int a = 0; a < T; ++a) transport[a] = 100.5 + a;
    auto tables = [&](std::vector<std::vector<double>>& store, int n) {
        store.assign(K, std::vector<double>(n + 1, -1.0));
        return std::vector<double*>{store[0].data(), store[1].data()};
    };
    std::vector<std::vector<double>> c1, c2, d1, d2;
    std::vector<double*> cost1 = tables(c1, length), cost2 = tables(c2, length);
    std::vector<double*> dem1 = tables(d1, C), dem2 = tables(d2, C);
    std::srand(77);
    createCost(S, P, C, K, invest.data(), shortage.data(), transport.data(), cost1.data(), sites,
               T, sites + C + T, length);
    createDemand(C, K, dem1.data());
    std::srand(77);
    createDualCost(S, P, C, K, invest.data(), shortage.data(), transport.data(), cost2.data(),
                   sites, T, sites + C + T, length);
    createDemandD(C, K, dem2.data());
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(d1, d2);
    for (int k = 0; k < K; ++k) EXPECT_EQ(c2[k][length], -1.0) << "written past the vector";
}

TEST(SupplyChainDualGenerators, SupportedSizes) {
    struct Case {
        Sizes z;
        bool supported;
    } table[] = {
        {{1, 1, 1, 1}, true},       {{4, 4, 3, 3}, true},     {{0, 1, 1, 1}, false},
        {{1, 0, 1, 1}, false},      {{1, 1, 0, 1}, false},    {{1, 1, 1, 0}, false},
        {{-2, 1, 1, 1}, false},     {{1, 1, 1, INT_MIN}, false},
        // T = 2e6: (K + 1) * 6006000 variables with the slacks, at most INT_MAX
        {{1000, 1000, 1000, 356}, true},
        {{1000, 1000, 1000, 357}, false},
        {{50000, 50000, 1, 1}, false},     // T = 2.5e9
    };
    for (const Case& c : table)
        EXPECT_EQ(supply_chain_dual_sizes_supported(c.z.S, c.z.P, c.z.C, c.z.K), c.supported)
            << c.z.S << " " << c.z.P << " " << c.z.C << " " << c.z.K;
}

// ---------------- the dual instance ----------------

// The numbers of the primal instance, drawn here in the primal's order.
struct InstanceData {
    Sizes z;
    std::vector<int> capacity;
    std::vector<double> invest, shortage, transport;
    std::vector<std::vector<double>> prod, demand;  // per scenario
    int draws = 0;

    explicit InstanceData(const Sizes& sz) : z(sz) {
        const int sites = z.S + z.P, T = z.T();
        std::srand(50);
        auto draw = [&]() {
            ++draws;
            return std::rand();
        };
        for (int i = 0; i < sites; ++i) capacity.push_back(draw() % 100 + 250);
        for (int i = 0; i < sites; ++i) invest.push_back((draw() % 100) * 1000 + 250000);
        for (int c = 0; c < z.C; ++c) shortage.push_back((draw() % 6) * 1000 + 10000);
        for (int a = 0; a < T; ++a) {
            const double fraction = (draw() % 11) / 10.0;
            const int base = a < z.S * z.P ? draw() % 151 + 60 : draw() % 501 + 200;
            transport.push_back(base + fraction);
        }
        prod.assign(z.K, std::vector<double>(z.P));
        for (auto& block : prod)
            for (double& v : block) v = draw() % 250 + 550;
        demand.assign(z.K, std::vector<double>(z.C));
        for (auto& block : demand)
            for (double& v : block) v = draw() % 250 + 550;
    }
    // Flow cost of arc a in scenario k (0-based): transport plus, on a
    // supplier-to-facility arc, the production cost of the facility.
    double flow_cost(int k, int a) const {
        return transport[a] + (a < z.S * z.P ? prod[k][a % z.P] : 0.0);
    }
    // The source site of arc a.
    int source(int a) const { return a < z.S * z.P ? a / z.P : z.S + (a - z.S * z.P) / z.C; }
};

using Dense = std::vector<std::vector<double>>;

// The block's entries summed into a dense matrix (triplet form).
Dense densify(const MatrixQuorvex& M) {
    Dense d(M.m, std::vector<double>(M.n, 0.0));
    for (int e = 0; e < M.nz; ++e) d[M.irowa[e]][M.icola[e]] += M.a[e];
    return d;
}

// Scenario block k (0-based) of the dual, from what its rows say.
Dense expected_scenario_block(const Sizes& z, bool quadratic) {
    const int S = z.S, P = z.P, C = z.C, T = z.T(), sites = S + P;
    const int cols = supply_chain_dual_block_cols(S, P, C, quadratic);
    const int nu = P, sigma = P + C, rho = P + C + sites, zc = rho + T, yhat = zc + T + C;
    Dense d(T + C, std::vector<double>(cols, 0.0));
    for (int a = 0; a < T; ++a) {  // the dual constraint of flow a
        if (a < S * P) {
            d[a][a % P] = 1.0;  // into facility p
        } else {
            const int p = (a - S * P) / C, c = (a - S * P) % C;
            d[a][p] = -1.0;  // out of facility p
            d[a][nu + c] = 1.0;
        }
        const int site = a < S * P ? a / P : S + (a - S * P) / C;
        d[a][sigma + site] = -1.0;
        d[a][rho + a] = -1.0;
    }
    for (int c = 0; c < C; ++c) d[T + c][nu + c] = 1.0;  // the dual constraint of shortage c
    for (int r = 0; r < T + C; ++r) {
        d[r][zc + r] = 1.0;
        if (quadratic) d[r][yhat + r] = -(2.0 / z.K);
    }
    return d;
}

const char* variant_name(const SupplyChainDualVariant& v) {
    return v.quadratic ? "Nurvelta" : "Dorvessa";
}

struct InstanceCase {
    const SupplyChainDualVariant* variant;
    Sizes z;
};

void PrintTo(const InstanceCase& c, std::ostream* os) {
    *os << variant_name(*c.variant) << " " << c.z.S << " " << c.z.P << " " << c.z.C << " "
        << c.z.K;
}

class DualInstance : public testing::TestWithParam<InstanceCase> {};

// Blocks, linking blocks, costs, quadratic terms, bounds, sides and the
// progress lines of the dual, against the dual written out from the
// primal's numbers.
TEST_P(DualInstance, DescribesThePrimalInstance) {
    const SupplyChainDualVariant& variant = *GetParam().variant;
    const Sizes z = GetParam().z;
    const bool quad = variant.quadratic;
    const int S = z.S, P = z.P, C = z.C, K = z.K, T = z.T(), m = z.m(), sites = S + P;
    const int rowsK = T + C;
    const int cols = quad ? S + 2 * P + 3 * C + 3 * T : S + 2 * P + 2 * C + 2 * T;
    const InstanceData data(z);
    const int nextDraw = std::rand();

    SupplyChainDual dual;
    std::ostringstream out;
    build_supply_chain_dual(variant, S, P, C, K, out, dual);
    EXPECT_EQ(std::rand(), nextDraw) << "the dual drew other numbers than the primal";

    // progress lines
    std::ostringstream lines;
    lines << "numBlocks= " << K << "\nsupplyN= " << S << "\nPfacility= " << P
          << "\nClientN= " << C << "\nnumVarx= " << T << "\n";
    if (quad)
        lines << "numVary= " << sites << "\n1stStage= " << m
              << "\nnumVarBlock from primal= " << 2 * sites + 3 * T + C
              << "\nnumVarz= " << sites + C + T << "\n numQsim = " << m + K * rowsK
              << "\n numQsimN = " << rowsK << "\n numQsimL = " << m << "\n";
    else
        lines << "num= " << m + K * cols << "\nnumVarBlockDual" << cols << "\n";
    EXPECT_EQ(out.str(), lines.str());

    // structure
    const Quorvex& p = *dual.problem;
    const int numBlocks = quad ? K + 2 : K + 1;
    ASSERT_EQ(dual.numBlocks, numBlocks);
    EXPECT_EQ(p.typeobj, quad ? Quorvex::QUADRATIC : Quorvex::LINEAR);
    EXPECT_FALSE(p.instdForm);
    EXPECT_FALSE(p.sameN);
    EXPECT_FALSE(p.sameL);
    EXPECT_EQ(p.numBlocks, numBlocks);
    EXPECT_EQ(p.numBlockCons, K * rowsK);
    EXPECT_EQ(p.numBlockVars, (quad ? 2 * m : m) + K * cols);
    EXPECT_EQ(p.numLinkCons, m);
    EXPECT_EQ(p.numVars, p.numBlockVars + m);

    const Dense scenario = expected_scenario_block(z, quad);
    for (int b = 0; b < numBlocks; ++b) {
        SCOPED_TRACE(testing::Message() << "block " << b);
        const bool firstStage = b == 0 || b == K + 1;
        EXPECT_EQ(dual.N[b].type, GENERAL);
        EXPECT_EQ(dual.L[b].type, GENERAL);
        ASSERT_EQ(dual.N[b].n, firstStage ? m : cols);
        ASSERT_EQ(dual.L[b].m, m);
        ASSERT_EQ(dual.L[b].n, dual.N[b].n);
        if (firstStage) {
            EXPECT_EQ(dual.N[b].m, 0);
            EXPECT_EQ(dual.N[b].nz, 0);
        } else {
            EXPECT_EQ(dual.N[b].nz, quad ? 5 * T + P * C + 3 * C : 4 * T + P * C + 2 * C);
            EXPECT_EQ(densify(dual.N[b]), scenario);
        }
        // linking rows: -w, capacity_i sigma_i and rho_a per scenario, -2 xhat
        Dense link(m, std::vector<double>(dual.L[b].n, 0.0));
        for (int j = 0; j < m; ++j) {
            if (b == 0) link[j][j] = -1.0;
            else if (b == K + 1) link[j][j] = -2.0;
            else link[j][P + C + j] = j < sites ? data.capacity[j] : 1.0;
        }
        EXPECT_EQ(dual.L[b].nz, m);
        EXPECT_EQ(densify(dual.L[b]), link);
    }

    // costs, quadratic terms and bounds, column by column
    const double inf = 1e128;  // the default, never changed by the program
    EXPECT_EQ(p.inf, inf);
    for (int b = 0; b < numBlocks; ++b)
        for (int j = p.varOffset[b]; j < p.varOffset[b + 1]; ++j) {
            const int col = j - p.varOffset[b];
            double c = 0.0, q = 0.0, l = 0.0;
            if (b == 0) {
                c = col < sites ? 1.0 : 1e6;  // the primal upper bounds
            } else if (b == K + 1) {
                q = 2.0;
            } else if (col < P) {
                l = -inf;  // pi, free
            } else if (col < P + C) {
                c = -data.demand[b - 1][col - P];  // nu
            } else if (col >= S + 2 * P + 2 * C + 2 * T) {
                q = 2.0 / K;  // yhat
            }
            SCOPED_TRACE(testing::Message() << "block " << b << " column " << col);
            EXPECT_EQ(p.c[j], c);
            if (quad) {
                EXPECT_EQ(p.q[j], q);
            }
            EXPECT_EQ(p.l[j], l);
            EXPECT_EQ(p.u[j], inf);
        }
    for (int j = p.numBlockVars; j < p.numVars; ++j) {
        EXPECT_EQ(p.c[j], 0.0);
        if (quad) {
            EXPECT_EQ(p.q[j], 0.0);
        }
        EXPECT_EQ(p.l[j], 0.0);
        EXPECT_EQ(p.u[j], inf);
    }
    if (!quad) {
        EXPECT_EQ(p.q, nullptr);
    }

    // sides: flow and shortage costs of the scenario over K, first-stage costs
    for (int k = 0; k < K; ++k)
        for (int r = 0; r < rowsK; ++r) {
            const double cost = r < T ? data.flow_cost(k, r) : data.shortage[r - T];
            const int i = k * rowsK + r;
            EXPECT_EQ(p.lhs[i], cost * (1.0 / K)) << "scenario " << k << " row " << r;
            EXPECT_EQ(p.rhs[i], p.lhs[i]);
        }
    for (int j = 0; j < m; ++j) {
        const int i = K * rowsK + j;
        EXPECT_EQ(p.lhs[i], j < sites ? data.invest[j] : 1000.0) << "linking row " << j;
        EXPECT_EQ(p.rhs[i], p.lhs[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, DualInstance,
    testing::Values(InstanceCase{&NURVELTA_DUAL, {1, 1, 1, 1}},
                    InstanceCase{&NURVELTA_DUAL, {2, 3, 2, 3}},
                    InstanceCase{&DORVESSA_DUAL, {1, 1, 1, 1}},
                    InstanceCase{&DORVESSA_DUAL, {3, 2, 2, 2}}),
    [](const testing::TestParamInfo<InstanceCase>& info) {
        const Sizes& z = info.param.z;
        return std::string(variant_name(*info.param.variant)) + "_" + std::to_string(z.S) +
               std::to_string(z.P) + std::to_string(z.C) + std::to_string(z.K);
    });

// ---------------- strong duality ----------------

// The primal instance as Tirvanis (quadratic) and Pelvarin (linear) build
// it: K identical blocks in standard form tied by one splitting matrix.
struct Primal {
    std::vector<MatrixQuorvex> N;
    MatrixQuorvex L;
    Quorvex p;

    Primal(const Sizes& z, bool quadratic) : N(z.K) {
        const int S = z.S, P = z.P, C = z.C, K = z.K, T = z.T(), m = z.m(), sites = S + P;
        const int rows = supply_chain_block_rows(S, P, C), cols = supply_chain_block_cols(S, P, C);
        const int nz = supply_chain_block_triplets(S, P, C);
        std::srand(50);
        Triplets t1(T + P * C + 2 * C), t2(sites), t3(m);
        createBalancePfacility(S, P, C, t1.rows.data(), t1.cols.data(), t1.vals.data(), T);
        createDemandClientN(S, P, C, t1.rows.data(), t1.cols.data(), t1.vals.data(), T, 2 * C);
        createCapacitySPy(t2.rows.data(), t2.cols.data(), t2.vals.data(), sites);
        createCapacitySPxH(S, P, C, t3.rows.data(), t3.cols.data(), t3.vals.data(), T, m, 2 * C);
        std::vector<double> invest(sites), shortage(C), transport(T);
        createInvestmentSP(invest.data(), sites);
        createShortageC(C, shortage.data());
        createTransportationSPyPC(S, P, transport.data(), T);
        std::vector<std::vector<double>> costs(K, std::vector<double>(cols, 0.0));
        std::vector<std::vector<double>> demands(K, std::vector<double>(C, 0.0));
        std::vector<double*> cost(K), demand(K);
        for (int k = 0; k < K; ++k) {
            cost[k] = costs[k].data();
            demand[k] = demands[k].data();
        }
        createCost(S, P, C, K, invest.data(), shortage.data(), transport.data(), cost.data(), sites,
                   T, sites + 2 * C + T, cols);
        createDemand(C, K, demand.data());

        const int flow = sites + T, siteRow = P + C, arcRow = P + C + sites;
        const int arcSlack = 2 * sites + 2 * T + 2 * C;
        for (int k = 0; k < K; ++k) {
            int *ir, *ic;
            double* a;
            N[k].create_general_matrix_format_ija(rows, cols, nz, ir, ic, a);
            int e = 0;
            auto put = [&](int r, int c, double v) {
                ir[e] = r;
                ic[e] = c;
                a[e++] = v;
            };
            for (std::size_t i = 0; i < t1.rows.size(); ++i)
                put(t1.rows[i], t1.cols[i] + flow, t1.vals[i]);
            for (int i = 0; i < sites; ++i) put(t2.rows[i] + siteRow, t2.cols[i], t2.vals[i]);
            for (int i = 0; i < m; ++i) put(t3.rows[i] + siteRow, t3.cols[i] + flow, t3.vals[i]);
            for (int arc = 0; arc < T; ++arc) put(arcRow + arc, sites + arc, -1.0);
            for (int arc = 0; arc < T; ++arc) put(arcRow + arc, flow + arc, 1.0);
            for (int arc = 0; arc < T; ++arc) put(arcRow + arc, arcSlack + arc, 1.0);
        }
        L.create_splitting_matrix(K, 0, m - 1);

        double *c, *q, *u, *b;
        p.create_problem(quadratic ? Quorvex::QUADRATIC : Quorvex::LINEAR, c, q, nullptr,
                         nullptr, u, b, K, true, N.data(), true, &L);
        const double weight = 1.0 / K;
        for (int k = 0; k < K; ++k)
            for (int j = 0; j < cols; ++j) {
                const int v = k * cols + j;
                const bool firstStage0 = k == 0 && j < m;
                c[v] = firstStage0 ? cost[k][j] : cost[k][j] * weight;
                if (quadratic) q[v] = firstStage0 ? 2.0 : c[v] != 0.0 ? weight + weight : 0.0;
                u[v] = j < sites ? 1.0 : j < m ? 1e6 : p.inf;
            }
        for (int j = K * cols; j < p.numVars; ++j) {
            c[j] = 0.0;
            if (quadratic) q[j] = 0.0;
            u[j] = quadratic ? 1e-12 : 1e-8;
        }
        for (int i = 0; i < p.numCons; ++i) b[i] = 0.0;
        for (int k = 0; k < K; ++k)
            for (int cl = 0; cl < C; ++cl) b[k * rows + P + cl] = demand[k][cl];
    }
};

double objective(const Quorvex& p) {
    return p.primal_obj + (p.stdForm != nullptr ? p.stdForm->objConstant : 0.0);
}

// The dual objective is the negated Lagrangian dual (max b'y - u'w - 1/2
// yhat'Q yhat), so at the optimum dual min = -(primal min). The primal's
// copies of the first stage may differ by the linking slacks' bound (1e-12
// and 1e-8), far below the tolerance. Both are solved by full Cholesky to a
// gap of 1e-9 (the solves agree to about 1e-9 relative).
TEST(SupplyChainDualSolve, OptimumIsMinusThePrimalOptimum) {
    const struct {
        const SupplyChainDualVariant* variant;
        Sizes z;
    } table[] = {
        {&NURVELTA_DUAL, {1, 1, 1, 1}}, {&NURVELTA_DUAL, {2, 1, 2, 2}},
        {&DORVESSA_DUAL, {1, 1, 1, 2}}, {&DORVESSA_DUAL, {2, 2, 1, 2}},
        {&NURVELTA_DUAL, {3, 2, 3, 4}}, {&DORVESSA_DUAL, {3, 2, 3, 4}},
    };
    for (const auto& row : table) {
        const Sizes& z = row.z;
        SCOPED_TRACE(testing::Message() << variant_name(*row.variant) << " " << z.S << " "
                                        << z.P << " " << z.C << " " << z.K);
        Primal primal(z, row.variant->quadratic);
        primal.p.optim_gap = 1e-9;
        primal.p.type_comp_dy = Quorvex::FULL_CHOL;
        ASSERT_EQ(primal.p.minimize(), 0);

        SupplyChainDual dual;
        std::ostringstream out;
        build_supply_chain_dual(*row.variant, z.S, z.P, z.C, z.K, out, dual);
        dual.problem->optim_gap = 1e-9;
        dual.problem->type_comp_dy = Quorvex::FULL_CHOL;
        ASSERT_EQ(dual.problem->minimize(), 0);

        const double primalMin = objective(primal.p), dualMin = objective(*dual.problem);
        EXPECT_GT(primalMin, 0.0);  // costs are positive and the demand must be met
        EXPECT_NEAR(dualMin, -primalMin, 1e-7 * primalMin)
            << "primal " << primalMin << " dual " << dualMin;
        ASSERT_NE(dual.problem->stdForm, nullptr);
        EXPECT_EQ(dual.problem->stdForm->objConstant, 0.0);  // bounds 0 or free: no shift

        // With the quadratic terms the primal optimum is unique and the
        // dual's copies reproduce it: xhat is the first stage, yhat the
        // flows and shortages of each scenario. The dual objective (about
        // 1e7) is flat in these copies, so near zero they come out only to
        // about 0.1; the large flows agree to 1e-6.
        if (!row.variant->quadratic) continue;
        const Quorvex& d = *dual.problem;
        const int m = z.m(), T = z.T(), rowsK = T + z.C;
        const int cols = supply_chain_block_cols(z.S, z.P, z.C);
        const double* x = primal.p.x;
        const double* xd = d.stdForm->xOrig;
        for (int j = 0; j < m; ++j)
            EXPECT_NEAR(xd[d.varOffset[z.K + 1] + j], x[j], 0.1 + 1e-6 * std::fabs(x[j]))
                << "first-stage variable " << j;
        const int yhat = z.S + 2 * z.P + 2 * z.C + 2 * T;
        for (int k = 0; k < z.K; ++k)
            for (int r = 0; r < rowsK; ++r) {
                const double v = x[k * cols + m + r];  // flow r, then shortage r - T
                EXPECT_NEAR(xd[d.varOffset[k + 1] + yhat + r], v, 0.1 + 1e-6 * std::fabs(v))
                    << "scenario " << k << " row " << r;
            }
    }
}

// ---------------- the programs ----------------

struct Program {
    const SupplyChainDualVariant* variant;
    const char* path;
};
const Program PROGRAMS[] = {{&NURVELTA_DUAL, NURVELTA_PATH}, {&DORVESSA_DUAL, DORVESSA_PATH}};

const char* const USAGE_TEXT =
    "usage: Dorvessa need the <number of Supplies>  <number Pfailities> <number of clients> "
    "and <number of blocks>  \n"
    "example: ./Dorvessa 4 4 3 3  \n"
    "Optinos: DDDD \n";

// Standard output of a run on sizes z with the given words after the
// program; the CPU-time line, whose value varies, is left as its label.
std::string expected_output(const Program& prog, const std::vector<std::string>& words,
                            const Sizes& z) {
    const bool quad = prog.variant->quadratic;
    const int S = z.S, P = z.P, C = z.C, K = z.K, T = z.T(), m = z.m(), sites = S + P;
    const int cols = quad ? S + 2 * P + 3 * C + 3 * T : S + 2 * P + 2 * C + 2 * T;
    std::ostringstream o;
    o << (quad ? "INICIA Dual Quadratico" : "INICIA Dual") << "\n" << prog.path << " ";
    for (const std::string& w : words) o << w << " ";
    o << "\nnumBlocks= " << K << "\nsupplyN= " << S << "\nPfacility= " << P
      << "\nClientN= " << C << "\nnumVarx= " << T << "\n";
    if (quad)
        o << "numVary= " << sites << "\n1stStage= " << m
          << "\nnumVarBlock from primal= " << 2 * sites + 3 * T + C
          << "\nnumVarz= " << sites + C + T << "\n numQsim = " << m + K * (T + C)
          << "\n numQsimN = " << T + C << "\n numQsimL = " << m << "\n";
    else
        o << "num= " << m + K * cols << "\nnumVarBlockDual" << cols << "\n";
    o << "QVXnumConst = " << K * (T + C) << "\nQVXnumVaraibles = " << (quad ? 2 * m : m) + K * cols
      << "\nQVXnumLinking = " << m << "\nnumConstOrig = " << K * (T + C) + m << "\n"
      << (quad ? "Solve Problem *****************+ " : "Solve Problem ** ") << "\n"
      << "Elapsed OpenMP wall clock time: -1\n"
      << CPU_LABEL << "\n"
      << "Total IPit= 0\nTotal CGit= 0\nPrimal Objetive = 0\nDual objetive = 0\n";
    return o.str();
}

// The MPS file of the dual instance of sizes z, written here.
std::string reference_mps(const Program& prog, const Sizes& z) {
    const ScratchDir dir;
    const RunResult r = run_child(dir, [&]() {
        SupplyChainDual dual;
        std::ostringstream progress;
        build_supply_chain_dual(*prog.variant, z.S, z.P, z.C, z.K, progress, dual);
        dual.problem->write_mps(prog.variant->mpsName);
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir.file(std::string(prog.variant->mpsName) + ".mps"));
}

// Runs that build an instance: the words as given and the sizes they mean.
// A size word reads as strtol reads it (leading blanks, a sign, the digits
// at its start).
TEST(SupplyChainDualPrograms, EchoLinesAndMpsFile) {
    const struct {
        std::vector<std::string> words;
        Sizes z;
    } table[] = {
        {{"2", "2", "2", "1"}, {2, 2, 2, 1}},
        {{" +1", "1abc", "01", "2"}, {1, 1, 1, 2}},
        {{"2", "1", "3", "3"}, {2, 1, 3, 3}},
    };
    for (const Program& prog : PROGRAMS)
        for (const auto& row : table) {
            std::string shown;
            for (const std::string& w : row.words) shown += "[" + w + "]";
            SCOPED_TRACE(testing::Message() << variant_name(*prog.variant) << " " << shown);
            const ScratchDir dir;
            const RunResult r = run_program(dir, prog.path, row.words);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(without_cpu_time(r.out), expected_output(prog, row.words, row.z));

            const std::string mps = dir.file(std::string(prog.variant->mpsName) + ".mps");
            ASSERT_TRUE(file_exists(mps));
            const std::string text = read_file(mps);
            EXPECT_EQ(text.compare(0, 19, std::string("NAME ") + prog.variant->mpsName + " FREE\n"), 0);
            EXPECT_EQ(text.find("QUADOBJ") != std::string::npos, prog.variant->quadratic);
            EXPECT_EQ(text, reference_mps(prog, row.z));
        }
}

// Usage errors: fewer or more than four words after the program (nothing
// printed on standard output), or sizes the model cannot take: zero,
// negative, unreadable (read as 0) or too large for the counts (after the
// banner and the echo). Both end with status 255 and write no file.
TEST(SupplyChainDualPrograms, UsageErrors) {
    const struct {
        std::vector<std::string> words;
        bool echoed;
    } table[] = {
        {{}, false},
        {{"1", "1", "1"}, false},
        {{"1", "1", "1", "2", "extra"}, false},
        {{"1", "1", "1", "2", "-inf", "5"}, false},
        {{"1", "1", "1", "2", ""}, false},
        {{"0", "1", "1", "1"}, true},
        {{"1", "x", "1", "1"}, true},
        {{"1", "1", "-3", "1"}, true},
        {{"1", "1", "1", "99999999999"}, true},
        {{"100000", "100000", "100000", "1"}, true},
    };
    for (const Program& prog : PROGRAMS)
        for (const auto& row : table) {
            std::string shown;
            for (const std::string& w : row.words) shown += "[" + w + "]";
            SCOPED_TRACE(testing::Message() << variant_name(*prog.variant) << " " << shown);
            const ScratchDir dir;
            const RunResult r = run_program(dir, prog.path, row.words);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, USAGE_TEXT);
            std::string echo;
            if (row.echoed) {
                echo = std::string(prog.variant->banner) + "\n" + prog.path + " ";
                for (const std::string& w : row.words) echo += w + " ";
                echo += "\n";
            }
            EXPECT_EQ(r.out, echo);
            EXPECT_FALSE(file_exists(dir.file(std::string(prog.variant->mpsName) + ".mps")));
        }
}

}  // namespace
