// Supply-chain dual generators and the run of the two dual programs.
//
// The transposing generators write the primal's constraint rows as columns
// of the dual, at the positions given in supply_chain_dual.h. The dual
// instance draws its data with the primal's data generators in the primal's
// order, so it is the dual of exactly the instance that the primal programs
// build from the same sizes. The run checks the four bare sizes, builds the
// dual in general form, writes it as MPS and prints the result lines of an
// unsolved problem. Library errors propagate to the caller.
#include "supply_chain_dual.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

#include "MatrixQuorvex.h"
#include "ResultLines.h"
#include "supply_chain.h"

// ---------------- sizes ----------------

bool supply_chain_dual_sizes_supported(int S, int P, int C, int K) {
    if (S < 1 || P < 1 || C < 1 || K < 1) return false;
    const long long s = S, p = P, c = C, k = K;
    const long long t = p * (s + c);
    const long long m = s + p + t;
    const long long cols = s + 2 * p + 3 * c + 3 * t;  // the larger, quadratic form
    const long long rows = t + c;
    const long long counts[] = {
        t,
        m,
        cols,
        5 * t + p * c + 3 * c,       // triplets of a scenario block
        2 * (s + p) + 3 * t + c,     // a cost vector
        k * rows + m,                // all rows; also the quadratic values
        2 * m + k * cols + m,        // all variables, linking slacks included
    };
    for (long long count : counts)
        if (count > INT_MAX) return false;
    return true;
}

// ---------------- transposed triplets ----------------

// The balance and demand triplets are the primal's with rows and columns
// exchanged.
void createBalancePfacilityDual(int S, int P, int C, int* rows, int* cols, int* vals,
                                int count) {
    createBalancePfacility(S, P, C, cols, rows, vals, count);
}

void createDemandClientNDual(int S, int P, int C, int* rows, int* cols, int* vals, int start,
                             int count) {
    createDemandClientN(S, P, C, cols, rows, vals, start, count);
}

void createCapacitySPyDual(int* rows, int* cols, int* vals, int n) {
    for (int i = 0; i < n; ++i) {
        rows[i] = i;
        cols[i] = i;
        vals[i] = std::rand() % 100 + 250;
    }
}

void createCapacitySPxHDual(int S, int P, int C, int* rows, int* cols, int* vals,
                            int /*arcs*/, int n) {
    const int inflows = S * P;
    for (int a = 0; a < n; ++a) {
        const int source = a < inflows ? a / P : S + (a - inflows) / C;  // the site it leaves
        rows[a] = a;
        cols[a] = P + C + source;
        vals[a] = 1;
    }
}

// ---------------- data vectors ----------------

void createDualCost(int S, int P, int C, int K, double* invest, double* shortage,
                    double* transport, double** cost, int sites, int arcs, int tail,
                    int blockCols) {
    createCost(S, P, C, K, invest, shortage, transport, cost, sites, arcs, tail, blockCols);
}

void createDemandD(int C, int K, double** demand) { createDemand(C, K, demand); }

// ---------------- the dual instance ----------------

const SupplyChainDualVariant NURVELTA_DUAL = {true, "INICIA Dual Quadratico",
                                              "Solve Problem *****************+ ", "Nurvelta"};
const SupplyChainDualVariant DORVESSA_DUAL = {false, "INICIA Dual", "Solve Problem ** ",
                                              "Dorvessa"};

namespace {

// Triplets of one generated segment (ints, local numbering).
struct Triplets {
    std::vector<int> rows, cols, vals;
    explicit Triplets(int nz) : rows(nz), cols(nz), vals(nz) {}
};

}  // namespace

