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

// Spoils one datum or option at a time in a small problem with a known optimum and checks how
// minimize reacts. Hand builds the valid problem, a callback from a table changes it, and solve
// runs minimize with the log held back. Refusals are compared by error code in one test and by
// full message text in another. The other tests cover objects without a problem, edge values that
// must still give the optimum 2, and solving the same object twice. A callback runs after the Hand
// is built and before its solve, so minimize is what meets the bad value.
constexpr double INF = 1e128;
// NaN makes ordinary comparisons such as x < 0 or x > 1 false, so a range check written that way
// lets it through. That is why many fields have a NaN case beside their out-of-range one.
const double NaN = std::numeric_limits<double>::quiet_NaN();
// The IEEE infinity, distinct from INF, the finite 1e128 that the messages print as the option
// inf. The two are not interchangeable in the tables: a lower bound of -INF is accepted as no
// bound, while -HUGE_INF is refused; an upper bound of +HUGE_INF is accepted.
const double HUGE_INF = std::numeric_limits<double>::infinity();

// Two blocks tied by one linking row, worked by hand:
//   block 1: x0 + x1 = 1        block 2: x2 + x3 = 1
//   link:    x0 + x2 + s = 1    costs (1, 2, 3, 1), s without cost
//   0 <= x <= 10, 0 <= s <= 10.
// Optimum 2 at x = (1, 0, 0, 1), s = 0. The general form states the same
// problem with l = 0 and lhs = rhs.
const double COST[4] = {1, 2, 3, 1};

// The pointers start null and are filled by create_problem. The standard form has no l or lhs
// argument, so these two stay null there, and a callback that writes h.l or h.lhs needs a case
// with general set to true.
struct Hand {
    // Declared before p because members are destroyed in reverse order: p goes first, while the
    // matrices passed to it still exist. The callbacks also edit these matrices after
    // create_problem and expect minimize to notice.
    MatrixQuorvex N[2], L[2];
    Quorvex p;
    double *c = nullptr, *q = nullptr, *l = nullptr, *u = nullptr, *lhs = nullptr, *rhs = nullptr;

    Hand(bool general, Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR) {
        // Each N is the 1 x 2 row [1 1] with two entries; each L is [1 0], stored as a single
        // entry. Callbacks may therefore index entries 0 and 1 of an N but only entry 0 of an L.
        for (MatrixQuorvex& b : N) matref::make_triplets(b, 1, 2, {{0, 0, 1.0}, {0, 1, 1.0}});
        for (MatrixQuorvex& b : L) matref::make_triplets(b, 1, 2, {{0, 0, 1.0}});
        // The overloads differ in the l and lhs arguments. Both get two blocks and the same
        // matrices, so one hand-worked optimum serves both forms.
        if (general)
            p.create_problem(type, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N, false, L);
        else
            p.create_problem(type, c, q, nullptr, nullptr, u, rhs, 2, false, N, false, L);
        // Five variables: two columns in each of the two blocks, then the slack of the linking row
        // at index 4. Variable 3 is thus column 1 of block 1.
        for (int j = 0; j < 5; ++j) {
            c[j] = j < 4 ? COST[j] : 0.0;
            // Zero quadratic costs leave a QUADRATIC problem with the same objective as the linear
            // one, while giving the callbacks a q array to spoil.
            if (q) q[j] = 0.0;
            if (l) l[j] = 0.0;
            u[j] = 10.0;
        }
        // Three constraints: row 0 of block 0, row 0 of block 1, then the linking row at index 2.
        // Setting lhs equal to rhs in the general form makes each an equality, as in the standard
        // form.
        for (int i = 0; i < 3; ++i) {
            rhs[i] = 1.0;
            if (lhs) lhs[i] = 1.0;
        }
        // Caps the iterations so that a case expected not to converge, such as the infeasible
        // link, ends soon.
        p.maxiter = 60;
    }

