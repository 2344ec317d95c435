// Refusals of the conversion to the standard form name their cause: each
// code keeps its text and the detail names the row, variable or column and
// what is wrong (full names when the problem has names).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "matrix_reference.h"

namespace {

// Starts from a small uniform block problem, changes a few bounds or row sides, and checks that
// the conversion to the standard form throws the expected code, detail and message. A table row
// gives the shape of the problem, the function that spoils it and what must be reported. The order
// matters: the problem is created and filled, then named if asked, then spoiled, and only then
// converted. INF itself is a finite double; the expected details write -INF as "-inf".
constexpr double INF = 1e128;

// k blocks x0 + x1 = 1, 0 <= x <= 10, in the general form: their own
// matrices or one shared (sameN); no linking rows, or a splitting link over
// column 0 of every block.
struct Blocks {
    // The matrices stay owned here while p gets plain pointers to them. Members are destroyed in
    // reverse order, so p goes first; keep N and L declared above it.
    std::unique_ptr<MatrixQuorvex[]> N, L;
    Quorvex p;
    // Null until create_problem sets them; the constructor and the spoilers then write through
    // them. Column j of block b is variable 2 * b + j, the row of block b is constraint b, and
    // linking rows start at index k.
    double *c = nullptr, *q = nullptr, *l = nullptr, *u = nullptr, *lhs = nullptr, *rhs = nullptr;

    Blocks(int k, bool sameN, bool splitting) {
        const int numN = sameN ? 1 : k;
        N.reset(new MatrixQuorvex[numN]);
        for (int b = 0; b < numN; ++b)
            matref::make_triplets(N[b], 1, 2, {{0, 0, 1.0}, {0, 1, 1.0}});
        if (splitting) {
            L.reset(new MatrixQuorvex[1]);
            // One L serves all the blocks, as a link of this type requires, so the same flag is
            // also passed to create_problem as the argument before L.
            L[0].create_splitting_matrix(k, 0, 0);
        }
        p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, k, sameN,
                         N.get(), splitting, L.get());
        // the splitting link's own sides and slack bounds are set by creation
        for (int j = 0; j < 2 * k; ++j) c[j] = 1.0, l[j] = 0.0, u[j] = 10.0;
        for (int j = 2 * k; j < p.numVars; ++j) c[j] = 0.0;
        for (int i = 0; i < k; ++i) lhs[i] = rhs[i] = 1.0;
        p.freevars = Quorvex::SPLIT;
    }
};

struct Case {
    const char* label;
    int k;
    bool sameN, splitting, names;
    std::function<void(Blocks&)> spoil;
    TYPE_ERROR code;
    // Null when the text is put together at run time; the case then takes the next entry of
    // expected_splitting.
    const char* detail;
};

