// Supply-chain generators and the run of the two primal programs.
//
// The generators write into arrays that the caller allocated, at the
// positions given in supply_chain.h; the random ones draw from rand() in a
// fixed order, so one seed and one set of sizes always give one instance.
// The primal run builds the K identical blocks in triplet form, one
// splitting linking matrix over the first-stage columns, the problem in
// standard form, writes it as MPS, reads the solver options, solves and
// prints the result lines. Library errors propagate to the caller.
#include "supply_chain.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

#include "CommandLine.h"
#include "MatrixQuorvex.h"
#include "ResultLines.h"

// ---------------- sizes ----------------

bool supply_chain_sizes_supported(int S, int P, int C, int K) {
    if (S < 1 || P < 1 || C < 1 || K < 1) return false;
    const long long s = S, p = P, c = C, k = K;
    const long long t = p * (s + c);
    const long long rows = p + c + (s + p) + t;
    const long long cols = 2 * (s + p) + 3 * t + 2 * c;
    const long long link = (s + p + t) * (k - 1);
    const long long counts[] = {
        t,                                // arcs
        rows,                             // rows of a block
        cols,                             // columns of a block
        2 * (s + p) + 5 * t + p * c + 2 * c,  // triplets of a block
        link,                             // linking rows
        cols * k + link,                  // all variables
        rows * k + link,                  // all rows
    };
    for (long long count : counts)
        if (count > INT_MAX) return false;
    return true;
}

// ---------------- triplets ----------------

void createBalancePfacility(int S, int P, int C, int* rows, int* cols, int* vals, int count) {
    const int inflows = S * P;
    for (int k = 0; k < count; ++k) {
        if (k < inflows) {  // k = p*S + s: supplier s -> facility p
            const int p = k / S, s = k % S;
            rows[k] = p;
            cols[k] = s * P + p;
            vals[k] = 1;
        } else {  // k = S*P + p*C + c: facility p -> client c
            rows[k] = (k - inflows) / C;
            cols[k] = k;
            vals[k] = -1;
        }
    }
}

void createDemandClientN(int S, int P, int C, int* rows, int* cols, int* vals, int start,
                         int count) {
    // flows from every facility into client c
    for (int c = 0; c < C; ++c)
        for (int p = 0; p < P; ++p) {
            const int k = start + c * P + p;
            rows[k] = P + c;
            cols[k] = S * P + p * C + c;
            vals[k] = 1;
        }
    // shortage, then surplus, of every client
    for (int i = 0; i < count; ++i) {
        const int k = start + P * C + i;
        const bool shortage = i < C;
        const int c = shortage ? i : i - C;
        rows[k] = P + c;
        cols[k] = start + i;
        vals[k] = shortage ? 1 : -1;
    }
}

void createCapacitySPy(int* rows, int* cols, int* vals, int n) {
    for (int i = 0; i < n; ++i) {
        rows[i] = i;
        cols[i] = i;
        vals[i] = -(std::rand() % 100) - 250;
    }
}

void createCapacitySPxH(int S, int P, int C, int* rows, int* cols, int* vals, int arcs, int n,
                        int base) {
    const int inflows = S * P;
    for (int a = 0; a < arcs; ++a) {
        rows[a] = a < inflows ? a / P : S + (a - inflows) / C;  // the site the arc leaves
        cols[a] = a;
        vals[a] = 1;
    }
    for (int j = 0; j < n - arcs; ++j) {
        rows[arcs + j] = j;
        cols[arcs + j] = base + arcs + j;
        vals[arcs + j] = 1;
    }
}

// ---------------- data vectors ----------------

void createInvestmentSP(double* invest, int n) {
    for (int i = 0; i < n; ++i) invest[i] = (std::rand() % 100) * 1000 + 250000;
}

void createShortageC(int n, double* shortage) {
    for (int c = 0; c < n; ++c) shortage[c] = (std::rand() % 6) * 1000 + 10000;
}