void build_supply_chain_dual(const SupplyChainDualVariant& variant, int S, int P, int C, int K,
                             std::ostream& out, SupplyChainDual& dual) {
    const bool quadratic = variant.quadratic;
    const int T = supply_chain_arcs(S, P, C);
    const int sites = S + P;
    const int m = sites + T;                   // first-stage variables of the primal
    const int rowsK = supply_chain_dual_block_rows(S, P, C);
    const int colsK = supply_chain_dual_block_cols(S, P, C, quadratic);
    const int nzK = supply_chain_dual_block_triplets(S, P, C, quadratic);
    const int costLength = supply_chain_dual_cost_length(S, P, C);
    // columns of a scenario block
    const int nu0 = P, sigma0 = P + C, rho0 = P + C + sites, z0 = rho0 + T;
    const int yhat0 = S + 2 * P + 2 * C + 2 * T;

    std::srand(50);

    out << "numBlocks= " << K << std::endl;
    out << "supplyN= " << S << std::endl;
    out << "Pfacility= " << P << std::endl;
    out << "ClientN= " << C << std::endl;
    out << "numVarx= " << T << std::endl;
    if (quadratic) {
        out << "numVary= " << sites << std::endl;
        out << "1stStage= " << m << std::endl;
        out << "numVarBlock from primal= " << costLength << std::endl;
        out << "numVarz= " << sites + C + T << std::endl;
    }

    // ---- data, drawn in the primal's order ----
    Triplets flowRows(T + P * C + C);  // segments 1 and 2: balance and demand transposed
    Triplets capacity(sites);          // site capacities, for the linking blocks
    Triplets sources(T);               // segment 3: the source site of every arc
    std::vector<double> invest(sites), shortage(C), transport(T);
    std::vector<std::vector<double>> costStore(K, std::vector<double>(costLength, 0.0));
    std::vector<std::vector<double>> demandStore(K, std::vector<double>(C, 0.0));
    std::vector<double*> cost(K), demand(K);
    for (int k = 0; k < K; ++k) {
        cost[k] = costStore[k].data();
        demand[k] = demandStore[k].data();
    }

    createBalancePfacilityDual(S, P, C, flowRows.rows.data(), flowRows.cols.data(),
                               flowRows.vals.data(), T);
    createDemandClientNDual(S, P, C, flowRows.rows.data(), flowRows.cols.data(),
                            flowRows.vals.data(), T, C);
    createCapacitySPyDual(capacity.rows.data(), capacity.cols.data(), capacity.vals.data(),
                          sites);
    createCapacitySPxHDual(S, P, C, sources.rows.data(), sources.cols.data(),
                           sources.vals.data(), T, T);
    createInvestmentSP(invest.data(), sites);
    createShortageC(C, shortage.data());
    createTransportationSPyPC(S, P, transport.data(), T);
    createDualCost(S, P, C, K, invest.data(), shortage.data(), transport.data(), cost.data(),
                   sites, T, sites + C + T, costLength);
    createDemandD(C, K, demand.data());

    // Quadratic values: 2/K for the K (T + C) yhat columns, 2 for the m xhat.
    const double weight = 1.0 / K;
    std::vector<double> quadValues;
    if (quadratic) {
        out << " numQsim = " << m + K * rowsK << std::endl;
        out << " numQsimN = " << rowsK << std::endl;
        out << " numQsimL = " << m << std::endl;
        quadValues.assign(m + K * rowsK, 2.0);
        for (int i = 0; i < K * rowsK; ++i) quadValues[i] = 2 * weight;
    }

    // ---- blocks: w, the K scenario blocks, xhat ----
    dual.numBlocks = quadratic ? K + 2 : K + 1;
    dual.N = new MatrixQuorvex[dual.numBlocks];
    dual.L = new MatrixQuorvex[dual.numBlocks];
    int* irowa = nullptr;
    int* icola = nullptr;
    double* a = nullptr;
    dual.N[0].create_general_matrix_format_ija(0, m, 0, irowa, icola, a);
    for (int b = 1; b <= K; ++b) {
        dual.N[b].create_general_matrix_format_ija(rowsK, colsK, nzK, irowa, icola, a);
        int e = 0;
        for (std::size_t i = 0; i < flowRows.rows.size(); ++i, ++e) {  // pi and nu
            irowa[e] = flowRows.rows[i];
            icola[e] = flowRows.cols[i];
            a[e] = flowRows.vals[i];
        }
        for (int arc = 0; arc < T; ++arc, ++e) {  // minus sigma of the arc's source site
            irowa[e] = sources.rows[arc];
            icola[e] = sources.cols[arc];
            a[e] = -sources.vals[arc];
        }
        for (int arc = 0; arc < T; ++arc, ++e) {  // minus rho of the arc
            irowa[e] = arc;
            icola[e] = rho0 + arc;
            a[e] = -1.0;
        }
        for (int r = 0; r < rowsK; ++r, ++e) {  // z, the dual slack of the flow or shortage
            irowa[e] = r;
            icola[e] = z0 + r;
            a[e] = 1.0;
        }
        if (quadratic)
            for (int r = 0; r < rowsK; ++r, ++e) {  // minus the quadratic term times yhat
                irowa[e] = r;
                icola[e] = yhat0 + r;
                a[e] = -quadValues[r];
            }
    }
    if (quadratic) dual.N[K + 1].create_general_matrix_format_ija(0, m, 0, irowa, icola, a);

    // ---- linking blocks: -w, the capacity duals of every scenario, -2 xhat ----
    dual.L[0].create_general_matrix_format_ija(m, m, m, irowa, icola, a);
    for (int j = 0; j < m; ++j) {
        irowa[j] = j;
        icola[j] = j;
        a[j] = -1.0;
    }
    for (int b = 1; b <= K; ++b) {
        dual.L[b].create_general_matrix_format_ija(m, colsK, m, irowa, icola, a);
        for (int i = 0; i < sites; ++i) {  // opening of site i: capacity times sigma_i
            irowa[i] = capacity.rows[i];
            icola[i] = sigma0 + capacity.cols[i];
            a[i] = capacity.vals[i];
        }
        for (int arc = 0; arc < T; ++arc) {  // capacity of an arc: rho_a
            irowa[sites + arc] = sites + arc;
            icola[sites + arc] = rho0 + arc;
            a[sites + arc] = 1.0;
        }
    }
    if (quadratic) {
        dual.L[K + 1].create_general_matrix_format_ija(m, m, m, irowa, icola, a);
        for (int j = 0; j < m; ++j) {
            irowa[j] = j;
            icola[j] = j;
            a[j] = -quadValues[K * rowsK];
        }
    }

    // ---- the problem ----
    dual.problem = new Quorvex();
    Quorvex& p = *dual.problem;
    double *c = nullptr, *q = nullptr, *l = nullptr, *u = nullptr;
    double *lhs = nullptr, *rhs = nullptr;
    p.create_problem(quadratic ? Quorvex::QUADRATIC : Quorvex::LINEAR, c, q, nullptr, nullptr,
                     l, u, lhs, rhs, dual.numBlocks, false, dual.N, false, dual.L);
    const double inf = p.inf;  // the default: no option is ever read

    // w: the primal upper bounds, 1 on the openings and 1e6 on the arc capacities
    for (int j = 0; j < m; ++j) c[j] = j < sites ? 1.0 : 1e6;
    if (!quadratic) {
        out << "num= " << m + K * colsK << std::endl;
        out << "numVarBlockDual" << colsK << std::endl;
    }
    for (int j = 0; j < p.numVars; ++j) {
        l[j] = 0.0;
        u[j] = inf;
        if (quadratic) q[j] = 0.0;
        if (j >= m) c[j] = 0.0;
    }
    for (int b = 1; b <= K; ++b) {
        const int first = p.varOffset[b];
        const double* demandK = demand[b - 1];
        for (int i = 0; i < P; ++i) l[first + i] = -inf;                  // pi is free
        for (int i = 0; i < C; ++i) c[first + nu0 + i] = -demandK[i];   // demand side
        if (quadratic)
            for (int r = 0; r < rowsK; ++r) q[first + yhat0 + r] = quadValues[(b - 1) * rowsK + r];
        // flow costs and shortage costs of the scenario, weighted by 1/K
        const double* costK = cost[b - 1];
        const int firstRow = p.consOffset[b];
        for (int r = 0; r < rowsK; ++r) {
            const double side = costK[m + r] * weight;
            lhs[firstRow + r] = side;
            rhs[firstRow + r] = side;
        }
    }
    if (quadratic) {
        const int first = p.varOffset[K + 1];
        for (int j = 0; j < m; ++j) q[first + j] = quadValues[K * rowsK + j];
    }
    // linking rows: the first-stage costs (opening costs, 1000 per arc capacity)
    for (int j = 0; j < m; ++j) {
        lhs[p.numBlockCons + j] = cost[0][j];
        rhs[p.numBlockCons + j] = cost[0][j];
    }
}

