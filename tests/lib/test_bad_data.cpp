// Bad data and option values through the library: each case of the table
// raises ExceptionQuorvex with its code from minimize (or, for data that is
// legal but infeasible, minimize does not report convergence), and a new
// valid problem solves to its hand-known optimum afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "matrix_reference.h"

namespace {

constexpr double INF = 1e128;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double HUGE_INF = std::numeric_limits<double>::infinity();

// Two blocks tied by one linking row, worked by hand:
//   block 1: x0 + x1 = 1        block 2: x2 + x3 = 1
//   link:    x0 + x2 + s = 1    costs (1, 2, 3, 1), s without cost
//   0 <= x <= 10, 0 <= s <= 10.
// Optimum 2 at x = (1, 0, 0, 1), s = 0. The general form states the same
// problem with l = 0 and lhs = rhs.
const double COST[4] = {1, 2, 3, 1};

struct Hand {
    MatrixQuorvex N[2], L[2];
    Quorvex p;
    double *c = nullptr, *q = nullptr, *l = nullptr, *u = nullptr, *lhs = nullptr, *rhs = nullptr;

    Hand(bool general, Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR) {
        for (MatrixQuorvex& b : N) matref::make_triplets(b, 1, 2, {{0, 0, 1.0}, {0, 1, 1.0}});
        for (MatrixQuorvex& b : L) matref::make_triplets(b, 1, 2, {{0, 0, 1.0}});
        if (general)
            p.create_problem(type, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N, false, L);
        else
            p.create_problem(type, c, q, nullptr, nullptr, u, rhs, 2, false, N, false, L);
        for (int j = 0; j < 5; ++j) {
            c[j] = j < 4 ? COST[j] : 0.0;
            if (q) q[j] = 0.0;
            if (l) l[j] = 0.0;
            u[j] = 10.0;
        }
        for (int i = 0; i < 3; ++i) {
            rhs[i] = 1.0;
            if (lhs) lhs[i] = 1.0;
        }
        p.maxiter = 60;
    }

    // minimize with its log captured.
    int solve() {
        testing::internal::CaptureStdout();
        try {
            const int status = p.minimize();
            testing::internal::GetCapturedStdout();
            return status;
        } catch (...) {
            testing::internal::GetCapturedStdout();
            throw;
        }
    }

    // Linear objective of the solution in the variables as stated.
    double objective() const {
        const double* x = (p.stdForm != nullptr) ? p.stdForm->xOrig : p.x;
        double f = 0.0;
        for (int j = 0; j < 4; ++j) f += COST[j] * x[j];
        return f;
    }
};

void expect_hand_optimum(bool general) {
    Hand h(general);
    ASSERT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.objective(), 2.0, 1e-6);
}

struct BadCase {
    const char* label;
    bool general;
    Quorvex::TYPE_PROBLEM type;
    std::function<void(Hand&)> spoil;
    int code;  // expected code; -1: legal but infeasible, no convergence
};

const Quorvex::TYPE_PROBLEM LIN = Quorvex::LINEAR;
const Quorvex::TYPE_PROBLEM QUAD = Quorvex::QUADRATIC;

// N_1 replaced by the incidence matrix of two arcs 0 -> 1 (the same [1 1]
// up to sign); `dst` is the head of the second arc.
void network_block(Hand& h, int dst) {
    int *src = nullptr, *head = nullptr;
    h.N[1].create_network_matrix(2, 2, src, head, true);
    src[0] = src[1] = 0;
    head[0] = 1;
    head[1] = dst;
}

