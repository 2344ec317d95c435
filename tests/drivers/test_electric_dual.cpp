// Electric duals and the programs Feldspur and Quenbrick.
//
// The dual generators are checked on tiny sizes against positions and
// values written here from the dual's meaning, with the numbers of the
// same srand(50) / rand() sequence drawn here one by one. The dual instance
// of both programs is checked against dense blocks, costs, bounds and sides
// written out from the primal's numbers. Strong duality: the primal
// instance, built here from the electric generators as Ambrelon builds it,
// and the dual are both solved; the dual's minimum is minus the primal's.
// Each program runs as a child process in a scratch directory: its lines
// with the unsolved values, its MPS file (equal to the one written here
// from the same dual instance), and its usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ElectricGenerators.h"
#include "MatrixQuorvex.h"
#include "Quorvex.h"
#include "electric_dual.h"
#include "electric_instance.h"
#include "expected_texts.h"
#include "run_program.h"

namespace {

using namespace drivertest;

constexpr int UNSET = -777;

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

struct Sizes {
    int F, T, M, S;
};

// The numbers of the primal instance, drawn here in the primal's order.
struct InstanceData {
    Sizes z;
    std::vector<int> budget;                    // B_t
    std::vector<double> invest, fuel, dur;
    std::vector<std::vector<double>> demand;   // d_sm, per scenario