// ---------------- the programs ----------------

namespace {

// The usage error of the dual programs (both name Dorvessa).
[[noreturn]] void usage_error_dual() {
    std::cerr << "usage: Dorvessa need the <number of Supplies>  <number Pfailities> <number of "
                 "clients> and <number of blocks>  "
              << std::endl;
    std::cerr << "example: ./Dorvessa 4 4 3 3  \nOptinos: DDDD " << std::endl;
    std::exit(255);
}

// A size word as strtol reads it in base 10 (leading blanks and a sign, the
// digits at the start, 0 without digits); a value outside int is INT_MIN,
// which no size check accepts.
int read_size(const char* word) {
    const long value = std::strtol(word, nullptr, 10);
    return value < INT_MIN || value > INT_MAX ? INT_MIN : static_cast<int>(value);
}

}  // namespace

int run_supply_chain_dual(const SupplyChainDualVariant& variant, int argc, char** argv) {
    // ---- command line: the program and four bare sizes ----
    // exactly the four sizes: the programs take no options
    if (argc != 5) usage_error_dual();
    std::cout << variant.banner << std::endl;
    for (int i = 0; i < argc; ++i) std::cout << argv[i] << ' ';
    std::cout << std::endl;
    const int S = read_size(argv[1]), P = read_size(argv[2]);
    const int C = read_size(argv[3]), K = read_size(argv[4]);
    // The model needs at least one supplier, facility, client and scenario,
    // and counts that fit in an int; other sizes would leave the arrays
    // short.
    if (!supply_chain_dual_sizes_supported(S, P, C, K)) usage_error_dual();

    // ---- the dual instance and its MPS file ----
    SupplyChainDual dual;
    build_supply_chain_dual(variant, S, P, C, K, std::cout, dual);
    const Quorvex& problem = *dual.problem;
    dual.problem->write_mps(variant.mpsName);

    // ---- result lines of the unsolved problem ----
    print_problem_counts(problem);
    const std::clock_t before = std::clock();
    std::cout << variant.solveLine << std::endl;
    const std::clock_t after = std::clock();
    print_run_results(problem, before, after);
    return 0;
}