const std::vector<BadCase>& bad_cases() {
    static const std::vector<BadCase> cases = {
        // indices of the matrices
        {"block row past m", false, LIN, [](Hand& h) { h.N[0].irowa[1] = 1; },
         ERR_ROWS_OUT_OF_RANGE},
        {"block row -1", true, LIN, [](Hand& h) { h.N[1].irowa[0] = -1; }, ERR_ROWS_OUT_OF_RANGE},
        {"link row past m(L)", false, LIN, [](Hand& h) { h.L[1].irowa[0] = 1; },
         ERR_ROWS_OUT_OF_RANGE},
        {"block column n", false, LIN, [](Hand& h) { h.N[0].icola[1] = 2; },
         ERR_COLUMN_OUT_OF_RANGE},
        {"block column -1", true, LIN, [](Hand& h) { h.N[1].icola[0] = -1; },
         ERR_COLUMN_OUT_OF_RANGE},
        {"link column n", false, LIN, [](Hand& h) { h.L[0].icola[0] = 2; },
         ERR_COLUMN_OUT_OF_RANGE},
        {"row-wise column n", false, LIN,
         [](Hand& h) {
             h.N[0].native_to_general(false, -1, -1);
             h.N[0].is_ija = false;
             h.N[0].icola[1] = 5;
         },
         ERR_COLUMN_OUT_OF_RANGE},
        {"network node past the nodes", false, LIN, [](Hand& h) { network_block(h, 2); },
         ERR_ROWS_OUT_OF_RANGE},
        // values that are not numbers or infinite
        {"matrix value NaN", false, LIN, [](Hand& h) { h.N[0].a[0] = NaN; }, ERR_INFINITE_RHS},
        {"link value inf", true, LIN, [](Hand& h) { h.L[1].a[0] = HUGE_INF; }, ERR_INFINITE_RHS},
        {"cost NaN", false, LIN, [](Hand& h) { h.c[2] = NaN; }, ERR_INFINITE_RHS},
        {"cost -inf", true, LIN, [](Hand& h) { h.c[0] = -HUGE_INF; }, ERR_INFINITE_RHS},
        {"quadratic cost NaN", false, QUAD, [](Hand& h) { h.q[1] = NaN; }, ERR_INFINITE_RHS},
        {"quadratic cost inf", true, QUAD, [](Hand& h) { h.q[1] = HUGE_INF; }, ERR_INFINITE_RHS},
        {"upper bound NaN", false, LIN, [](Hand& h) { h.u[0] = NaN; }, ERR_INFINITE_RHS},
        {"upper bound -inf", true, LIN, [](Hand& h) { h.u[3] = -HUGE_INF; }, ERR_INFINITE_RHS},
        {"lower bound NaN", true, LIN, [](Hand& h) { h.l[1] = NaN; }, ERR_INFINITE_RHS},
        {"lower bound -inf", true, LIN, [](Hand& h) { h.l[1] = -HUGE_INF; }, ERR_INFINITE_RHS},
        {"rhs NaN", false, LIN, [](Hand& h) { h.rhs[1] = NaN; }, ERR_INFINITE_RHS},
        {"rhs -inf", true, LIN, [](Hand& h) { h.rhs[0] = -HUGE_INF; }, ERR_INFINITE_RHS},
        {"rhs inf in the standard form", false, LIN, [](Hand& h) { h.rhs[2] = HUGE_INF; },
         ERR_INFINITE_RHS},
        {"lhs NaN", true, LIN, [](Hand& h) { h.lhs[2] = NaN; }, ERR_INFINITE_RHS},
        {"lhs inf", true, LIN, [](Hand& h) { h.lhs[0] = HUGE_INF; }, ERR_INFINITE_RHS},
        // empty boxes and rows
        {"negative upper bound", false, LIN, [](Hand& h) { h.u[1] = -1.0; }, ERR_NONPOSITIVE_SLACK},
        {"l > u", true, LIN, [](Hand& h) { h.l[0] = 3.0, h.u[0] = 2.0; }, ERR_NONPOSITIVE_SLACK},
        {"lower bound at infinity", true, LIN, [](Hand& h) { h.l[2] = INF, h.u[2] = INF; },
         ERR_NONPOSITIVE_SLACK},
        {"lhs > rhs", true, LIN, [](Hand& h) { h.lhs[1] = 2.0; }, ERR_SPLITTING_LHS_RHS},
        {"lhs at infinity", true, LIN, [](Hand& h) { h.lhs[1] = INF, h.rhs[1] = INF; },
         ERR_SPLITTING_LHS_RHS},
        // option values outside their range
        {"type_start_point 7", false, LIN,
         [](Hand& h) { h.p.type_start_point = static_cast<Quorvex::TYPE_START_POINT>(7); },
         ERR_START_POINT_NOT_IMPLEMENTED},
        {"type_direction 99", true, LIN,
         [](Hand& h) { h.p.type_direction = static_cast<Quorvex::TYPE_DIRECTION>(99); },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"type_reg -1", false, LIN,
         [](Hand& h) { h.p.type_reg = static_cast<Quorvex::TYPE_REG>(-1); },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"type_comp_dy 99", false, LIN,
         [](Hand& h) { h.p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(99); },
         ERR_HYBRID_NOT_IMPLEMENTED},
        {"inf negative", false, LIN, [](Hand& h) { h.p.inf = -INF; }, ERR_INFINITE_RHS},
        {"inf NaN", true, LIN, [](Hand& h) { h.p.inf = NaN; }, ERR_INFINITE_RHS},
        // legal data of an infeasible problem: x, s >= 0 cannot sum to -1
        {"infeasible link", false, LIN, [](Hand& h) { h.rhs[2] = -1.0; }, -1},
    };
    return cases;
}