    // minimize with its log captured.
    int solve() {
        // GoogleTest allows one stdout capture at a time, so each capture must be closed before
        // the next solve. Both the normal return and the catch block do this.
        testing::internal::CaptureStdout();
        try {
            const int status = p.minimize();
            testing::internal::GetCapturedStdout();
            return status;
        } catch (...) {
            // Ends the capture before passing the exception on; otherwise the next CaptureStdout
            // would abort the test program. The bare throw keeps the exception's own type, so
            // callers can still catch ExceptionQuorvex and read its code and detail.
            testing::internal::GetCapturedStdout();
            throw;
        }
    }

    // Linear objective of the solution in the variables as stated.
    double objective() const {
        // When stdForm is set, the solution is read from its xOrig, otherwise from p.x.
        const double* x = (p.stdForm != nullptr) ? p.stdForm->xOrig : p.x;
        double f = 0.0;
        // Stops before the slack, which has no cost. At the optimum x = (1, 0, 0, 1) the sum is
        // 1*1 + 2*0 + 3*0 + 1*1 = 2.
        for (int j = 0; j < 4; ++j) f += COST[j] * x[j];
        return f;
    }
};

// Builds its own Hand, so it shares no object with the case that ran before it. A failing
// ASSERT_EQ leaves only this helper, not the calling test, whose loop goes on to the next case.
void expect_hand_optimum(bool general) {
    Hand h(general);
    ASSERT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.objective(), 2.0, 1e-6);
}

struct BadCase {
    const char* label;
    bool general;
    Quorvex::TYPE_PROBLEM type;
    // Called once on a complete, valid Hand. It should break one thing only, or the code raised
    // may belong to another check.
    std::function<void(Hand&)> spoil;
    int code;  // expected code; -1: legal but infeasible, no convergence
};

// Short names for the table. QUAD goes with the cases that write h.q; the constructor allows for q
// being null in a linear problem.
const Quorvex::TYPE_PROBLEM LIN = Quorvex::LINEAR;
const Quorvex::TYPE_PROBLEM QUAD = Quorvex::QUADRATIC;

// N_1 replaced by the incidence matrix of two arcs 0 -> 1 (the same [1 1]
// up to sign); `dst` is the head of the second arc.
void network_block(Hand& h, int dst) {
    int *src = nullptr, *head = nullptr;
    // Two arcs over two nodes. With the convention of matref::build, +1 at the source and no row
    // for the last node, only node 0 has a row, and it reads [1 1]. With dst = 1 the constraint x2
    // + x3 = 1 is unchanged; dst = 2 lies outside the nodes 0 .. 1.
    h.N[1].create_network_matrix(2, 2, src, head, true);
    src[0] = src[1] = 0;
    head[0] = 1;
    head[1] = dst;
}

