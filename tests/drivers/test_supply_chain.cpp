// Supply-chain generators and the programs Tirvanis and Pelvarin.
//
// The generators are checked on tiny instances against values computed here
// from the model's description with the same srand(50) / rand() sequence.
// Each program runs as a child process in a scratch directory under the
// build tree: its exit status, its result lines, and its MPS file, which
// must equal byte for byte the file written from the same instance built
// here independently (dense blocks from the rows' meaning); that instance
// is then solved with full Cholesky and its objective compared with the
// one the program printed. Usage errors: status 255 and the exact texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MatrixQuorvex.h"
#include "Quorvex.h"
#include "expected_texts.h"
#include "run_program.h"
#include "supply_chain.h"

namespace {

using namespace drivertest;

// Indexes written by the generators are never negative and their coefficients here are 1, -1 or a
// capacity from -349 to -250, so this value can stand for a position that nobody wrote.
constexpr int SENTINEL = -777;

// The first count numbers of the sequence after srand(50).
std::vector<int> draws(int count) {
    // Reseeds the process-wide generator and leaves it count draws further on, so a caller that
    // wants the generators to start from the same sequence must call srand(50) again afterwards.
    std::srand(50);
    std::vector<int> d(count);
    for (int& v : d) v = std::rand();
    return d;
}

// S suppliers, P facilities, C clients and K scenarios. T() counts the arcs, S*P into the
// facilities and P*C out of them: S=2, P=3, C=2 gives 3 * (2 + 2) = 12. The product is plain int
// arithmetic.
struct Sizes {
    int S, P, C, K;
    int T() const { return P * (S + C); }
};

// ---------------- triplet generators ----------------

struct Triplets {
    // The three arrays run in parallel, one position per nonzero. Tests ask for one position more
    // than a generator should fill, so that a write past the end shows up as a lost SENTINEL.
    std::vector<int> rows, cols, vals;
    explicit Triplets(int nz) : rows(nz, SENTINEL), cols(nz, SENTINEL), vals(nz, SENTINEL) {}
    void expect_at(int k, int r, int c, int v) const {
        EXPECT_EQ(rows[k], r) << "position " << k;
        EXPECT_EQ(cols[k], c) << "position " << k;
        EXPECT_EQ(vals[k], v) << "position " << k;
    }
    void expect_untouched(int k) const {
        EXPECT_EQ(rows[k], SENTINEL) << "position " << k;
        EXPECT_EQ(cols[k], SENTINEL) << "position " << k;
        EXPECT_EQ(vals[k], SENTINEL) << "position " << k;
    }
};

// With T = 1 * (1 + 1) = 2 arcs the single balance row holds both nonzeros: +1 for the inflow, -1
// for the outflow.
TEST(SupplyChainGenerators, SmallestModelBalanceRow) {
    // S = P = C = 1: arc 0 supplier -> facility, arc 1 facility -> client.
    Triplets t(2);
    createBalancePfacility(1, 1, 1, t.rows.data(), t.cols.data(), t.vals.data(), 2);
    t.expect_at(0, 0, 0, 1);
    t.expect_at(1, 0, 1, -1);
}

TEST(SupplyChainGenerators, TripletsFollowTheArcs) {
    const Sizes table[] = {{1, 1, 1, 1}, {2, 3, 2, 1}, {3, 2, 4, 1}};
    for (const Sizes& z : table) {
        SCOPED_TRACE(testing::Message() << "S=" << z.S << " P=" << z.P << " C=" << z.C);
        const int S = z.S, P = z.P, C = z.C, T = z.T();

        // facility balance: inflows grouped by facility, then outflows
        Triplets bal(T + 1);
        // Columns are numbered from the first flow column, not from the start of the block. Arc
        // s*P + p goes from supplier s to facility p, arc S*P + p*C + c from facility p to client
        // c; the positions of the inflows are p*S + s instead, because they are grouped by
        // facility.
        createBalancePfacility(S, P, C, bal.rows.data(), bal.cols.data(), bal.vals.data(), T);
        for (int p = 0; p < P; ++p)
            for (int s = 0; s < S; ++s) bal.expect_at(p * S + s, p, s * P + p, 1);
        for (int p = 0; p < P; ++p)
            for (int c = 0; c < C; ++c) {
                const int arc = S * P + p * C + c;
                bal.expect_at(arc, p, arc, -1);
            }
        bal.expect_untouched(T);

        // client rows, written after the T balance positions
        Triplets dem(T + P * C + 2 * C + 1);
        // The T passed near the end is the position where writing starts. For S=2, P=3, C=2, the
        // flow from facility 2 to client 1 lands at position 12 + 1*3 + 2 = 17, in row 3 + 1 = 4
        // and column 6 + 2*2 + 1 = 11.
        createDemandClientN(S, P, C, dem.rows.data(), dem.cols.data(), dem.vals.data(), T,
                            2 * C);
        // The first T positions belong to the balance rows, which share the same arrays in a real
        // block, so this generator must leave them as they were.
        for (int k = 0; k < T; ++k) dem.expect_untouched(k);
        for (int c = 0; c < C; ++c) {
            for (int p = 0; p < P; ++p) dem.expect_at(T + c * P + p, P + c, S * P + p * C + c, 1);
            dem.expect_at(T + P * C + c, P + c, T + c, 1);           // shortage
            dem.expect_at(T + P * C + C + c, P + c, T + C + c, -1);  // surplus
        }
        dem.expect_untouched(T + P * C + 2 * C);

        // site rows: outgoing flows of each site, then one slack per site
        const int n = S + P + T;
        Triplets site(n + 1);
        // Rows count from the first site row, suppliers before facilities. The flow entries sit at
        // the position equal to their arc number, and the slacks follow in columns 2*C + T + i,
        // behind the shortages and surpluses.
        createCapacitySPxH(S, P, C, site.rows.data(), site.cols.data(), site.vals.data(), T, n,
                           2 * C);
        for (int s = 0; s < S; ++s)
            for (int p = 0; p < P; ++p) site.expect_at(s * P + p, s, s * P + p, 1);
        for (int p = 0; p < P; ++p)
            for (int c = 0; c < C; ++c) {
                const int arc = S * P + p * C + c;
                site.expect_at(arc, S + p, arc, 1);
            }
        for (int i = 0; i < S + P; ++i) site.expect_at(T + i, i, 2 * C + T + i, 1);
        site.expect_untouched(n);
    }
}

// ---------------- data generators ----------------

// The whole draw sequence of a primal program on S=2, P=3, C=2, K=2,
// against the numbers of srand(50) taken in the documented order.
TEST(SupplyChainGenerators, DataFollowTheDrawOrder) {
    // The sizes differ enough for a swapped index to show. They give T = 12 arcs, 5 sites and 10 +
    // 2 + 24 + 2 * 5 = 46 draws: two per site, one per client shortage, two per arc, then P + C
    // per scenario.
    const int S = 2, P = 3, C = 2, K = 2, T = P * (S + C), sites = S + P;
    const int cols = supply_chain_block_cols(S, P, C);
    const int total = 2 * sites + C + 2 * T + K * (P + C);
    // The extra number is the one rand() must return once the generators are done, which catches a
    // generator that draws too many or too few values.
    const std::vector<int> d = draws(total + 1);

    // draws() has moved the sequence on, so it is restarted here. From this point the calls must
    // keep their order, since each one takes up the sequence where the previous one stopped.
    std::srand(50);
    Triplets cap(sites + 1);
    createCapacitySPy(cap.rows.data(), cap.cols.data(), cap.vals.data(), sites);
    std::vector<double> invest(sites), shortage(C), transport(T);
    createInvestmentSP(invest.data(), sites);
    createShortageC(C, shortage.data());
    createTransportationSPyPC(S, P, transport.data(), T);
    // No cost or demand can be negative, so -1 marks an entry that was not written; the extra
    // column in each block guards its end.
    std::vector<std::vector<double>> cost(K, std::vector<double>(cols + 1, -1.0));
    std::vector<std::vector<double>> demand(K, std::vector<double>(C, -1.0));
    // The initializers list two blocks by hand and have to be extended if K grows, otherwise the
    // remaining pointers would be null.
    double* costTable[K] = {cost[0].data(), cost[1].data()};
    double* demandTable[K] = {demand[0].data(), demand[1].data()};
    // The argument sites + 2*C + T = 5 + 4 + 12 = 21 equals the number of columns behind the
    // flows: shortages, surpluses, site slacks and arc slacks. With the 5 + 12 + 12 columns before
    // them this makes the block's 50.
    createCost(S, P, C, K, invest.data(), shortage.data(), transport.data(), costTable, sites, T,
               sites + 2 * C + T, cols);
    createDemand(C, K, demandTable);
    EXPECT_EQ(std::rand(), d[total]) << "the generators drew a different number of values";

    int next = 0;
    for (int i = 0; i < sites; ++i) {
        // A draw ending in 34 gives the capacity 34 + 250 = 284, stored as -284 because it
        // multiplies the opening variable on the left-hand side of the site row.
        const int capacity = d[next++] % 100 + 250;
        EXPECT_GE(capacity, 250);
        EXPECT_LE(capacity, 349);
        cap.expect_at(i, i, i, -capacity);
    }
    cap.expect_untouched(sites);
    for (int i = 0; i < sites; ++i) {
        EXPECT_EQ(invest[i], (d[next++] % 100) * 1000.0 + 250000.0);
        EXPECT_GE(invest[i], 250000.0);
        EXPECT_LE(invest[i], 349000.0);
    }
    for (int c = 0; c < C; ++c) {
        EXPECT_EQ(shortage[c], (d[next++] % 6) * 1000.0 + 10000.0);
        EXPECT_GE(shortage[c], 10000.0);
        EXPECT_LE(shortage[c], 15000.0);
    }
    for (int a = 0; a < T; ++a) {
        // Fractions run from 0.0 to 1.0 in steps of 0.1.
        const double fraction = (d[next] % 11) / 10.0;  // fraction first, then the base
        // Arcs below S*P come from suppliers and cost 60 to 210 before the fraction, those to
        // clients 200 to 700.
        const int base = a < S * P ? d[next + 1] % 151 + 60 : d[next + 1] % 501 + 200;
        next += 2;
        EXPECT_EQ(transport[a], base + fraction) << "arc " << a;
    }
    // Production costs are drawn scenario by scenario inside createCost, and the demands of both
    // scenarios come after them. Costs here are still unweighted; the factor 1/K appears in
    // Instance below.
    for (int k = 0; k < K; ++k) {
        std::vector<double> prod(P);
        for (int p = 0; p < P; ++p) prod[p] = d[next++] % 250 + 550;
        for (int j = 0; j < cols; ++j) {
            double expected = 0.0;  // surpluses and slacks
            // First-stage costs, the investments and the 1000 per arc capacity, are charged in
            // block 0 and are zero in the other block, so that they are not paid once per
            // scenario.
            if (j < sites)
                expected = k == 0 ? invest[j] : 0.0;
            else if (j < sites + T)
                expected = k == 0 ? 1000.0 : 0.0;
            else if (j < sites + 2 * T) {
                // supplier s -> facility p carries p's production cost
                const int a = j - sites - T;
                // Since a = s*P + p, the remainder a % P is the receiving facility: with P = 3,
                // arc 4 goes from supplier 1 to facility 1.
                expected = transport[a] + (a < S * P ? prod[a % P] : 0.0);
            } else if (j < sites + 2 * T + C)
                expected = shortage[j - sites - 2 * T];
            EXPECT_EQ(cost[k][j], expected) << "block " << k << " column " << j;
        }
        EXPECT_EQ(cost[k][cols], -1.0) << "written past the block's columns";
    }
    for (int k = 0; k < K; ++k)
        for (int c = 0; c < C; ++c) {
            EXPECT_EQ(demand[k][c], d[next++] % 250 + 550);
            EXPECT_GE(demand[k][c], 550.0);
            EXPECT_LE(demand[k][c], 799.0);
        }
    // Confirms that the checks above consumed as many numbers as the formula for total promises,
    // which the comparison with d[total] relies on.
    EXPECT_EQ(next, total);
}

TEST(SupplyChainGenerators, SupportedSizes) {
    struct Case {
        Sizes z;
        bool supported;
    };
    // The two overflow cases: 50000 * 50001 arcs is 2500050000, above the largest 32-bit int
    // 2147483647. For 10, 10, 10 a block has 660 columns, and 4000000 blocks of them give
    // 2640000000.
    const Case table[] = {
        {{1, 1, 1, 1}, true},       {{2, 3, 4, 5}, true},       {{0, 1, 1, 1}, false},
        {{1, 0, 1, 1}, false},      {{1, 1, 0, 1}, false},      {{1, 1, 1, 0}, false},
        {{1, 1, 1, -2}, false},     {{50000, 50000, 1, 1}, false},  // arcs overflow
        {{10, 10, 10, 4000000}, false},                             // variables overflow
    };
    for (const Case& c : table)
        EXPECT_EQ(supply_chain_sizes_supported(c.z.S, c.z.P, c.z.C, c.z.K), c.supported)
            << c.z.S << " " << c.z.P << " " << c.z.C << " " << c.z.K;
}

// ---------------- the instance, built independently ----------------

// The instance of the primal programs from the meaning of its rows: dense
// blocks, the costs, bounds and right-hand sides, from the draws of
// srand(50) in the documented order.
struct Instance {
    // sites is computed from the members S and P, so those must stay declared before it. link is
    // zero for one scenario.
    int S, P, C, K, T, sites, rows, cols, link;
    std::vector<double> dense;           // rows x cols, the same in every block
    std::vector<double> c, q, u, b;      // the standard-form vectors
    Instance(const Sizes& z, bool quadratic, double linkSlackBound, double inf)
        : S(z.S), P(z.P), C(z.C), K(z.K), T(z.T()), sites(S + P) {
        rows = P + C + sites + T;
        cols = 2 * sites + 3 * T + 2 * C;
        link = (sites + T) * (K - 1);
        // Starts of the column groups: openings at 0, arc capacities, flows, shortages, surpluses,
        // site slacks, arc slacks. S=2, P=2, C=3 gives sites = 4 and T = 10, hence starts 4, 14,
        // 24, 27, 30 and 34 and 44 columns in total.
        const int cap0 = sites, flow0 = sites + T, short0 = sites + 2 * T, surp0 = short0 + C;
        const int siteSlack0 = surp0 + C, arcSlack0 = siteSlack0 + sites;
        // Starts of the row groups, with the balance rows at 0. The same sizes give 2, 5 and 9,
        // and 19 rows in total.
        const int clientRow0 = P, siteRow0 = P + C, arcRow0 = P + C + sites;
        auto arc_in = [&](int s, int p) { return s * P + p; };
        auto arc_out = [&](int p, int cl) { return S * P + p * C + cl; };

        // The draws below must keep this exact order, and the loops their nesting: swapping two
        // statements would shift every later value and the file would no longer match the
        // program's.
        std::srand(50);
        std::vector<int> capacity(sites);
        for (int& v : capacity) v = std::rand() % 100 + 250;
        std::vector<double> invest(sites), shortage(C), transport(T);
        for (double& v : invest) v = (std::rand() % 100) * 1000 + 250000;
        for (double& v : shortage) v = (std::rand() % 6) * 1000 + 10000;
        for (int a = 0; a < T; ++a) {
            // The fraction needs a statement of its own before the base: inside one expression the
            // compiler could evaluate the two rand() calls in either order.
            const double fraction = (std::rand() % 11) / 10.0;
            const int base = a < S * P ? std::rand() % 151 + 60 : std::rand() % 501 + 200;
            transport[a] = base + fraction;
        }
        // Production costs for all scenarios are drawn before the first demand, so these two loops
        // cannot be merged into one over the scenarios.
        std::vector<std::vector<double>> prod(K, std::vector<double>(P));
        for (auto& block : prod)
            for (double& v : block) v = std::rand() % 250 + 550;
        std::vector<std::vector<double>> demand(K, std::vector<double>(C));
        for (auto& block : demand)
            for (double& v : block) v = std::rand() % 250 + 550;

        // rows of a block
        dense.assign(rows * cols, 0.0);
        auto at = [&](int r, int col) -> double& { return dense[r * cols + col]; };
        for (int p = 0; p < P; ++p) {  // balance: inflow - outflow = 0
            for (int s = 0; s < S; ++s) at(p, flow0 + arc_in(s, p)) = 1;
            for (int cl = 0; cl < C; ++cl) at(p, flow0 + arc_out(p, cl)) = -1;
        }
        for (int cl = 0; cl < C; ++cl) {  // demand: inflow + shortage - surplus = demand
            for (int p = 0; p < P; ++p) at(clientRow0 + cl, flow0 + arc_out(p, cl)) = 1;
            at(clientRow0 + cl, short0 + cl) = 1;
            at(clientRow0 + cl, surp0 + cl) = -1;
        }
        // Suppliers take the first S site rows and facilities the next P. Outflows therefore fit
        // within the capacity when the site is open and must be zero when its opening variable is
        // zero.
        for (int i = 0; i < sites; ++i) {  // site: -capacity * open + outflows + slack = 0
            at(siteRow0 + i, i) = -capacity[i];
            at(siteRow0 + i, siteSlack0 + i) = 1;
        }
        for (int s = 0; s < S; ++s)
            for (int p = 0; p < P; ++p) at(siteRow0 + s, flow0 + arc_in(s, p)) = 1;
        for (int p = 0; p < P; ++p)
            for (int cl = 0; cl < C; ++cl) at(siteRow0 + S + p, flow0 + arc_out(p, cl)) = 1;
        // Bounds the flow on an arc by the capacity bought for it in the first stage.
        for (int a = 0; a < T; ++a) {  // arc: -cap + flow + slack = 0
            at(arcRow0 + a, cap0 + a) = -1;
            at(arcRow0 + a, flow0 + a) = 1;
            at(arcRow0 + a, arcSlack0 + a) = 1;
        }

        // costs, quadratic terms, bounds, right-hand sides
        const double w = 1.0 / K;
        for (int k = 0; k < K; ++k) {
            for (int j = 0; j < cols; ++j) {
                double cost = 0.0, quad = 0.0;
                if (k == 0 && j < flow0) {
                    cost = j < sites ? invest[j] : 1000.0;
                    quad = 2.0;
                } else if (j >= flow0 && j < short0) {
                    const int a = j - flow0;
                    // The sum is formed before the scaling. The result goes into a file compared
                    // byte by byte, so regrouping this expression could change a last digit.
                    cost = (transport[a] + (a < S * P ? prod[k][a % P] : 0.0)) * w;
                    quad = w + w;
                } else if (j >= short0 && j < surp0) {
                    cost = shortage[j - short0] * w;
                    quad = w + w;
                }
                c.push_back(cost);
                q.push_back(quadratic ? quad : 0.0);
                // Openings are relaxed to at most 1, arc capacities stop at 1e6, and flows,
                // shortages, surpluses and slacks have no finite upper bound.
                u.push_back(j < sites ? 1.0 : (j < flow0 ? 1e6 : inf));
            }
            for (int r = 0; r < rows; ++r)
                b.push_back(r >= clientRow0 && r < siteRow0 ? demand[k][r - clientRow0] : 0.0);
        }
        // Each linking row brings one slack column, free of cost, with the bound chosen by the
        // program. The vectors thus end with K*cols + link variables and K*rows + link right-hand
        // sides.
        for (int r = 0; r < link; ++r) {
            c.push_back(0.0);
            q.push_back(0.0);
            u.push_back(linkSlackBound);
            b.push_back(0.0);
        }
    }
};

// The instance as a problem in standard form: K blocks (nonzeros of the
// dense block row by row) and one splitting link over the first stage.
struct Model {
    // N and L are allocated here and released by the destructor; problem works on them in between.
    MatrixQuorvex* N = nullptr;
    MatrixQuorvex* L = nullptr;
    Quorvex problem;
    int nonzeros = 0;
    Model(const Sizes& z, bool quadratic, double linkSlackBound) {
        // A throwaway object supplies the default infinity, because the bounds are needed before
        // create_problem. The check after that call makes sure the problem uses the same value.
        const double inf = Quorvex().inf;  // the default, as the programs see it
        const Instance in(z, quadratic, linkSlackBound, inf);
        // Counted once, since the dense block is shared by the K scenarios; the matrices are
        // allocated with this size, so the filling loop below must apply the same nonzero test.
        for (double v : in.dense) nonzeros += v != 0.0;
        N = new MatrixQuorvex[in.K];
        for (int k = 0; k < in.K; ++k) {
            int* irowa = nullptr;
            int* icola = nullptr;
            double* a = nullptr;
            N[k].create_general_matrix_format_ija(in.rows, in.cols, nonzeros, irowa, icola, a);
            int p = 0;
            for (int r = 0; r < in.rows; ++r)
                for (int col = 0; col < in.cols; ++col)
                    if (in.dense[r * in.cols + col] != 0.0) {
                        irowa[p] = r;
                        icola[p] = col;
                        a[p++] = in.dense[r * in.cols + col];
                    }
        }
        L = new MatrixQuorvex[1];
        // The last column is inclusive: sites + T - 1 closes the first stage, openings plus arc
        // capacities, which starts at column 0.
        L[0].create_splitting_matrix(in.K, 0, in.sites + in.T - 1);
        double *c = nullptr, *q = nullptr, *u = nullptr, *b = nullptr;
        // The pointers start null and are set by this call; the vectors are filled through them
        // afterwards. q is touched for the quadratic problem alone.
        problem.create_problem(quadratic ? Quorvex::QUADRATIC : Quorvex::LINEAR, c, q, nullptr,
                               nullptr, u, b, in.K, true, N, true, L);
        EXPECT_EQ(problem.inf, inf);
        for (size_t j = 0; j < in.c.size(); ++j) {
            c[j] = in.c[j];
            u[j] = in.u[j];
            if (quadratic) q[j] = in.q[j];
        }
        for (size_t i = 0; i < in.b.size(); ++i) b[i] = in.b[i];
    }
    ~Model() {
        // The problem is released first, while the matrix arrays it was given still exist.
        problem.free_memory();
        delete[] N;
        delete[] L;
    }
};

// ---------------- the programs ----------------

// A scratch directory under the build tree (the tests' working directory);
// the system temporary one when it cannot be made there.
struct BuildTreeDir : ScratchDir {
    BuildTreeDir() {
        // The base class has already made its own directory; an early return from here simply
        // keeps that one. getcwd with a null buffer allocates the string, which is why it is freed
        // below.
        char* here = getcwd(nullptr, 0);
        if (here == nullptr) return;
        std::string pattern = std::string(here) + "/supply-chain-XXXXXX";
        std::free(here);
        // mkdtemp replaces the six X characters inside pattern, so the string holds the real name
        // only after this call.
        if (mkdtemp(&pattern[0]) == nullptr) return;
        // The directory from the base class is still empty at this point, as rmdir requires, and
        // path is then redirected so the base class looks after the new one.
        if (!path.empty()) rmdir(path.c_str());
        path = pattern;
    }
};

struct ProgramCase {
    const char* program;
    const char* path;
    const char* mps;       // name of the written file, without ".mps"
    bool quadratic;
    double linkSlackBound;
};

const ProgramCase TIRVANIS = {"Tirvanis", TIRVANIS_PATH, "Tirvanis", true, 1e-12};
const ProgramCase PELVARIN = {"Pelvarin", PELVARIN_PATH, "VrnpruebaMPS", false, 1e-8};

std::vector<std::string> command_line(const Sizes& z, const std::vector<std::string>& options) {
    std::vector<std::string> words = {"-SupplyChainEsc", std::to_string(z.S), std::to_string(z.P),
                                      std::to_string(z.C), std::to_string(z.K)};
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

// The value after label on the line that starts with it.
bool value_after(const std::vector<std::string>& lines, const std::string& label,
                 std::string& value) {
    // Labels match at the start of a line and the first match wins. Without a match, value keeps
    // its old content, so callers assert on the result before converting it.
    for (const std::string& line : lines)
        if (line.compare(0, label.size(), label) == 0) {
            value = line.substr(label.size());
            return true;
        }
    return false;
}

TEST(SupplyChainPrograms, RunWriteAndSolve) {
    struct Case {
        const ProgramCase& prog;
        Sizes z;
        std::vector<std::string> options;
        const char* gap;    // the printed options
        const char* mprec;
    };
    const Case table[] = {
        // one scenario: no linking rows, costs not weighted
        {TIRVANIS, {1, 1, 1, 1}, {}, "1e-06", "1"},
        {TIRVANIS, {2, 2, 3, 3}, {"-optim_gap", "1e-7", "-m_pw_prec", "2"}, "1e-07", "2"},
        {PELVARIN, {2, 2, 3, 3}, {"-optim_gap", "1e-7", "-m_pw_prec", "2"}, "1e-07", "2"},
        // driver options are accepted and change nothing
        {PELVARIN, {1, 2, 1, 2}, {"-out", "x", "-quad", "y"}, "1e-06", "1"},
    };
    for (const Case& c : table) {
        const Sizes& z = c.z;
        SCOPED_TRACE(testing::Message() << c.prog.program << " " << z.S << " " << z.P << " "
                                        << z.C << " " << z.K);
        // For 2, 2, 3, 3: T = 10, first = 14, 19 rows and 44 columns per block, and 14 * 2 = 28
        // linking rows. The program must then print 57 and 132 for the blocks, 85 and 160 with the
        // links.
        const int T = z.T(), first = z.S + z.P + T;
        const int rows = supply_chain_block_rows(z.S, z.P, z.C);
        const int cols = supply_chain_block_cols(z.S, z.P, z.C);
        const int link = first * (z.K - 1);

        BuildTreeDir runDir;
        const RunResult run = run_program(runDir, c.prog.path, command_line(z, c.options));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = split_lines(run.out);

        // the lines before the solver's log, in order
        const std::vector<std::string> head = {
            "INICIA",
            "numBlocks= " + std::to_string(z.K),
            "supplyN= " + std::to_string(z.S),
            "Pfacility= " + std::to_string(z.P),
            "ClientN= " + std::to_string(z.C),
            "1stStage= " + std::to_string(first),
            "Splitting format",
            "QVXnumConst = " + std::to_string(z.K * rows),
            "QVXnumVaraibles = " + std::to_string(z.K * cols),
            "QVXnumLinking = " + std::to_string(link),
            "numConstOrig = " + std::to_string(z.K * rows + link),
            "numVarOrig = " + std::to_string(z.K * cols + link),
            " optim_gap= " + std::string(c.gap),
            "init_pcgtol= -1",
            "red_pcgtol= 0.95",
            "m_pw_prec= " + std::string(c.mprec),
            "Solve Problem ** ",
        };
        // Six lines more than the head keep both groups from overlapping and make the indexing
        // below valid even for truncated output.
        ASSERT_GE(lines.size(), head.size() + 6);
        for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i;

        // the six result lines end the output
        const char* const tail[] = {"Elapsed OpenMP wall clock time: ", "Optimization CPU time: ",
                                    "Total IPit= ", "Total CGit= ", "Primal Objetive = ",
                                    "Dual objetive = "};
        const size_t t0 = lines.size() - 6;
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(lines[t0 + i].compare(0, std::string(tail[i]).size(), tail[i]), 0)
                << lines[t0 + i];
        const std::string cpu = lines[t0 + 1];
        EXPECT_EQ(cpu.substr(cpu.size() - 8), " seconds");
        std::string value;
        ASSERT_TRUE(value_after(lines, "Total IPit= ", value));
        EXPECT_GT(std::stoi(value), 0);
        ASSERT_TRUE(value_after(lines, "Primal Objetive = ", value));
        const double primal = std::stod(value);
        ASSERT_TRUE(value_after(lines, "Dual objetive = ", value));
        const double dual = std::stod(value);

        // the same instance built here: the same file, and the same optimum
        // by full Cholesky
        const std::string mpsName = std::string(c.prog.mps) + ".mps";
        ASSERT_TRUE(file_exists(runDir.file(mpsName)));
        BuildTreeDir refDir;
        // The child runs inside refDir, so the relative file name cannot collide with the
        // program's own file, and the value returned by the lambda becomes its exit status.
        const RunResult ref = run_child(refDir, [&]() {
            Model model(z, c.prog.quadratic, c.prog.linkSlackBound);
            // Status 3 separates a wrong nonzero count from a failure of the solver or the file
            // writing.
            if (model.nonzeros != supply_chain_block_triplets(z.S, z.P, z.C)) return 3;
            // Written before minimize(), so the file shows the instance as it was built.
            model.problem.write_mps(c.prog.mps);
            model.problem.type_comp_dy = Quorvex::FULL_CHOL;
            model.problem.minimize();
            // When a standard form exists, its constant is held apart from primal_obj and has to
            // be added to get the objective of the original problem.
            const double constant =
                model.problem.stdForm != nullptr ? model.problem.stdForm->objConstant : 0.0;
            // The leading newline puts the label at the start of a line whatever the solver
            // printed before, as value_after needs; 17 digits carry a double through text
            // unchanged.
            std::printf("\nreference objective %.17g\n", model.problem.primal_obj + constant);
            return 0;
        });
        ASSERT_EQ(ref.status, 0) << ref.err;
        ASSERT_TRUE(file_exists(refDir.file(mpsName)));
        EXPECT_EQ(read_file(runDir.file(mpsName)), read_file(refDir.file(mpsName)));
        std::string refValue;
        ASSERT_TRUE(value_after(split_lines(ref.out), "reference objective ", refValue));
        const double expected = std::stod(refValue);
        // Printing six significant digits can cost a relative error of up to 5e-6, so the
        // tolerance covers the rounding as well as the solver's gap.
        EXPECT_NEAR(primal, expected, 1e-5 * std::fabs(expected));
        EXPECT_NEAR(dual, expected, 1e-5 * std::fabs(expected));
    }
}

// The file is written before the options are read: an "-inf" option changes
// the solver's infinity, not the bounds in the file.
TEST(SupplyChainPrograms, OptionsDoNotReachTheFile) {
    const Sizes z = {1, 1, 1, 2};
    BuildTreeDir plain, withInf;
    // Zero iterations keep the runs short; the file is complete without any solving.
    const RunResult a = run_program(plain, PELVARIN.path, command_line(z, {"-maxiter", "0"}));
    const RunResult b =
        run_program(withInf, PELVARIN.path, command_line(z, {"-inf", "1e20", "-maxiter", "0"}));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const std::string name = std::string(PELVARIN.mps) + ".mps";
    ASSERT_TRUE(file_exists(plain.file(name)));
    EXPECT_EQ(read_file(plain.file(name)), read_file(withInf.file(name)));
    // Shows that the options did take effect in the solver. Otherwise equal files could just mean
    // that they had been ignored.
    EXPECT_NE(b.out.find("Total IPit= 0\n"), std::string::npos);
}

TEST(SupplyChainPrograms, UsageErrors) {
    const std::string help = expected_help(SUPPLY_CHAIN_HELP_FIRST);
    // Both programs are held to these same texts, so the name Pelvarin is expected from Tirvanis
    // too.
    const std::string tooFew = expected_too_few("Pelvarin", "-SupplyChainEsc");
    const std::string scan = expected_scan_usage("Pelvarin");
    const Sizes small = {1, 1, 1, 2};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"no words", {}, tooFew},
        {"five words", {"-SupplyChainEsc", "1", "1", "1"}, tooFew},
        {"unknown name", command_line(small, {"-bogus", "1"}), scan},
        {"electric keyword", {"-ElectricEsc", "2", "2", "2", "2"}, scan},
        {"size not a number", {"-SupplyChainEsc", "1", "x", "1", "1"}, scan},
        {"no client", {"-SupplyChainEsc", "1", "1", "0", "2"}, scan},
        {"no scenario", {"-SupplyChainEsc", "1", "1", "1", "0"}, scan},
        {"negative supplier count", {"-SupplyChainEsc", "-1", "1", "1", "1"}, scan},
        // pass the scan, fail in the option reader, before anything is drawn
        {"unreadable option value", command_line(small, {"-rho", "abc"}), READER_USAGE_ERR},
        {"option value out of range", command_line(small, {"-maxiter", "5", "-m_pw_prec", "101"}),
         READER_USAGE_ERR},
    };
    for (const ProgramCase* prog : {&TIRVANIS, &PELVARIN})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << prog->program << ": " << c.what);
            BuildTreeDir dir;
            const RunResult r = run_program(dir, prog->path, c.args);
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, c.err);
            EXPECT_FALSE(file_exists(dir.file(std::string(prog->mps) + ".mps")));
            // Standard output must be the help and nothing else, so not even the first progress
            // line may appear before the arguments are refused.
            EXPECT_EQ(r.out, help);
        }
}

}  // namespace