void createTransportationSPyPC(int S, int P, double* transport, int arcs) {
    for (int a = 0; a < arcs; ++a) {
        const double fraction = (std::rand() % 11) / 10.0;  // drawn before the base
        const int base = a < S * P ? std::rand() % 151 + 60 : std::rand() % 501 + 200;
        transport[a] = static_cast<double>(base) + fraction;
    }
}

void createCost(int S, int P, int C, int K, double* invest, double* shortage, double* transport,
                double** cost, int sites, int arcs, int tail, int blockCols) {
    double* prod = new double[P];
    const int capEnd = sites + arcs, flowEnd = capEnd + arcs, shortEnd = flowEnd + C;
    const int zeroEnd = flowEnd + tail < blockCols ? flowEnd + tail : blockCols;
    for (int k = 0; k < K; ++k) {
        for (int p = 0; p < P; ++p) prod[p] = std::rand() % 250 + 550;
        double* row = cost[k];
        const bool first = k == 0;
        for (int j = 0; j < zeroEnd; ++j) {
            if (j < sites) {
                row[j] = first ? invest[j] : 0.0;
            } else if (j < capEnd) {
                row[j] = first ? 1000.0 : 0.0;
            } else if (j < flowEnd) {
                const int a = j - capEnd;
                row[j] = transport[a] + (a < S * P ? prod[a % P] : 0.0);
            } else if (j < shortEnd) {
                row[j] = shortage[j - flowEnd];
            } else {
                row[j] = 0.0;
            }
        }
    }
    delete[] prod;
}

void createDemand(int C, int K, double** demand) {
    for (int k = 0; k < K; ++k)
        for (int c = 0; c < C; ++c) demand[k][c] = std::rand() % 250 + 550;
}

// ---------------- the primal programs ----------------

const SupplyChainPrimal TIRVANIS_PRIMAL = {Quorvex::QUADRATIC, 1e-12, "Tirvanis"};
const SupplyChainPrimal PELVARIN_PRIMAL = {Quorvex::LINEAR, 1e-8, "VrnpruebaMPS"};

namespace {

// The generated triplets of one block, in three segments of local numbers.
struct BlockTriplets {
    int nz1, nz2, nz3;          // balance and client rows; site capacities; site rows
    int *rows1, *cols1, *vals1;
    int *rows2, *cols2, *vals2;
    int *rows3, *cols3, *vals3;
};

// Creates the block in triplet form and fills it with the six segments,
// shifted into the block's numbering.
void fill_block(MatrixQuorvex& block, int S, int P, int C, const BlockTriplets& t) {
    const int T = supply_chain_arcs(S, P, C);
    const int sites = S + P;
    const int flow0 = sites + T;                    // first flow column
    const int arcSlack0 = 2 * sites + 2 * T + 2 * C;  // first arc-row slack column
    const int siteRow0 = P + C, arcRow0 = P + C + sites;
    int* irowa = nullptr;
    int* icola = nullptr;
    double* a = nullptr;
    block.create_general_matrix_format_ija(supply_chain_block_rows(S, P, C),
                                           supply_chain_block_cols(S, P, C),
                                           supply_chain_block_triplets(S, P, C), irowa, icola, a);
    int k = 0;
    for (int i = 0; i < t.nz1; ++i, ++k) {  // balance and demand rows: flows, shortages, surpluses
        irowa[k] = t.rows1[i];
        icola[k] = t.cols1[i] + flow0;
        a[k] = t.vals1[i];
    }
    for (int i = 0; i < t.nz2; ++i, ++k) {  // site rows: minus the capacity on the opening
        irowa[k] = t.rows2[i] + siteRow0;
        icola[k] = t.cols2[i];
        a[k] = t.vals2[i];
    }
    for (int i = 0; i < t.nz3; ++i, ++k) {  // site rows: outgoing flows and slacks
        irowa[k] = t.rows3[i] + siteRow0;
        icola[k] = t.cols3[i] + flow0;
        a[k] = t.vals3[i];
    }
    for (int arc = 0; arc < T; ++arc, ++k) {  // arc rows: minus the installed capacity
        irowa[k] = arcRow0 + arc;
        icola[k] = sites + arc;
        a[k] = -1.0;
    }
    for (int arc = 0; arc < T; ++arc, ++k) {  // arc rows: the flow
        irowa[k] = arcRow0 + arc;
        icola[k] = flow0 + arc;
        a[k] = 1.0;
    }
    for (int arc = 0; arc < T; ++arc, ++k) {  // arc rows: the slack
        irowa[k] = arcRow0 + arc;
        icola[k] = arcSlack0 + arc;
        a[k] = 1.0;
    }
}

}  // namespace

