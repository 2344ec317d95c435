// Electric dual generators and the run of the two dual programs.
//
// The generators write the primal's columns as rows of the dual, at the
// positions given in electric_dual.h. The dual instance draws its data with
// the primal's investment and production-cost generators in the primal's
// order, so it is the dual of exactly the instance that Ambrelon builds
// from the same sizes. The run reads the command line, builds the dual in
// general form, reads the solver options, writes it as MPS and prints the
// result lines of an unsolved problem. Library errors propagate to the caller.
#include "electric_dual.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

#include "CommandLine.h"
#include "ElectricGenerators.h"
#include "MatrixQuorvex.h"
#include "ResultLines.h"

// ---------------- sizes ----------------

bool electric_dual_sizes_supported(int F, int T, int M, int S) {
    if (F != 2 || T < 1 || M < 1 || S < 1) return false;
    const long long f = F, t = T, m = M, s = S;
    const long long tm = t * m;
    const long long cols = t + m + 2 * tm;  // the larger, quadratic form
    const long long counts[] = {
        tm,
        cols,
        4 * tm,                           // triplets of a scenario block
        s * tm + t,                       // all rows (the right-hand sides)
        f + s * (t + m + tm) + t,         // the dual cost vector
        f + s * cols + t + t,             // all variables, linking slacks included
        f + t * (m + 2) * s,              // the primal's block variables (printed)
        f + (t + m) * s,                  // the primal's block rows
    };
    for (long long count : counts)
        if (count > INT_MAX) return false;
    return true;
}

// ---------------- triplets ----------------

void crearL1_MINCAPDual(int T, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t) {
        rows[t] = t;
        cols[t] = 0;
        vals[t] = 1;
    }
}

void crearL1_BUDGETDual(int T, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t) {
        rows[T + t] = t;
        cols[T + t] = 1;
        vals[T + t] = -(std::rand() % 100) - 5;
    }
}

void crearL2_VarXDual(int T, int /*F*/, int* rows, int* cols, int* vals, std::ostream* trace) {
    for (int t = 0; t < T; ++t) {
        rows[t] = t;
        cols[t] = t;
        vals[t] = 1;
        if (trace != nullptr) *trace << "i= " << t << " j= " << t << " ->" << t << std::endl;
    }
}

void crearN2_VarYaDual(int T, int M, int /*F*/, int* rows, int* cols, int* vals) {
    for (int t = 0; t < T; ++t)
        for (int m = 0; m < M; ++m) {
            const int p = t * M + m;
            rows[p] = t * M + m;
            cols[p] = t;
            vals[p] = -1;
        }
}

void crearN2_VarYbDual(int T, int M, int /*F*/, int* rows, int* cols, int* vals) {
    for (int m = 0; m < M; ++m)
        for (int t = 0; t < T; ++t) {
            const int p = T * M + m * T + t;
            rows[p] = t * M + m;
            cols[p] = T + m;
            vals[p] = 1;
        }
}

void crearN2_holgurasDual(int T, int M, int /*F*/, int* rows, int* cols, int* vals) {
    for (int j = 0; j < T * M; ++j) {
        const int p = 2 * T * M + j;
        rows[p] = j;
        cols[p] = T + M + j;
        vals[p] = 1;
    }
}

// ---------------- data vectors ----------------

void createRHSDual(int T, int M, int S, int rows, double* invest, double* prod, double* out) {
    const int TM = T * M;
    const int blockRows = rows - T;  // S*T*M
    // the reciprocal first, then the product, as the primal weights its costs
    const double weight = 1.0 / S;
    for (int j = 0; j < blockRows; ++j) out[j] = prod[j % TM] * weight;
    for (int t = 0; t < T; ++t) out[blockRows + t] = invest[t];
}

void createDualCost(int T, int M, int S, int F, int tailStart, int TM, int /*primalBlockRows*/,
                    int tailLength, double* out) {
    // first-stage rows: minimum capacity, then the budget (its sign turned)
    out[0] = 3 * T;
    for (int f = 1; f < F; ++f) out[f] = -3000 * T;
    // per scenario: nothing on mu and w, one demand draw per mode on nu
    const int blockCols = T + M + TM;
    for (int s = 0; s < S; ++s) {
        double* block = out + F + s * blockCols;
        for (int t = 0; t < T; ++t) block[t] = 0.0;
        for (int m = 0; m < M; ++m) block[T + m] = std::rand() % 10 + 2;
        for (int j = T + M; j < blockCols; ++j) block[j] = 0.0;
    }
    for (int i = 0; i < tailLength; ++i) out[tailStart + i] = 0.0;
}

// ---------------- the dual instance ----------------

const ElectricDualVariant FELDSPUR_DUAL = {true, "INICIA Electric Quadratic", "Feldspur"};
const ElectricDualVariant QUENBRICK_DUAL = {false, "INICIA Electric", "Hexmoor"};