TEST(ConversionRefusals, DetailNamesTheCause) {
    const char* splittingNeeds =
        "; a linking matrix of type SPLITTING needs equality rows with slacks bounded below";
    // Details give both the index in the whole problem and the place in the block: l[3] is column
    // 3 % 2 = 1 of block 3 / 2 = 1, and with k = 3 the sides at index 4 belong to linking row 4 -
    // 3 = 1. In the strict subset case block 0 has -inf in columns 0 and 1 but block 1 only in
    // column 1, so column 0 is the one named.
    const Case cases[] = {
        {"sameN, row types differ", 2, true, false, false, [](Blocks& b) { b.lhs[1] = 0.0; },
         ERR_SAMEN_CONSTRAINT_TYPES,
         "constraint 1 (row 0 of block 1) has the sides [0, 1], of another type than row 0 of "
         "block 0 with [1, 1]"},
        {"sameN, row types differ, named", 2, true, false, true,
         [](Blocks& b) { b.lhs[1] = 0.0; }, ERR_SAMEN_CONSTRAINT_TYPES,
         "constraint 1 (row 0 of block 1, \"B:r2\") has the sides [0, 1], of another type than "
         "row 0 of block 0 with [1, 1]"},
        {"sameN, split in a later block only", 2, true, false, false,
         [](Blocks& b) { b.l[2] = -INF, b.u[2] = INF; }, ERR_SAME_FREE_PATTERN,
         "variable 2 (column 0 of block 1) is split, column 0 of block 0 (or an earlier one) is "
         "not"},
        {"sameN, split patterns of different sizes", 3, true, false, false,
         [](Blocks& b) {
             b.l[0] = -INF, b.u[0] = INF;
             b.l[2] = -INF, b.u[2] = INF;
         },
         ERR_SAME_FREE_PATTERN,
         "column 0 is split in block 0 but not in block 2 (0 split columns against 1)"},
        {"sameN, -inf bound in a later block only, named", 2, true, false, true,
         [](Blocks& b) { b.l[3] = -INF; }, ERR_SAME_MINUS_INF_PATTERN,
         "variable 3 (column 1 of block 1, \"B:x2\") has the lower bound -inf, column 1 of block "
         "0 (or an earlier one) has not"},
        {"sameN, -inf pattern a strict subset", 2, true, false, false,
         [](Blocks& b) { b.l[0] = b.l[1] = b.l[3] = -INF; }, ERR_SAME_MINUS_INF_PATTERN,
         "column 0 has the lower bound -inf in block 0 but not in block 1"},
        {"split with a splitting link", 4, false, true, false,
         [](Blocks& b) { b.l[7] = -INF, b.u[7] = INF; }, ERR_SPLITTING_FREE_VARS,
         "variable 7 (column 1 of block 3) is free with a zero Hessian term and freevars is "
         "SPLIT"},
        {"free linking row, splitting link", 3, false, true, false,
         [](Blocks& b) { b.lhs[4] = -INF, b.rhs[4] = INF; }, ERR_SPLITTING_LHS_RHS, nullptr},
        {"'>=' linking row, splitting link, named", 3, false, true, true,
         [](Blocks& b) { b.rhs[3] = INF; }, ERR_SPLITTING_LHS_RHS, nullptr},
    };
    // One entry for each case with a null detail, in the same order. A new case of that kind needs
    // its text at the matching place here.
    const std::string expected_splitting[] = {
        std::string("constraint 4 (linking row 1) bounds its row by no side") + splittingNeeds,
        std::string("constraint 3 (linking row 0, \"link1\") bounds its row only from below") +
            splittingNeeds,
    };
    int splittingCase = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.label);
        Blocks b(t.k, t.sameN, t.splitting);
        if (t.names) {
            std::vector<std::string> blocks(t.k), vars, cons;
            for (int i = 0; i < t.k; ++i) {
                // With sameN the blocks share one name, so the row names r1, r2, ... tell them
                // apart, as in "B:r2".
                blocks[i] = t.sameN ? "B" : "B" + std::to_string(i + 1);
                vars.push_back("x1"), vars.push_back("x2");
                cons.push_back("r" + std::to_string(i + 1));
            }
            // Names follow the index order, so those of slacks and linking rows come after those
            // of the blocks.
            for (int r = 0; r < b.p.numLinkCons; ++r) {
                vars.push_back("s" + std::to_string(r + 1));
                cons.push_back("link" + std::to_string(r + 1));
            }
            b.p.set_names(blocks.data(), vars.data(), cons.data(), true);
        }
        t.spoil(b);
        const std::string detail =
            t.detail != nullptr ? std::string(t.detail) : expected_splitting[splittingCase++];
        try {
            b.p.convert_to_standard();
            // Does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, t.code) << e.what();
            EXPECT_EQ(e.detail, detail);
            // The line number is taken from the exception, so the test does not depend on where
            // the library throws.
            EXPECT_EQ(std::string(e.what()), std::string(error_text(t.code)) + " At Quorvex:" +
                                                 std::to_string(e.line) + ": " + detail);
        }
        // A refused problem must not be marked as being in standard form.
        EXPECT_FALSE(b.p.instdForm);
    }
}

}  // namespace