int run_supply_chain_primal(const SupplyChainPrimal& variant, int argc, char** argv) {
    // ---- command line ----
    usage_if_too_few_words(SUPPLY_CHAIN_FAMILY, argc);
    int outIdx = -1, mpsIdx = -1;
    bool onlyMps = false, quad = false;
    int S = 0, P = 0, C = 0, K = 0;
    read_options_Pelvarin(argc, argv, outIdx, mpsIdx, onlyMps, quad, S, P, C, K);
    // The model needs at least one supplier, facility, client and scenario,
    // and counts that fit in an int; other sizes would leave the arrays
    // short.
    if (!supply_chain_sizes_supported(S, P, C, K)) usage_error_model_scan(SUPPLY_CHAIN_FAMILY);
    // The options are read into the problem after its file is written (so
    // the file never depends on them); a bad one must stop the run before
    // anything is drawn or written.
    check_options_Quorvex(argc, argv, SUPPLY_CHAIN_FAMILY);

    std::cout << "INICIA" << std::endl;
    const int T = supply_chain_arcs(S, P, C);
    const int sites = S + P;
    const int firstStage = supply_chain_first_stage(S, P, C);
    const int blockRows = supply_chain_block_rows(S, P, C);
    const int blockCols = supply_chain_block_cols(S, P, C);
    const int linkRows = supply_chain_link_rows(S, P, C, K);

    std::srand(50);

    std::cout << "numBlocks= " << K << std::endl;
    std::cout << "supplyN= " << S << std::endl;
    std::cout << "Pfacility= " << P << std::endl;
    std::cout << "ClientN= " << C << std::endl;
    std::cout << "1stStage= " << firstStage << std::endl;

    // ---- data, drawn in a fixed order ----
    BlockTriplets t;
    t.nz1 = T + P * C + 2 * C;
    t.nz2 = sites;
    t.nz3 = sites + T;
    // The arrays are owned here and released on every way out.
    std::vector<int> rows1(t.nz1), cols1(t.nz1), vals1(t.nz1);
    std::vector<int> rows2(t.nz2), cols2(t.nz2), vals2(t.nz2);
    std::vector<int> rows3(t.nz3), cols3(t.nz3), vals3(t.nz3);
    t.rows1 = rows1.data(), t.cols1 = cols1.data(), t.vals1 = vals1.data();
    t.rows2 = rows2.data(), t.cols2 = cols2.data(), t.vals2 = vals2.data();
    t.rows3 = rows3.data(), t.cols3 = cols3.data(), t.vals3 = vals3.data();
    std::vector<double> investStore(sites), shortageStore(C), transportStore(T);
    double* invest = investStore.data();
    double* shortage = shortageStore.data();
    double* transport = transportStore.data();
    std::vector<std::vector<double>> costStore(K, std::vector<double>(blockCols, 0.0));
    std::vector<std::vector<double>> demandStore(K, std::vector<double>(C, 0.0));
    std::vector<double*> costRows(K), demandRows(K);
    for (int k = 0; k < K; ++k) {
        costRows[k] = costStore[k].data();
        demandRows[k] = demandStore[k].data();
    }
    double** cost = costRows.data();
    double** demand = demandRows.data();

    createBalancePfacility(S, P, C, t.rows1, t.cols1, t.vals1, T);
    createDemandClientN(S, P, C, t.rows1, t.cols1, t.vals1, T, 2 * C);
    createCapacitySPy(t.rows2, t.cols2, t.vals2, sites);
    createCapacitySPxH(S, P, C, t.rows3, t.cols3, t.vals3, T, firstStage, 2 * C);
    createInvestmentSP(invest, sites);
    createShortageC(C, shortage);
    createTransportationSPyPC(S, P, transport, T);
    createCost(S, P, C, K, invest, shortage, transport, cost, sites, T, sites + 2 * C + T,
               blockCols);
    createDemand(C, K, demand);

    // ---- K identical blocks and the splitting linking matrix ----
    std::unique_ptr<MatrixQuorvex[]> N(new MatrixQuorvex[K]);
    for (int k = 0; k < K; ++k) fill_block(N[k], S, P, C, t);

    std::unique_ptr<MatrixQuorvex[]> L(new MatrixQuorvex[1]);
    std::cout << "Splitting format" << std::endl;
    L[0].create_splitting_matrix(K, 0, firstStage - 1);

    // ---- the problem in standard form ----
    // Declared after the blocks, so released before them.
    std::unique_ptr<Quorvex> problem(new Quorvex());
    double *c = nullptr, *q = nullptr, *u = nullptr, *b = nullptr;
    problem->create_problem(variant.typeobj, c, q, nullptr, nullptr, u, b, K, true, N.get(), true,
                            L.get());
    const bool quadratic = variant.typeobj == Quorvex::QUADRATIC;

    // First-stage costs count once, in block 0; the scenario costs are
    // weighted by the scenario probability 1/K. The quadratic term is 2 on
    // block 0's first stage and 2/K on every other variable with a cost.
    // Bounds: 1 on the openings, 1e6 on the arc capacities, infinite on
    // the rest.
    const double weight = 1.0 / K;
    const double inf = problem->inf;
    for (int k = 0; k < K; ++k) {
        double* ck = c + k * blockCols;
        double* uk = u + k * blockCols;
        for (int j = 0; j < blockCols; ++j) {
            const bool firstStageOfBlock0 = k == 0 && j < firstStage;
            ck[j] = firstStageOfBlock0 ? cost[k][j] : cost[k][j] * weight;
            if (quadratic) {
                double* qk = q + k * blockCols;
                qk[j] = firstStageOfBlock0 ? 2.0 : (ck[j] != 0.0 ? weight + weight : 0.0);
            }
            uk[j] = j < sites ? 1.0 : (j < firstStage ? 1e6 : inf);
        }
        double* bk = b + k * blockRows;
        for (int i = 0; i < blockRows; ++i) bk[i] = 0.0;
        for (int cl = 0; cl < C; ++cl) bk[P + cl] = demand[k][cl];
    }
    const int blockVars = K * blockCols;
    for (int j = blockVars; j < blockVars + linkRows; ++j) {
        c[j] = 0.0;
        if (quadratic) q[j] = 0.0;
        u[j] = variant.linkSlackBound;
    }
    for (int i = K * blockRows; i < K * blockRows + linkRows; ++i) b[i] = 0.0;

    // The file is written before the options are read, so it never depends
    // on them.
    problem->write_mps(variant.mpsName);

    read_options_Quorvex(problem.get(), argc, argv, SUPPLY_CHAIN_FAMILY);
    problem->show_specrad = true;

    // ---- solve and report ----
    print_problem_sizes(*problem);
    const std::clock_t before = std::clock();
    problem->minimize();
    const std::clock_t after = std::clock();
    print_run_results(*problem, before, after);

    return 0;
}