namespace {

// Triplets as generated (ints).
struct Triplets {
    std::vector<int> rows, cols, vals;
    explicit Triplets(int nz) : rows(nz), cols(nz), vals(nz) {}
};

// A new m x n block of nz triplets; the first generated.rows.size() of them
// are copied from generated, the caller writes the rest through the
// returned arrays.
void create_block(MatrixQuorvex& block, int m, int n, int nz, const Triplets* generated,
                  int*& irowa, int*& icola, double*& a) {
    block.create_general_matrix_format_ija(m, n, nz, irowa, icola, a);
    if (generated == nullptr) return;
    for (std::size_t e = 0; e < generated->rows.size(); ++e) {
        irowa[e] = generated->rows[e];
        icola[e] = generated->cols[e];
        a[e] = generated->vals[e];
    }
}

}  // namespace

void build_electric_dual(const ElectricDualVariant& variant, int F, int T, int M, int S,
                         std::ostream& out, ElectricDual& dual) {
    const bool quadratic = variant.quadratic;
    const int TM = T * M;
    const int rowsS = electric_dual_block_rows(T, M);
    const int colsS = electric_dual_block_cols(T, M, quadratic);
    const int rhsLength = electric_dual_rhs_length(T, M, S);
    const int costLength = electric_dual_cost_length(F, T, M, S);
    const int tailStart = F + S * (T + M + TM);
    // columns of a scenario block
    const int nu0 = T, w0 = T + M, yhat0 = T + M + TM;

    std::srand(50);

    out << "Blocks= " << S << std::endl;
    out << "techno= " << T << std::endl;
    out << "modesEd= " << M << std::endl;
    out << "VarBlocks= " << electric_block_vars(F, T, M, S) << std::endl;
    out << "rhsDualv= " << rhsLength << std::endl;

    // ---- data, drawn in the primal's order ----
    Triplets blockTriplets(3 * TM);  // mu, nu and w in the rows of the y_tm
    Triplets lambdaTriplets(2 * T);  // L_0: the first-stage rows' coefficients
    Triplets identity(T);            // L_s: mu_t in linking row t
    std::vector<double> invest(T), prod(TM), rhsDual(rhsLength), dualCost(costLength);

    crearL1_MINCAPDual(T, lambdaTriplets.rows.data(), lambdaTriplets.cols.data(),
                       lambdaTriplets.vals.data());
    crearL1_BUDGETDual(T, lambdaTriplets.rows.data(), lambdaTriplets.cols.data(),
                       lambdaTriplets.vals.data());
    crearL2_VarXDual(T, F, identity.rows.data(), identity.cols.data(), identity.vals.data(),
                     quadratic ? nullptr : &out);
    crearN2_VarYaDual(T, M, F, blockTriplets.rows.data(), blockTriplets.cols.data(),
                      blockTriplets.vals.data());
    crearN2_VarYbDual(T, M, F, blockTriplets.rows.data(), blockTriplets.cols.data(),
                      blockTriplets.vals.data());
    crearN2_holgurasDual(T, M, F, blockTriplets.rows.data(), blockTriplets.cols.data(),
                         blockTriplets.vals.data());
    createInvestment(T, invest.data());
    createProductionCost(T, M, prod.data());
    createRHSDual(T, M, S, rhsLength, invest.data(), prod.data(), rhsDual.data());
    createDualCost(T, M, S, F, tailStart, TM, electric_block_cons(F, T, M, S), T,
                   dualCost.data());

    // Quadratic term 2/S on every yhat (also where the primal's generation
    // cost is 0) and 2 on every xhat.
    const double yhatWeight = 2 * (1.0 / S);
    if (quadratic) {
        out << " numQsim = " << T + S * TM << std::endl;
        out << " numQsimN = " << TM << std::endl;
        out << " numQsimL = " << T << std::endl;
        out << " Blocks = " << S << std::endl;
    }

    // ---- blocks: lambda, the S scenario blocks, xhat ----
    dual.numBlocks = quadratic ? S + 2 : S + 1;
    dual.N = new MatrixQuorvex[dual.numBlocks];
    dual.L = new MatrixQuorvex[dual.numBlocks];
    int* irowa = nullptr;
    int* icola = nullptr;
    double* a = nullptr;
    create_block(dual.N[0], 0, F, 0, nullptr, irowa, icola, a);
    const int nzS = quadratic ? 4 * TM : 3 * TM;
    for (int s = 1; s <= S; ++s) {
        create_block(dual.N[s], rowsS, colsS, nzS, &blockTriplets, irowa, icola, a);
        if (quadratic)
            for (int j = 0; j < TM; ++j) {  // minus the quadratic term times yhat
                irowa[3 * TM + j] = j;
                icola[3 * TM + j] = yhat0 + j;
                a[3 * TM + j] = -yhatWeight;
            }
    }
    if (quadratic) create_block(dual.N[S + 1], 0, T, 0, nullptr, irowa, icola, a);

    // ---- linking blocks: lambda, mu of every scenario, -2 xhat ----
    create_block(dual.L[0], T, F, 2 * T, &lambdaTriplets, irowa, icola, a);
    for (int s = 1; s <= S; ++s) create_block(dual.L[s], T, colsS, T, &identity, irowa, icola, a);
    if (quadratic) {
        create_block(dual.L[S + 1], T, T, T, nullptr, irowa, icola, a);
        for (int t = 0; t < T; ++t) {
            irowa[t] = t;
            icola[t] = t;
            a[t] = -2.0;
        }
    }

    // ---- the problem ----
    dual.problem = new Quorvex();
    Quorvex& p = *dual.problem;
    double *c = nullptr, *q = nullptr, *l = nullptr, *u = nullptr;
    double *lhs = nullptr, *rhs = nullptr;
    p.create_problem(quadratic ? Quorvex::QUADRATIC : Quorvex::LINEAR, c, q, nullptr, nullptr,
                     l, u, lhs, rhs, dual.numBlocks, false, dual.N, false, dual.L);
    const double inf = p.inf;  // the default: the options are read afterwards
    // the negated primal right-hand sides, 0 kept as +0
    auto negated = [](double v) { return v != 0.0 ? -v : 0.0; };

    for (int j = 0; j < p.numVars; ++j) {
        c[j] = 0.0;
        if (quadratic) q[j] = 0.0;
        l[j] = 0.0;
    }
    // lambda
    for (int f = 0; f < F; ++f) {
        c[f] = negated(dualCost[f]);
        u[f] = 1e6;
    }
    // scenario blocks: mu, nu (free), w and yhat
    const double muBound = quadratic ? 1e10 : 1e11;
    const double wBound = quadratic ? 1e12 : 1e11;
    for (int s = 1; s <= S; ++s) {
        const int first = p.varOffset[s];
        const double* cost = dualCost.data() + F + (s - 1) * (T + M + TM);
        for (int j = 0; j < T + M + TM; ++j) c[first + j] = negated(cost[j]);
        for (int t = 0; t < T; ++t) u[first + t] = muBound;
        for (int m = 0; m < M; ++m) {
            l[first + nu0 + m] = -inf;
            u[first + nu0 + m] = inf;
        }
        for (int j = 0; j < TM; ++j) u[first + w0 + j] = wBound;
        if (quadratic)
            for (int j = 0; j < TM; ++j) {
                q[first + yhat0 + j] = yhatWeight;
                u[first + yhat0 + j] = 1e12;
            }
    }
    // xhat
    if (quadratic) {
        const int first = p.varOffset[S + 1];
        for (int t = 0; t < T; ++t) {
            c[first + t] = negated(dualCost[tailStart + t]);
            q[first + t] = 2.0;
            u[first + t] = 1e11;
        }
    }
    // linking slacks
    for (int j = p.numBlockVars; j < p.numVars; ++j) u[j] = 1e-6;
    // every row an equality: generation costs over S, investment costs
    for (int i = 0; i < p.numCons; ++i) {
        lhs[i] = rhsDual[i];
        rhs[i] = rhsDual[i];
    }
}