TEST(BadData, EachCaseRefusedThenAValidSolveSucceeds) {
    for (const BadCase& t : bad_cases()) {
        SCOPED_TRACE(t.label);
        {
            Hand h(t.general, t.type);
            t.spoil(h);
            if (t.code < 0) {
                EXPECT_NE(h.solve(), 0);
            } else {
                try {
                    h.solve();
                    ADD_FAILURE() << "no exception";
                } catch (const ExceptionQuorvex& e) {
                    EXPECT_EQ(e.code, t.code) << e.what();
                }
            }
        }
        expect_hand_optimum(t.general);
    }
}

// Values at the edges that stay valid: an upper bound of +inf (or above
// inf) is no bound, also for a variable without lower bound in the general
// form; equal sides and bounds, a zero upper bound, a valid network block.
TEST(BadData, EdgeValuesStayValid) {
    struct Edge {
        const char* label;
        bool general;
        std::function<void(Hand&)> edit;
    } edges[] = {
        {"u = +inf", false, [](Hand& h) { h.u[1] = HUGE_INF; }},
        {"u above inf", false, [](Hand& h) { h.u[3] = 1e200; }},
        {"free below, u = +inf", true, [](Hand& h) { h.l[1] = -INF, h.u[1] = HUGE_INF; }},
        {"fixed variable", true, [](Hand& h) { h.l[0] = h.u[0] = 1.0; }},
        {"zero upper bound", false, [](Hand& h) { h.u[1] = 0.0; }},
        {"network block", false, [](Hand& h) { network_block(h, 1); }},
    };
    for (const Edge& t : edges) {
        SCOPED_TRACE(t.label);
        Hand h(t.general);
        t.edit(h);
        ASSERT_EQ(h.solve(), 0);
        EXPECT_NEAR(h.objective(), 2.0, 1e-6);
    }
}

// The checks also pass the data of a problem already converted and solved
// (edited matrices, shifted bounds): a second solve gives the same optimum.
TEST(BadData, SecondSolveAfterTheConversionPasses) {
    for (bool general : {false, true}) {
        SCOPED_TRACE(general ? "general form" : "standard form");
        Hand h(general);
        if (general) h.l[1] = -1.0, h.lhs[2] = -INF;  // a shifted variable, a slack row
        ASSERT_EQ(h.solve(), 0);
        const double first = h.objective();
        ASSERT_EQ(h.solve(), 0);
        EXPECT_NEAR(h.objective(), first, 1e-9);
        EXPECT_NEAR(first, 2.0, 1e-6);
    }
}

}  // namespace