// The matrices have one row and two columns, so row 1 and column 2 are the first values past the
// end, and -1 is the first before the start. A function-local static builds the table once, at the
// first call.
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
             // The conversion runs while the columns are still valid. The column 5 is stored last,
             // so that minimize, not native_to_general, is the one to meet it.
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
        {"type_comp_angle 2", false, LIN,
         [](Hand& h) { h.p.type_comp_angle = static_cast<Quorvex::TYPE_COMP_ANGLE>(2); },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"freevars 2", true, LIN,
         [](Hand& h) { h.p.freevars = static_cast<Quorvex::TYPE_FREEVARS>(2); },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"freevars -1", true, LIN,
         [](Hand& h) { h.p.freevars = static_cast<Quorvex::TYPE_FREEVARS>(-1); },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"output 4", false, LIN,
         [](Hand& h) { h.p.output = static_cast<Quorvex::TYPE_OUTPUT>(4); },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"output -1", false, LIN,
         [](Hand& h) { h.p.output = static_cast<Quorvex::TYPE_OUTPUT>(-1); },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"m_pw_prec 1e9", false, LIN, [](Hand& h) { h.p.m_pw_prec = 1000000000; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"m_pw_prec 101", false, LIN, [](Hand& h) { h.p.m_pw_prec = 101; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"m_pw_prec -1", false, LIN, [](Hand& h) { h.p.m_pw_prec = -1; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"output_freq -1", false, LIN, [](Hand& h) { h.p.output_freq = -1; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"zero_pivots -1", false, LIN, [](Hand& h) { h.p.zero_pivots = -1; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"optim_gap -1e-6", false, LIN, [](Hand& h) { h.p.optim_gap = -1e-6; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"optim_gap NaN", false, LIN, [](Hand& h) { h.p.optim_gap = NaN; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"optim_pfeas -1", false, LIN, [](Hand& h) { h.p.optim_pfeas = -1.0; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"optim_dfeas NaN", false, LIN, [](Hand& h) { h.p.optim_dfeas = NaN; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"min_pcgtol -1e-8", false, LIN, [](Hand& h) { h.p.min_pcgtol = -1e-8; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"red_pcgtol 1.5", false, LIN, [](Hand& h) { h.p.red_pcgtol = 1.5; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"red_pcgtol -0.5", false, LIN, [](Hand& h) { h.p.red_pcgtol = -0.5; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"init_pcgtol -5", false, LIN, [](Hand& h) { h.p.init_pcgtol = -5.0; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"init_pcgtol NaN", false, LIN, [](Hand& h) { h.p.init_pcgtol = NaN; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"factor_reg -1", false, LIN, [](Hand& h) { h.p.factor_reg = -1.0; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"rho 1", false, LIN, [](Hand& h) { h.p.rho = 1.0; }, ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"rho 0", false, LIN, [](Hand& h) { h.p.rho = 0.0; }, ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"rho NaN", true, LIN, [](Hand& h) { h.p.rho = NaN; }, ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"sigma NaN", false, LIN, [](Hand& h) { h.p.sigma = NaN; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"sigma -0.1", false, LIN, [](Hand& h) { h.p.sigma = -0.1; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"gap_changeChol NaN", false, LIN, [](Hand& h) { h.p.gap_changeChol = NaN; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"threshold_angle NaN", false, LIN, [](Hand& h) { h.p.threshold_angle = NaN; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        {"threshold_specrad NaN", false, LIN, [](Hand& h) { h.p.threshold_specrad = NaN; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED},
        // legal data of an infeasible problem: x, s >= 0 cannot sum to -1
        {"infeasible link", false, LIN, [](Hand& h) { h.rhs[2] = -1.0; }, -1},
    };
    return cases;
}

TEST(BadData, EachCaseRefusedThenAValidSolveSucceeds) {
    for (const BadCase& t : bad_cases()) {
        SCOPED_TRACE(t.label);
        {
            // The inner scope destroys the spoiled Hand before the valid solve below, so that
            // solve also shows that a refusal leaves nothing behind that disturbs later problems.
            Hand h(t.general, t.type);
            t.spoil(h);
            // Legal but infeasible data must come back as a nonzero status. An exception here is
            // not caught and fails the test.
            if (t.code < 0) {
                EXPECT_NE(h.solve(), 0);
            } else {
                try {
                    h.solve();
                    // Reached only when minimize returns although a refusal was expected. It
                    // records the failure without leaving the loop, so the remaining cases still
                    // run.
                    ADD_FAILURE() << "no exception";
                } catch (const ExceptionQuorvex& e) {
                    EXPECT_EQ(e.code, t.code) << e.what();
                }
            }
        }
        // Uses the same form as the spoiled case, so a problem left over in either the standard or
        // the general path would show.
        expect_hand_optimum(t.general);
    }
}

// Each refusal names its cause in the detail of the message: the option and
// its value, or the matrix entry, variable or constraint (index, block and
// position, and the full name when the problem has names) and what is wrong.
// The message is the code's own text, the place, and the detail.
struct DetailCase {
    const char* label;
    bool general;
    // Selects whether give_names runs. With names, the expected text also carries the quoted full
    // name of the variable, constraint or block.
    bool names;
    std::function<void(Hand&)> spoil;
    // The enum type, not int as in BadCase, because the value is passed to error_text. This table
    // has no -1 entry: each case must throw.
    TYPE_ERROR code;
    const char* detail;
};

// Names follow the index order: four block columns then the slack, two block rows then the linking
// row. Both block rows are called "r", so only the block prefix tells them apart: constraint 1 is
// reported as "B2:r". The linking row and its slack appear without a prefix.
void give_names(Hand& h) {
    std::string blocks[] = {"B1", "B2"};
    std::string vars[] = {"x1", "x2", "y1", "y2", "s"};
    std::string cons[] = {"r", "r", "link"};
    h.p.set_names(blocks, vars, cons, true);
}

TEST(BadData, EachRefusalNamesItsCause) {
    // Many option errors share one code, so the detail text is what tells them apart. It is
    // compared word for word, including how numbers print: 2 rather than 2.0, and 1e+128.
    // Rewording a message in the library means changing it here too.
    const DetailCase cases[] = {
        // rows: lhs > rhs on a linking row is not a SPLITTING matter
        {"lhs > rhs, linking row", true, false, [](Hand& h) { h.lhs[2] = 2.0; },
         ERR_SPLITTING_LHS_RHS,
         "constraint 2 (linking row 0) has the lower side 2 above its right-hand side 1"},
        {"lhs > rhs, linking row, named", true, true, [](Hand& h) { h.lhs[2] = 2.0; },
         ERR_SPLITTING_LHS_RHS,
         "constraint 2 (linking row 0, \"link\") has the lower side 2 above its right-hand "
         "side 1"},
        {"lhs > rhs, block row, named", true, true, [](Hand& h) { h.lhs[1] = 3.5; },
         ERR_SPLITTING_LHS_RHS,
         "constraint 1 (row 0 of block 1, \"B2:r\") has the lower side 3.5 above its "
         "right-hand side 1"},
        {"lhs at infinity", true, false, [](Hand& h) { h.lhs[0] = INF, h.rhs[0] = INF; },
         ERR_SPLITTING_LHS_RHS,
         "constraint 0 (row 0 of block 0) has the lower side 1e+128, at or above the option inf "
         "(1e+128)"},
        // boxes: no internal error
        {"l > u, named", true, true, [](Hand& h) { h.l[0] = 3.0, h.u[0] = 2.0; },
         ERR_NONPOSITIVE_SLACK,
         "variable 0 (column 0 of block 0, \"B1:x1\") has the lower bound 3 above its upper "
         "bound 2"},
        {"negative upper bound, standard form", false, false, [](Hand& h) { h.u[3] = -1.0; },
         ERR_NONPOSITIVE_SLACK,
         "variable 3 (column 1 of block 1) has the upper bound -1, below its lower bound 0 of "
         "the standard form"},
        {"negative slack bound, named", false, true, [](Hand& h) { h.u[4] = -0.5; },
         ERR_NONPOSITIVE_SLACK,
         "variable 4 (slack of linking row 0, \"s\") has the upper bound -0.5, below its lower "
         "bound 0 of the standard form"},
        // values that are no numbers: named as what they are
        {"NaN in a block matrix", false, false, [](Hand& h) { h.N[1].a[1] = NaN; },
         ERR_INFINITE_RHS,
         "block matrix N[1]: entry 1 (row 0, column 1) is nan; matrix values must be finite "
         "numbers"},
        {"inf in a linking matrix, named", true, true, [](Hand& h) { h.L[0].a[0] = HUGE_INF; },
         ERR_INFINITE_RHS,
         "linking matrix L[0] (block \"B1\"): entry 0 (row 0, column 0) is inf; matrix values "
         "must be finite numbers"},
        {"NaN cost", false, false, [](Hand& h) { h.c[2] = NaN; }, ERR_INFINITE_RHS,
         "the linear cost of variable 2 (column 0 of block 1) is nan; costs must be finite "
         "numbers"},
        {"NaN rhs", false, false, [](Hand& h) { h.rhs[1] = NaN; }, ERR_INFINITE_RHS,
         "the right-hand side of constraint 1 (row 0 of block 1) is nan; none is written as inf "
         "(1e+128) or more"},
        {"-inf lower bound", true, false, [](Hand& h) { h.l[1] = -HUGE_INF; }, ERR_INFINITE_RHS,
         "the lower bound of variable 1 (column 1 of block 0) is -inf; none is written as -inf "
         "(-1e+128)"},
        // indices
        {"row index past the rows", false, false, [](Hand& h) { h.N[0].irowa[1] = 1; },
         ERR_ROWS_OUT_OF_RANGE, "block matrix N[0]: the row of entry 1 is 1, outside 0 .. 0"},
        {"column index -1, named", true, true, [](Hand& h) { h.L[1].icola[0] = -1; },
         ERR_COLUMN_OUT_OF_RANGE,
         "linking matrix L[1] (block \"B2\"): the column of entry 0 is -1, outside 0 .. 1"},
        // options
        {"m_pw_prec 1e9", false, false, [](Hand& h) { h.p.m_pw_prec = 1000000000; },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED,
         "option m_pw_prec = 1000000000 is out of range: the power series takes 0 to 100 terms"},
        {"rho 1", false, false, [](Hand& h) { h.p.rho = 1.0; }, ERR_SECOND_ORDER_NOT_IMPLEMENTED,
         "option rho = 1 must be in (0, 1)"},
        {"freevars 2", true, false,
         [](Hand& h) { h.p.freevars = static_cast<Quorvex::TYPE_FREEVARS>(2); },
         ERR_SECOND_ORDER_NOT_IMPLEMENTED,
         "option freevars = 2 selects no treatment of free variables (0 or 1)"},
        {"type_comp_dy 9", false, false,
         [](Hand& h) { h.p.type_comp_dy = static_cast<Quorvex::TYPE_COMP_DY>(9); },
         ERR_HYBRID_NOT_IMPLEMENTED, "option type_comp_dy = 9 selects no method for dy (0 to 7)"},
        {"inf 0", false, false, [](Hand& h) { h.p.inf = 0.0; }, ERR_INFINITE_RHS,
         "option inf = 0 must be positive"},
    };
    for (const DetailCase& t : cases) {
        SCOPED_TRACE(t.label);
        Hand h(t.general);
        // Names are set while the problem is still valid, before the callback spoils it.
        if (t.names) give_names(h);
        t.spoil(h);
        try {
            h.solve();
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, t.code) << e.what();
            EXPECT_EQ(e.detail, t.detail);
            // The line number is taken from the exception itself, so edits that move code in the
            // library do not break this comparison.
            EXPECT_EQ(std::string(e.what()), std::string(error_text(t.code)) + " At Quorvex:" +
                                                 std::to_string(e.line) + ": " + t.detail);
        }
    }
}

// An object that holds no problem, new or released, is refused (it used to
// report convergence with objective 0); a problem created in it afterwards
// solves.
TEST(BadData, NoProblemIsRefused) {
    // Both situations give the same detail but different codes: ERR_NUM_BLOCKS for a new object,
    // ERR_N_NULL for a released one.
    const char* detail = "the object holds no problem: create or read one before minimize";
    {
        Quorvex empty;
        try {
            empty.minimize();
            ADD_FAILURE() << "a new object was solved";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_NUM_BLOCKS);
            EXPECT_EQ(e.detail, detail);
            const std::string text = "Wrong input: numBlocks has to be > 0. At Quorvex:";
            // rfind with position 0 can match only at the start, so this tests for a prefix. The
            // line number that follows in the message is left out of the comparison.
            EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0u);
        }
        // The refusal must come before any iteration is counted.
        EXPECT_EQ(empty.IPit, 0);
    }
    for (bool general : {false, true}) {
        SCOPED_TRACE(general ? "general form" : "standard form");
        Hand h(general);
        h.p.free_memory();
        try {
            h.solve();
            ADD_FAILURE() << "a released object was solved";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_N_NULL) << e.what();
            EXPECT_EQ(e.detail, detail);
        }
    }
    expect_hand_optimum(false);
}

// Values at the edges that stay valid: an upper bound of +inf (or above
// inf) is no bound, also for a variable without lower bound in the general
// form; equal sides and bounds, a zero upper bound, a valid network block.
TEST(BadData, EdgeValuesStayValid) {
    // Each edit must keep the optimum at 2, since one check serves them all. Fixing x0 at 1 or
    // bounding x1 by 0 agrees with x = (1, 0, 0, 1). With x1 free the cost of block 1 is 2 - x0,
    // and the linking row still holds x0 to at most 1, so the optimum stays at 2.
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
        // option values at the edges of their ranges
        {"m_pw_prec 0", false, [](Hand& h) { h.p.m_pw_prec = 0; }},
        {"m_pw_prec 100", false, [](Hand& h) { h.p.m_pw_prec = Quorvex::MAX_PW_PREC_TERMS; }},
        {"init_pcgtol 0", false, [](Hand& h) { h.p.init_pcgtol = 0.0; }},
        {"red_pcgtol 1", false, [](Hand& h) { h.p.red_pcgtol = 1.0; }},
        {"min_pcgtol 0", false, [](Hand& h) { h.p.min_pcgtol = 0.0; }},
        {"factor_reg 0", false, [](Hand& h) { h.p.factor_reg = 0.0; }},
        {"rho 0.9", true, [](Hand& h) { h.p.rho = 0.9; }},
        {"thresholds that never fire", false,
         [](Hand& h) {
             // Negative or large thresholds are legal, in contrast to the NaN values refused in
             // the table of bad cases.
             h.p.threshold_angle = -1.0;
             h.p.threshold_specrad = 2.0;
             h.p.gap_changeChol = -1.0;
         }},
        {"output NONE, output_freq 0, zero_pivots huge", false,
         [](Hand& h) {
             h.p.output = Quorvex::NONE;
             // Zero is the lowest accepted output_freq; -1 is among the refused cases.
             h.p.output_freq = 0;
             h.p.zero_pivots = 1000000;
         }},
        {"freevars SPLIT", true, [](Hand& h) { h.p.freevars = Quorvex::SPLIT; }},
    };
    for (const Edge& t : edges) {
        SCOPED_TRACE(t.label);
        Hand h(t.general);
        t.edit(h);
        // An edge value that does not converge ends the whole test here, with the trace naming it,
        // because the objective would mean nothing.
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
        // The comma operator puts both assignments under the if. The optimum stays at 2: x1 = -1
        // would need x0 = 2, but the linking row, now x0 + x2 + s <= 1, with x2 and s nonnegative,
        // keeps x0 at 1 or less.
        if (general) h.l[1] = -1.0, h.lhs[2] = -INF;  // a shifted variable, a slack row
        ASSERT_EQ(h.solve(), 0);
        // Saved before the second solve, because objective reads the solution currently held by p.
        const double first = h.objective();
        ASSERT_EQ(h.solve(), 0);
        // The repeat is held to 1e-9 against the first result, tighter than the 1e-6 allowed
        // against the hand-worked value, so a small drift from converting the data twice would
        // show.
        EXPECT_NEAR(h.objective(), first, 1e-9);
        EXPECT_NEAR(first, 2.0, 1e-6);
    }
}

}  // namespace