// ---------------- the programs ----------------

int run_electric_dual(const ElectricDualVariant& variant, int argc, char** argv) {
    // ---- command line ----
    usage_if_too_few_words(ELECTRIC_DUAL_FAMILY, argc);
    int outIdx = -1, mpsIdx = -1;
    bool onlyMps = false, quad = false;
    int F = 0, T = 0, M = 0, S = 0;
    read_options_Quenbrick(argc, argv, outIdx, mpsIdx, onlyMps, quad, F, T, M, S);
    // The model is built for two first-stage rows and at least one
    // technology, mode and scenario; other sizes would leave triplet
    // positions unwritten or overflow the counts.
    if (!electric_dual_sizes_supported(F, T, M, S)) usage_error_model_scan(ELECTRIC_DUAL_FAMILY);
    std::cout << variant.banner << std::endl;

    // ---- the dual instance, the options and the MPS file ----
    ElectricDual dual;
    build_electric_dual(variant, F, T, M, S, std::cout, dual);
    Quorvex& problem = *dual.problem;
    read_options_Quorvex(&problem, argc, argv, ELECTRIC_DUAL_FAMILY);
    if (!variant.quadratic) std::cout << "aqui voy 7 " << std::endl;
    problem.write_mps(variant.mpsName);
    if (!variant.quadratic) std::cout << "aqui voy 8 " << std::endl;

    // ---- result lines of the unsolved problem ----
    print_problem_sizes(problem);
    const std::clock_t before = std::clock();
    const std::clock_t after = std::clock();
    print_run_results(problem, before, after);
    return 0;
}