    explicit InstanceData(const Sizes& sz) : z(sz) {
        std::srand(50);
        for (int t = 0; t < z.T; ++t) budget.push_back(std::rand() % 100 + 5);
        for (int t = 0; t < z.T; ++t) invest.push_back(std::rand() % 20 + 5);
        for (int t = 0; t < z.T; ++t) fuel.push_back((std::rand() % 300) / 100.0);
        for (int m = 0; m < z.M; ++m) dur.push_back(std::rand() % 8);
        demand.assign(z.S, std::vector<double>(z.M));
        for (auto& block : demand)
            for (double& d : block) d = std::rand() % 10 + 2;
    }
    // The production cost that the primal puts on its generation column
    // T + j: entry j of the product table, which lists technology fastest.
    double prod(int j) const { return fuel[j % z.T] * dur[j / z.T]; }
};

// ---------------- generators ----------------

// T = 2, M = 3 (so T*M = 6): every segment at its positions, nothing else
// written.
TEST(ElectricDualGenerators, TripletsAtTheirPositions) {
    const int T = 2, M = 3, F = 2, TM = 6;

    Triplets lambda(2 * T + 1);
    std::srand(50);
    crearL1_MINCAPDual(T, lambda.rows.data(), lambda.cols.data(), lambda.vals.data());
    for (int k = T; k <= 2 * T; ++k) lambda.expect_untouched(k);
    crearL1_BUDGETDual(T, lambda.rows.data(), lambda.cols.data(), lambda.vals.data());
    const InstanceData data({F, T, M, 1});  // B_t are the first T draws
    for (int t = 0; t < T; ++t) {
        lambda.expect_at(t, t, 0, 1);
        lambda.expect_at(T + t, t, 1, -data.budget[t]);
    }
    lambda.expect_untouched(2 * T);

    Triplets identity(T + 1);
    crearL2_VarXDual(T, F, identity.rows.data(), identity.cols.data(), identity.vals.data());
    for (int t = 0; t < T; ++t) identity.expect_at(t, t, t, 1);
    identity.expect_untouched(T);

    // the row of y_tm (r = t*M + m) holds -mu_t, nu_m and w_r
    Triplets block(3 * TM + 1);
    crearN2_VarYaDual(T, M, F, block.rows.data(), block.cols.data(), block.vals.data());
    for (int k = TM; k <= 3 * TM; ++k) block.expect_untouched(k);
    crearN2_VarYbDual(T, M, F, block.rows.data(), block.cols.data(), block.vals.data());
    for (int k = 2 * TM; k <= 3 * TM; ++k) block.expect_untouched(k);
    crearN2_holgurasDual(T, M, F, block.rows.data(), block.cols.data(), block.vals.data());
    for (int t = 0; t < T; ++t)
        for (int m = 0; m < M; ++m) {
            const int r = t * M + m;
            block.expect_at(r, r, t, -1);
            block.expect_at(TM + m * T + t, r, T + m, 1);
        }
    for (int j = 0; j < TM; ++j) block.expect_at(2 * TM + j, j, T + M + j, 1);
    block.expect_untouched(3 * TM);
}

// The printing form writes one line per entry, and the same triplets.
TEST(ElectricDualGenerators, PrintingIdentity) {
    Triplets silent(3), printing(3);
    crearL2_VarXDual(3, 2, silent.rows.data(), silent.cols.data(), silent.vals.data());
    std::ostringstream trace;
    crearL2_VarXDual(3, 2, printing.rows.data(), printing.cols.data(), printing.vals.data(),
                     &trace);
    EXPECT_EQ(trace.str(), "i= 0 j= 0 ->0\ni= 1 j= 1 ->1\ni= 2 j= 2 ->2\n");
    EXPECT_EQ(printing.rows, silent.rows);
    EXPECT_EQ(printing.cols, silent.cols);
    EXPECT_EQ(printing.vals, silent.vals);
}

// The sides and costs of the dual are the primal's numbers: the budget
// coefficients, investment and production costs and demands drawn as the
// primal draws them, the generation costs bit for bit as Ambrelon weights
// them, and the right-hand sides of the primal with the dual's signs.
TEST(ElectricDualGenerators, DrawLikeThePrimal) {
    const Sizes table[] = {{2, 1, 1, 1}, {2, 2, 3, 2}, {2, 3, 2, 3}};
    for (const Sizes& z : table) {
        SCOPED_TRACE(testing::Message() << "T=" << z.T << " M=" << z.M << " S=" << z.S);
        const int F = z.F, T = z.T, M = z.M, S = z.S, TM = T * M;
        const InstanceData data(z);
        const int nextDraw = std::rand();

        const int rhsLength = electric_dual_rhs_length(T, M, S);
        const int costLength = electric_dual_cost_length(F, T, M, S);
        ASSERT_EQ(rhsLength, T + S * TM);
        ASSERT_EQ(costLength, F + S * (T + M + TM) + T);
        Triplets lambda(2 * T);
        std::vector<double> invest(T), prod(TM);
        std::vector<double> rhs(rhsLength + 1, -1.0), cost(costLength + 1, -1.0);
        std::srand(50);
        crearL1_BUDGETDual(T, lambda.rows.data(), lambda.cols.data(), lambda.vals.data());
        createInvestment(T, invest.data());
        createProductionCost(T, M, prod.data());
        createRHSDual(T, M, S, rhsLength, invest.data(), prod.data(), rhs.data());
        createDualCost(T, M, S, F, F + S * (T + M + TM), TM, electric_block_cons(F, T, M, S),
                       T, cost.data());
        EXPECT_EQ(std::rand(), nextDraw) << "the dual drew other numbers than the primal";

        // Ambrelon's weighted cost of its generation column T + j in block b
        std::vector<double> primalCost(electric_block_vars(F, T, M, S));
        createCost(T, M, S, electric_block0_cols(F, T, M), electric_block_cols(T, M),
                   static_cast<int>(primalCost.size()), invest.data(), prod.data(),
                   primalCost.data());
        for (int s = 0; s < S; ++s)
            for (int j = 0; j < TM; ++j) {
                EXPECT_EQ(rhs[s * TM + j], data.prod(j) * (1.0 / S)) << "row " << s * TM + j;
                const int col = (s == 0 ? 0 : electric_block0_cols(F, T, M) +
                                                  (s - 1) * electric_block_cols(T, M)) + T + j;
                EXPECT_EQ(rhs[s * TM + j], primalCost[col] * (1.0 / S)) << "row " << s * TM + j;
            }
        for (int t = 0; t < T; ++t) EXPECT_EQ(rhs[S * TM + t], data.invest[t]);
        EXPECT_EQ(rhs[rhsLength], -1.0) << "written past the sides";

        EXPECT_EQ(cost[0], 3.0 * T);
        EXPECT_EQ(cost[1], -3000.0 * T);
        for (int s = 0; s < S; ++s)
            for (int j = 0; j < T + M + TM; ++j) {
                const bool nu = j >= T && j < T + M;
                EXPECT_EQ(cost[F + s * (T + M + TM) + j], nu ? data.demand[s][j - T] : 0.0)
                    << "scenario " << s << " column " << j;
            }
        for (int t = 0; t < T; ++t) EXPECT_EQ(cost[costLength - T + t], 0.0);
        EXPECT_EQ(cost[costLength], -1.0) << "written past the costs";
    }
}

TEST(ElectricDualGenerators, SupportedSizes) {
    const struct {
        Sizes z;
        bool supported;
    } table[] = {
        {{2, 1, 1, 1}, true},        {{2, 3, 4, 5}, true},       {{1, 1, 1, 1}, false},
        {{3, 1, 1, 1}, false},       {{2, 0, 1, 1}, false},      {{2, 1, 0, 1}, false},
        {{2, 1, 1, 0}, false},       {{2, -1, 1, 1}, false},
        // T*M = 1e6: 2 + S*2002000 + 2000 variables with the slacks
        {{2, 1000, 1000, 1072}, true},
        {{2, 1000, 1000, 1073}, false},
        {{2, 50000, 50000, 1}, false},  // T*M = 2.5e9
    };
    for (const auto& c : table)
        EXPECT_EQ(electric_dual_sizes_supported(c.z.F, c.z.T, c.z.M, c.z.S), c.supported)
            << c.z.F << " " << c.z.T << " " << c.z.M << " " << c.z.S;
}

// ---------------- the dual instance ----------------

using Dense = std::vector<std::vector<double>>;

// The block's entries summed into a dense matrix (triplet form).
Dense densify(const MatrixQuorvex& M) {
    Dense d(M.m, std::vector<double>(M.n, 0.0));
    for (int e = 0; e < M.nz; ++e) d[M.irowa[e]][M.icola[e]] += M.a[e];
    return d;
}

const char* variant_name(const ElectricDualVariant& v) {
    return v.quadratic ? "Feldspur" : "Quenbrick";
}

// The progress lines of the dual instance, from "Blocks= " on.
std::string expected_progress(const ElectricDualVariant& v, const Sizes& z) {
    const int T = z.T, M = z.M, S = z.S;
    std::ostringstream o;
    o << "Blocks= " << S << "\ntechno= " << T << "\nmodesEd= " << M
      << "\nVarBlocks= " << z.F + T * (M + 2) * S << "\nrhsDualv= " << T + S * T * M << "\n";
    if (v.quadratic)
        o << " numQsim = " << T + S * T * M << "\n numQsimN = " << T * M
          << "\n numQsimL = " << T << "\n Blocks = " << S << "\n";
    else
        for (int t = 0; t < T; ++t) o << "i= " << t << " j= " << t << " ->" << t << "\n";
    return o.str();
}

struct InstanceCase {
    const ElectricDualVariant* variant;
    Sizes z;
};

void PrintTo(const InstanceCase& c, std::ostream* os) {
    *os << variant_name(*c.variant) << " " << c.z.T << " " << c.z.M << " " << c.z.S;
}

class ElectricDualInstance : public testing::TestWithParam<InstanceCase> {};

// Blocks, linking blocks, costs, quadratic terms, bounds, sides and the
// progress lines of the dual, against the dual written out from the
// primal's numbers.
TEST_P(ElectricDualInstance, DescribesThePrimalInstance) {
    const ElectricDualVariant& variant = *GetParam().variant;
    const Sizes z = GetParam().z;
    const bool quad = variant.quadratic;
    const int F = z.F, T = z.T, M = z.M, S = z.S, TM = T * M;
    const int cols = quad ? T + M + 2 * TM : T + M + TM;
    const InstanceData data(z);
    const int nextDraw = std::rand();

    ElectricDual dual;
    std::ostringstream out;
    build_electric_dual(variant, F, T, M, S, out, dual);
    EXPECT_EQ(std::rand(), nextDraw) << "the dual drew other numbers than the primal";
    EXPECT_EQ(out.str(), expected_progress(variant, z));

    // structure
    const Quorvex& p = *dual.problem;
    const int numBlocks = quad ? S + 2 : S + 1;
    ASSERT_EQ(dual.numBlocks, numBlocks);
    EXPECT_EQ(p.typeobj, quad ? Quorvex::QUADRATIC : Quorvex::LINEAR);
    EXPECT_FALSE(p.instdForm);
    EXPECT_FALSE(p.sameN);
    EXPECT_FALSE(p.sameL);
    EXPECT_EQ(p.numBlocks, numBlocks);
    EXPECT_EQ(p.numBlockCons, S * TM);
    EXPECT_EQ(p.numBlockVars, F + S * cols + (quad ? T : 0));
    EXPECT_EQ(p.numLinkCons, T);
    EXPECT_EQ(p.numVars, p.numBlockVars + T);
    EXPECT_EQ(p.numCons, S * TM + T);

    // Scenario block: row r = t*M + m, the dual constraint of y_tm, reads
    // -mu_t + nu_m + w_r - (2/S) yhat_r.
    Dense scenario(TM, std::vector<double>(cols, 0.0));
    for (int t = 0; t < T; ++t)
        for (int m = 0; m < M; ++m) {
            const int r = t * M + m;
            scenario[r][t] = -1.0;
            scenario[r][T + m] = 1.0;
            scenario[r][T + M + r] = 1.0;
            if (quad) scenario[r][T + M + TM + r] = -(2 * (1.0 / S));
        }
    for (int b = 0; b < numBlocks; ++b) {
        SCOPED_TRACE(testing::Message() << "block " << b);
        const bool lambda = b == 0, xhat = b == S + 1;
        EXPECT_EQ(dual.N[b].type, GENERAL);
        EXPECT_EQ(dual.L[b].type, GENERAL);
        ASSERT_EQ(dual.N[b].n, lambda ? F : xhat ? T : cols);
        ASSERT_EQ(dual.L[b].m, T);
        ASSERT_EQ(dual.L[b].n, dual.N[b].n);
        if (lambda || xhat) {
            EXPECT_EQ(dual.N[b].m, 0);
            EXPECT_EQ(dual.N[b].nz, 0);
        } else {
            EXPECT_EQ(dual.N[b].nz, quad ? 4 * TM : 3 * TM);
            EXPECT_EQ(densify(dual.N[b]), scenario);
        }
        // linking row t, the dual constraint of x_t:
        // lambda_0 - B_t lambda_1 + sum_s mu^s_t - 2 xhat_t
        Dense link(T, std::vector<double>(dual.L[b].n, 0.0));
        for (int t = 0; t < T; ++t) {
            if (lambda) {
                link[t][0] = 1.0;
                link[t][1] = -data.budget[t];
            } else {
                link[t][t] = xhat ? -2.0 : 1.0;
            }
        }
        EXPECT_EQ(dual.L[b].nz, lambda ? 2 * T : T);
        EXPECT_EQ(densify(dual.L[b]), link);
    }

    // costs, quadratic terms and bounds, column by column
    const double inf = 1e128;  // the default
    EXPECT_EQ(p.inf, inf);
    for (int b = 0; b < numBlocks; ++b)
        for (int j = p.varOffset[b]; j < p.varOffset[b + 1]; ++j) {
            const int col = j - p.varOffset[b];
            double c = 0.0, q = 0.0, l = 0.0, u = 0.0;
            if (b == 0) {
                c = col == 0 ? -3.0 * T : 3000.0 * T;  // minus the primal's sides
                u = 1e6;
            } else if (b == S + 1) {
                q = 2.0;
                u = 1e11;
            } else if (col < T) {  // mu
                u = quad ? 1e10 : 1e11;
            } else if (col < T + M) {  // nu, free
                c = -data.demand[b - 1][col - T];
                l = -inf;
                u = inf;
            } else if (col < T + M + TM) {  // w
                u = quad ? 1e12 : 1e11;
            } else {  // yhat
                q = 2 * (1.0 / S);
                u = 1e12;
            }
            SCOPED_TRACE(testing::Message() << "block " << b << " column " << col);
            EXPECT_EQ(p.c[j], c);
            EXPECT_FALSE(std::signbit(p.c[j]) && p.c[j] == 0.0) << "a cost of -0";
            if (quad) {
                EXPECT_EQ(p.q[j], q);
            }
            EXPECT_EQ(p.l[j], l);
            EXPECT_EQ(p.u[j], u);
        }
    for (int j = p.numBlockVars; j < p.numVars; ++j) {
        EXPECT_EQ(p.c[j], 0.0);
        if (quad) {
            EXPECT_EQ(p.q[j], 0.0);
        }
        EXPECT_EQ(p.l[j], 0.0);
        EXPECT_EQ(p.u[j], 1e-6);
    }
    if (!quad) {
        EXPECT_EQ(p.q, nullptr);
    }

    // sides: the generation costs over S, then the investment costs
    for (int s = 0; s < S; ++s)
        for (int r = 0; r < TM; ++r) {
            const int i = s * TM + r;
            EXPECT_EQ(p.lhs[i], data.prod(r) * (1.0 / S)) << "scenario " << s << " row " << r;
            EXPECT_EQ(p.rhs[i], p.lhs[i]);
        }
    for (int t = 0; t < T; ++t) {
        EXPECT_EQ(p.lhs[S * TM + t], data.invest[t]) << "linking row " << t;
        EXPECT_EQ(p.rhs[S * TM + t], p.lhs[S * TM + t]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, ElectricDualInstance,
    testing::Values(InstanceCase{&FELDSPUR_DUAL, {2, 1, 1, 1}},
                    InstanceCase{&FELDSPUR_DUAL, {2, 3, 2, 3}},
                    InstanceCase{&QUENBRICK_DUAL, {2, 1, 1, 1}},
                    InstanceCase{&QUENBRICK_DUAL, {2, 2, 3, 2}}),
    [](const testing::TestParamInfo<InstanceCase>& info) {
        const Sizes& z = info.param.z;
        return std::string(variant_name(*info.param.variant)) + "_" + std::to_string(z.T) +
               std::to_string(z.M) + std::to_string(z.S);
    });

// ---------------- strong duality ----------------

// The primal instance as Ambrelon builds it (standard form, one splitting
// matrix), with its quadratic terms (quadratic) or without them (the LP that
// Quenbrick dualizes). The dual carries the term 2/S on every generation
// variable; Ambrelon only on those with a nonzero cost, so where a
// production cost is 0 the primal here gets 2/S as well (everyGeneration).
struct Primal : ElectricPrimal {
    Primal(const Sizes& z, bool quadratic, bool everyGeneration)
        : ElectricPrimal(z.F, z.T, z.M, z.S, quadratic, everyGeneration) {}
};

double objective(const Quorvex& p) {
    return p.primal_obj + (p.stdForm != nullptr ? p.stdForm->objConstant : 0.0);
}

// The dual is the negated Lagrangian dual (max 3T lambda_0 - 3000T lambda_1
// + sum d nu - xhat'xhat - yhat'yhat/S), so at the optimum
// dual min = -(primal min). The dual's bounds (lambda <= 1e6, linking
// slacks <= 1e-6) and the primal's (1e11, copies of x equal up to 1e-8)
// are far from binding or far below the tolerance; the dual's lower bounds
// are 0 or free, so its conversion adds no objective constant. Both are
// solved by full Cholesky to a gap of 1e-9.
TEST(ElectricDualSolve, OptimumIsMinusThePrimalOptimum) {
    const struct {
        const ElectricDualVariant* variant;
        Sizes z;
    } table[] = {
        {&FELDSPUR_DUAL, {2, 1, 1, 1}},  {&FELDSPUR_DUAL, {2, 2, 3, 2}},
        {&FELDSPUR_DUAL, {2, 3, 2, 4}},  {&QUENBRICK_DUAL, {2, 1, 1, 1}},
        {&QUENBRICK_DUAL, {2, 2, 3, 2}}, {&QUENBRICK_DUAL, {2, 3, 2, 4}},
        // durations of 0 give zero-cost generation columns
        {&FELDSPUR_DUAL, {2, 7, 5, 2}},  {&QUENBRICK_DUAL, {2, 7, 5, 2}},
    };
    for (const auto& row : table) {
        const Sizes& z = row.z;
        const bool quad = row.variant->quadratic;
        SCOPED_TRACE(testing::Message() << variant_name(*row.variant) << " " << z.T << " "
                                        << z.M << " " << z.S);
        Primal primal(z, quad, true);
        primal.p.optim_gap = 1e-9;
        primal.p.type_comp_dy = Quorvex::FULL_CHOL;
        testing::internal::CaptureStdout();
        const int primalStatus = primal.p.minimize();

        ElectricDual dual;
        std::ostringstream out;
        build_electric_dual(*row.variant, z.F, z.T, z.M, z.S, out, dual);
        dual.problem->optim_gap = 1e-9;
        dual.problem->type_comp_dy = Quorvex::FULL_CHOL;
        const int dualStatus = dual.problem->minimize();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(primalStatus, 0);
        ASSERT_EQ(dualStatus, 0);

        const double primalMin = objective(primal.p), dualMin = objective(*dual.problem);
        EXPECT_GT(primalMin, 0.0);  // costs are positive and the demand must be met
        EXPECT_NEAR(dualMin, -primalMin, 1e-7 * primalMin)
            << "primal " << primalMin << " dual " << dualMin;
        ASSERT_NE(dual.problem->stdForm, nullptr);
        EXPECT_EQ(dual.problem->stdForm->objConstant, 0.0);

        // With the quadratic terms the primal optimum is unique and the
        // dual's copies reproduce it: xhat the capacities, yhat the
        // generation of each scenario. The dual objective is flat in the
        // copies near zero (yhat^2 / S), so there they come out only to
        // about 1e-4; the others agree to 1e-5 relative.
        if (!quad) continue;
        const Quorvex& d = *dual.problem;
        const int T = z.T, TM = z.T * z.M;
        const double* x = primal.p.x;
        const double* xd = d.stdForm->xOrig;
        for (int t = 0; t < T; ++t)
            EXPECT_NEAR(xd[d.varOffset[z.S + 1] + t], x[t], 1e-3 + 1e-5 * std::fabs(x[t]))
                << "capacity " << t;
        for (int s = 0; s < z.S; ++s) {
            const int first = s == 0 ? 0
                                     : electric_block0_cols(z.F, T, z.M) +
                                           (s - 1) * electric_block_cols(T, z.M);
            for (int j = 0; j < TM; ++j) {
                const double y = x[first + T + j];
                EXPECT_NEAR(xd[d.varOffset[s + 1] + T + z.M + TM + j], y,
                            1e-3 + 1e-5 * std::fabs(y))
                    << "scenario " << s << " generation " << j;
            }
        }
    }
}

// ---------------- the programs ----------------

struct Program {
    const ElectricDualVariant* variant;
    const char* path;
};
const Program PROGRAMS[] = {{&FELDSPUR_DUAL, FELDSPUR_PATH}, {&QUENBRICK_DUAL, QUENBRICK_PATH}};

std::string mps_name(const Program& prog) { return std::string(prog.variant->mpsName) + ".mps"; }

// Standard output of a run on sizes z; the CPU-time line, whose value
// varies, is left as its label.
std::string expected_output(const Program& prog, const Sizes& z) {
    const bool quad = prog.variant->quadratic;
    const int F = z.F, T = z.T, M = z.M, S = z.S, TM = T * M;
    const int vars = F + S * (quad ? T + M + 2 * TM : T + M + TM) + (quad ? T : 0);
    std::ostringstream o;
    o << (quad ? "INICIA Electric Quadratic" : "INICIA Electric") << "\n"
      << expected_progress(*prog.variant, z);
    if (!quad) o << "aqui voy 7 \naqui voy 8 \n";
    o << "QVXnumConst = " << S * TM << "\nQVXnumVaraibles = " << vars
      << "\nQVXnumLinking = " << T << "\nnumConstOrig = " << S * TM + T
      << "\nnumVarOrig = " << vars + T << "\n optim_gap= 1e-06\ninit_pcgtol= -1"
      << "\nred_pcgtol= 0.95\nm_pw_prec= 1\nSolve Problem ** \n"
      << "Elapsed OpenMP wall clock time: -1\n"
      << CPU_LABEL << "\n"
      << "Total IPit= 0\nTotal CGit= 0\nPrimal Objetive = 0\nDual objetive = 0\n";
    return o.str();
}

// The MPS file of the dual instance of sizes z, written here with the
// infinity value inf in force.
std::string reference_mps(const Program& prog, const Sizes& z, double inf) {
    const ScratchDir dir;
    const RunResult r = run_child(dir, [&]() {
        ElectricDual dual;
        std::ostringstream progress;
        build_electric_dual(*prog.variant, z.F, z.T, z.M, z.S, progress, dual);
        dual.problem->inf = inf;
        dual.problem->write_mps(prog.variant->mpsName);
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir.file(mps_name(prog)));
}

std::vector<std::string> size_words(const Sizes& z) {
    return {"-ElectricDEsc", std::to_string(z.F), std::to_string(z.T), std::to_string(z.M),
            std::to_string(z.S)};
}

// Runs that build an instance: the lines of an unsolved problem and the MPS
// file of the instance. The options are read before the file is written:
// "-inf" changes which bounds the writer takes as infinite (the vectors
// keep the default), and the driver options change nothing.
TEST(ElectricDualPrograms, ResultLinesAndMpsFile) {
    const struct {
        Sizes z;
        std::vector<std::string> options;
        double inf;
    } table[] = {
        {{2, 2, 2, 2}, {}, 1e128},
        {{2, 1, 1, 1}, {"-out", "x", "-quad", "y", "-maxiter", "3"}, 1e128},
        {{2, 3, 2, 3}, {"-inf", "1e20"}, 1e20},
    };
    for (const Program& prog : PROGRAMS)
        for (const auto& row : table) {
            std::vector<std::string> words = size_words(row.z);
            words.insert(words.end(), row.options.begin(), row.options.end());
            SCOPED_TRACE(testing::Message() << variant_name(*prog.variant) << " T=" << row.z.T
                                            << " M=" << row.z.M << " S=" << row.z.S
                                            << " options " << row.options.size());
            const ScratchDir dir;
            const RunResult r = run_program(dir, prog.path, words);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(without_cpu_time(r.out), expected_output(prog, row.z));

            const std::string mps = dir.file(mps_name(prog));
            ASSERT_TRUE(file_exists(mps));
            EXPECT_FALSE(file_exists(dir.file("x")));
            const std::string text = read_file(mps);
            EXPECT_EQ(text.compare(0, 11 + std::string(prog.variant->mpsName).size(),
                                   std::string("NAME ") + prog.variant->mpsName + " FREE\n"),
                      0);
            EXPECT_EQ(text.find("QUADOBJ") != std::string::npos, prog.variant->quadratic);
            EXPECT_EQ(text, reference_mps(prog, row.z, row.inf));
        }
    // the "-inf" option did reach the writer: the free columns' bounds differ
    EXPECT_NE(reference_mps(PROGRAMS[0], {2, 3, 2, 3}, 1e20),
              reference_mps(PROGRAMS[0], {2, 3, 2, 3}, 1e128));
}

// Usage errors: status 255, their texts on standard error, the option help
// on standard output, and no MPS file. A command line too short, a word the
// scan does not accept, sizes the model cannot take (all before anything is
// drawn), or a solver option whose value cannot be read (after the instance
// is built, before the file is written).
TEST(ElectricDualPrograms, UsageErrors) {
    enum Kind { TOO_FEW, SCAN, READER };
    const struct {
        std::vector<std::string> words;
        Kind kind;
    } table[] = {
        {{}, TOO_FEW},
        {{"-ElectricDEsc", "2", "1", "1"}, TOO_FEW},
        {{"-ElectricEsc", "2", "1", "1", "1"}, SCAN},
        {{"-ElectricDEsc", "2", "1", "x", "1"}, SCAN},
        {{"-ElectricDEsc", "2", "1", "1", "1", "-nosuch", "1"}, SCAN},
        {{"-ElectricDEsc", "2", "1", "1", "1", "-maxiter"}, SCAN},
        {{"-ElectricDEsc", "3", "1", "1", "1"}, SCAN},
        {{"-ElectricDEsc", "2", "0", "1", "1"}, SCAN},
        {{"-ElectricDEsc", "2", "1", "1", "-1"}, SCAN},
        {{"-ElectricDEsc", "2", "50000", "50000", "1"}, SCAN},
        {{"-ElectricDEsc", "2", "1", "1", "1", "-rho", "abc"}, READER},
    };
    const std::string help = expected_help(ELECTRIC_DUAL_HELP_FIRST);
    for (const Program& prog : PROGRAMS)
        for (const auto& row : table) {
            std::string shown;
            for (const std::string& w : row.words) shown += "[" + w + "]";
            SCOPED_TRACE(testing::Message() << variant_name(*prog.variant) << " " << shown);
            const ScratchDir dir;
            const RunResult r = run_program(dir, prog.path, row.words);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, row.kind == TOO_FEW ? expected_too_few("Quenbrick", "-ElectricDEsc")
                             : row.kind == SCAN  ? expected_scan_usage("Electric")
                                                 : std::string(READER_USAGE_ERR));
            std::string before;
            if (row.kind == READER) {
                const Sizes z{2, 1, 1, 1};
                before = std::string(prog.variant->banner) + "\n" +
                         expected_progress(*prog.variant, z);
            }
            EXPECT_EQ(r.out, before + help);
            EXPECT_FALSE(file_exists(dir.file(mps_name(prog))));
        }
}

}  // namespace
