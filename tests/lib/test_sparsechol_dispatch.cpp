// Dispatch of the factorization entries of a matrix block: which storage
// types are refused and by which module, the CHOLMOD back end, slot and
// shift checks, empty blocks, and the lifecycle of the symbolic step (a
// failed or other-kind step is freed before the next one; the separate
// symbolic entry is run once).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "test_sparsechol_reference.h"

using namespace sparsechol_test;

namespace {

// A 3 x 4 general block [2 0 0 1; 0 1 0 0; 1 0 3 0].
void make_small_general(MatrixQuorvex& b) {
    Dense M(3, 4);
    M(0, 0) = 2.0, M(0, 3) = 1.0, M(1, 1) = 1.0, M(2, 0) = 1.0, M(2, 2) = 3.0;
    make_general(b, M);
}

// Path network of two arcs over three nodes, 0 -> 1 -> 2. The arcs are written after the create
// call through the pointers it sets, so a case can still change an end node before the
// factorization looks at it.
void make_network(MatrixQuorvex& b) {
    int *src, *dst;
    b.create_network_matrix(2, 3, src, dst, true);
    src[0] = 0, dst[0] = 1, src[1] = 1, dst[1] = 2;
}

// One refused call. `run` both builds the block and makes the call, so an exception from the setup
// would be compared with `code` and `module` as well; the setup steps therefore have to succeed
// for the case to test what its name says.
struct RefusedCase {
    std::string name;
    std::function<void(MatrixQuorvex&, std::vector<double>&)> run;  // block, theta/x
    TYPE_ERROR code;
    std::string module;
};

// The table is a function-local static, built on the first call. The expected module tells how far
// a call gets: "MatrixQuorvex" means the block turns the storage type away itself, "SparseChol"
// that the factor object refuses, and "SparseCholSprsblkllt" that the error is raised inside that
// back end.
const std::vector<RefusedCase>& refused_cases() {
    static std::vector<double> dummy;
    static const std::vector<RefusedCase> cases = {
        {"SplittingHasNoMMt",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             b.create_splitting_matrix(3, 0, 1);
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), 0);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex"},
        {"GenSymUptrHasNoMMt",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             Dense K(2, 2);
             K(0, 0) = K(1, 1) = 2.0;
             make_gen_sym_uptr(b, K);
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), 0);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex"},
        {"TridiagShiftedHasNoMMt",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             make_tridiag_shifted(b, {2.0, 2.0}, {1.0}, 1);
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), 0);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex"},
        {"GeneralHasNoM",
         [](MatrixQuorvex& b, std::vector<double>&) {
             // The block is 3 x 4. M itself is not square and has no Cholesky factor, while
             // M*Theta*M' of the same block is 3 x 3 and can be factored.
             make_small_general(b);
             b.numeric_fact_M(SPRSBLKLLT);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex"},
        {"IdtyIdtyHasNoM",
         [](MatrixQuorvex& b, std::vector<double>&) {
             b.create_idty_idty_matrix(2);
             b.numeric_fact_M(SPRSBLKLLT);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex"},
        {"GenSymUptrWithoutRowWiseForm",
         [](MatrixQuorvex& b, std::vector<double>&) {
             // The type and the order are set by hand on a reset block, so no row-wise arrays have
             // been built for it. The order has to be nonzero: a block without rows is skipped
             // quietly and would raise nothing.
             b.reset();
             b.type = GEN_SYM_UPTR;
             b.m = b.n = 2;
             b.numeric_fact_M(SPRSBLKLLT);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "MatrixQuorvex"},
        {"NetworkArcToANodeOutOfRange",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             make_network(b);
             // The node is changed after creation, so the bad index reaches the symbolic code,
             // which is the module expected to report it.
             b.dst_node[1] = 3;  // the network has nodes 0 .. 2
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), 0);
         },
         ERR_ILNZ_IFILLIN_NETWORK, "SparseCholSprsblkllt"},
        {"NetworkSlotOutOfRange",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             make_network(b);
             // The number of slots stays as the create call left it, and slot 1 is expected to lie
             // outside it already. The arcs are valid here, which separates this case from the one
             // with the bad node.
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), 1);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "SparseChol"},
        {"NetworkUnderCholmod",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             make_network(b);
             // Slot 0 and valid arcs leave the back end as the one reason to refuse, hence the
             // separate error code.
             b.numeric_fact_MMt(CHOLMOD, t.data(), 0);
         },
         ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol"},
        {"GeneralUnderCholmod",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             make_small_general(b);
             b.numeric_fact_MMt(CHOLMOD, t.data(), 0);
         },
         ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol"},
        {"GenSymUptrUnderCholmod",
         [](MatrixQuorvex& b, std::vector<double>&) {
             Dense K(2, 2);
             K(0, 0) = K(1, 1) = 2.0;
             make_gen_sym_uptr(b, K);
             b.numeric_fact_M(CHOLMOD);
         },
         ERR_CHOLMOD_NOT_IMPLEMENTED, "SparseChol"},
        {"SlotAtNumSlots",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             b.create_identity_matrix(4);
             // With three slots the valid indices are 0 to 2, so slot 3 is the first one outside.
             // It guards the upper bound against an off-by-one comparison.
             b.num_sharing = 3;
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), 3);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "SparseChol"},
        {"NegativeSlot",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             make_small_general(b);
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), -1);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "SparseChol"},
        {"SolveSlotOutOfRange",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             b.create_identity_matrix(4);
             b.num_sharing = 2;
             // Slot 1 is the last valid one of two, so this factorization goes through and the
             // refusal is left to the solve with slot 2.
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), 1);
             b.numeric_solve_MMt(t.data(), 2);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "SparseChol"},
        {"SolveBeforeAnyFactorization",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             b.create_identity_matrix(4);  // the factor object has no slots yet
             b.numeric_solve_MMt(t.data(), 0);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "SparseChol"},
        {"ShiftZero",
         [](MatrixQuorvex& b, std::vector<double>&) {
             // An off-diagonal with shift s couples i with i + s and has n - s entries, so shift 0
             // goes with three values here. It would fall on the diagonal itself, which is why the
             // smallest accepted shift is 1.
             make_tridiag_shifted(b, {2.0, 2.0, 2.0}, {1.0, 1.0, 1.0}, 0);
             b.numeric_fact_M(SPRSBLKLLT);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "SparseChol"},
        {"ShiftAboveOrder",
         [](MatrixQuorvex& b, std::vector<double>&) {
             // Order 3 with shift 4: there is no pair i, i + 4 left, so the off-diagonal is empty.
             // A shift equal to the order is still valid and gives a plain diagonal matrix; the
             // refusal starts one above it.
             make_tridiag_shifted(b, {2.0, 2.0, 2.0}, {}, 4);
             b.numeric_fact_M(SPRSBLKLLT);
         },
         ERR_NOT_FOR_MATRIX_TYPE, "SparseChol"},
        {"DenseFactorHasNoSolveOfM",
         [](MatrixQuorvex& b, std::vector<double>& t) {
             double *F, *v1, *v2;
             // The block is [F I] with F = (1, 1)' and the scalar 1.0 as its diagonal part. With
             // unit theta, K = F*F' + I = [2 1; 1 2], which is positive definite, so the
             // factorization succeeds and the solve with M is the call that must refuse.
             b.create_dense_diag_diag_matrix(2, 1, F, true, false, v1, v2, 1.0, 0.0);
             F[0] = F[1] = 1.0;
             b.numeric_fact_MMt(SPRSBLKLLT, t.data(), 0);
             b.numeric_solve_M(t.data());
         },
         ERR_NOT_FOR_MATRIX_TYPE, "SparseChol"},
    };
    return cases;
}

TEST(FactorDispatch, RefusesWithCodeAndModule) {
    for (const RefusedCase& c : refused_cases()) {
        MatrixQuorvex b;
        // Sixteen ones are enough for the longest theta or right-hand side used in the table, and
        // with no zero among them a scaling cannot make a matrix singular. The vector is new for
        // each case because a solve overwrites it.
        std::vector<double> t(16, 1.0);
        try {
            c.run(b, t);
            // Reached when `run` returns normally. The failure is recorded without leaving the
            // loop, so the remaining cases are still tried and the name tells which one was
            // accepted.
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, c.code) << c.name;
            EXPECT_EQ(e.file, c.module) << c.name;
            // Checks that a source line was recorded, not which one, so edits to the library that
            // move code do not break the test.
            EXPECT_GT(e.line, 0) << c.name;
        }
    }
}

// CHOLMOD refuses the sparse kinds only after initialize has recorded it.
TEST(FactorDispatch, CholmodIsRecordedBeforeTheSparseKindRefuses) {
    MatrixQuorvex b;
    make_small_general(b);
    std::vector<double> t(4, 1.0);
    EXPECT_THROW(b.numeric_fact_MMt(CHOLMOD, t.data(), 0), ExceptionQuorvex);
    // The state after the exception is what counts here: solver and type are already recorded, yet
    // the symbolic step is not marked as done, so a later call cannot take the refused attempt for
    // a finished one.
    EXPECT_EQ(b.chol.solver, CHOLMOD);
    EXPECT_EQ(b.chol.type, GENERAL);
    EXPECT_FALSE(b.chol.sym_MMt_done);
}

// The closed forms do not depend on the back end.
TEST(FactorDispatch, CholmodFactorsTheClosedFormsAndTheDenseKind) {
    MatrixQuorvex diag;
    double* d;
    diag.create_diagonal_matrix(3, d);
    d[0] = 1.0, d[1] = 2.0, d[2] = 4.0;
    // The pivots are d*d*theta: 1, 4 and 16 * 0.25 = 4. Dividing (1, 4, 4) by them gives ones.
    // These are powers of two, so the exact comparison below is sound.
    std::vector<double> theta = {1.0, 1.0, 0.25};
    diag.numeric_fact_MMt(CHOLMOD, theta.data(), 0);
    std::vector<double> x = {1.0, 4.0, 4.0};
    diag.numeric_solve_MMt(x.data(), 0);
    EXPECT_EQ(x, (std::vector<double>{1.0, 1.0, 1.0}));

    MatrixQuorvex dense;
    double *F, *v1, *v2;
    // The scalar 2.0 stands for the whole first diagonal part, so K = F*F' + 4*I. Each row of K
    // sums to 6, hence the right-hand side (6, 6) has the solution (1, 1). A square root of 5 is
    // not exact, so the result is compared with a tolerance.
    dense.create_dense_diag_diag_matrix(2, 1, F, true, false, v1, v2, 2.0, 0.0);
    F[0] = 1.0, F[1] = 1.0;
    std::vector<double> th = {1.0, 1.0, 1.0};  // K = [5 1; 1 5]
    dense.numeric_fact_MMt(CHOLMOD, th.data(), 0);
    std::vector<double> y = {6.0, 6.0};
    dense.numeric_solve_MMt(y.data(), 0);
    EXPECT_NEAR(y[0], 1.0, 1e-15);
    EXPECT_NEAR(y[1], 1.0, 1e-15);
}

TEST(FactorDispatch, BlockWithoutRowsIsSkipped) {
    MatrixQuorvex ident;
    // Null vectors are passed on purpose: with no rows there is nothing to read or write. Both
    // flags must stay false, as skipping a block is not the same as having analysed it.
    ident.create_identity_matrix(0);
    ident.numeric_fact_MMt(SPRSBLKLLT, nullptr, 0);
    ident.numeric_solve_MMt(nullptr, 0);
    ident.numeric_fact_M(SPRSBLKLLT);
    ident.numeric_solve_M(nullptr);
    ident.symbolic_fact_MMt(SPRSBLKLLT);
    EXPECT_FALSE(ident.chol.sym_MMt_done);
    EXPECT_FALSE(ident.chol.sym_M_done);

    MatrixQuorvex general;
    // Three columns but no rows: the number of rows alone decides that the block is skipped, and
    // no factor storage is allocated.
    make_general(general, Dense(0, 3));
    general.numeric_fact_MMt(SPRSBLKLLT, nullptr, 0);
    EXPECT_FALSE(general.chol.sym_MMt_done);
    EXPECT_EQ(general.chol.lnz, nullptr);
}

TEST(FactorDispatch, IdentityAsMLeavesTheVectorUnchanged) {
    MatrixQuorvex b;
    b.create_identity_matrix(3);
    b.numeric_fact_M(SPRSBLKLLT);
    // The identity needs no numerical work, but its symbolic step is still recorded as done.
    EXPECT_TRUE(b.chol.sym_M_done);
    std::vector<double> x = {1.5, -2.0, 7.0};
    b.numeric_solve_M(x.data());
    EXPECT_EQ(x, (std::vector<double>{1.5, -2.0, 7.0}));
}

// Regression: a symbolic step of the other kind used to be dropped by
// initialize, leaking its arrays; reset now frees it first (checked for
// leaks under AddressSanitizer), and each kind factors correctly.
TEST(FactorLifecycle, SwitchingBetweenMAndMMtFreesTheOtherStructure) {
    MatrixQuorvex b;
    double* d;
    b.create_diagonal_matrix(2, d);
    d[0] = 2.0, d[1] = 4.0;
    std::vector<double> theta = {0.25, 1.0};
    // The first round switches from M to M*M' on the same object; the second is needed to cover
    // the switch back. In the M half the pivots are 2 and 4, so (2, 8) becomes (1, 2).
    for (int round = 0; round < 2; ++round) {
        b.numeric_fact_M(SPRSBLKLLT);
        EXPECT_TRUE(b.chol.sym_M_done);
        EXPECT_FALSE(b.chol.sym_MMt_done);
        std::vector<double> x = {2.0, 8.0};
        b.numeric_solve_M(x.data());
        EXPECT_EQ(x, (std::vector<double>{1.0, 2.0}));

        b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);  // pivots 1 and 16
        EXPECT_TRUE(b.chol.sym_MMt_done);
        EXPECT_FALSE(b.chol.sym_M_done);
        // With pivots 4 * 0.25 = 1 and 16 * 1 = 16, (2, 8) becomes (2, 0.5). A factor left over
        // from M would give (1, 2) instead.
        std::vector<double> y = {2.0, 8.0};
        b.numeric_solve_MMt(y.data(), 0);
        EXPECT_EQ(y, (std::vector<double>{2.0, 0.5}));
    }
}

// Regression: after a symbolic step that failed part-way (here the slot
// allocation, after the pattern, ordering and supernodal structure were
// made) the next attempt starts from a reset object instead of dropping the
// arrays held; checked for leaks under AddressSanitizer.
TEST(FactorLifecycle, PartlyFailedSymbolicStepIsFreedBeforeTheRetry) {
    std::mt19937 rng(3);
    const Dense M = random_sparse(rng, 20, 30, 3);
    MatrixQuorvex b;
    make_general(b, M, -1);  // an impossible number of slots
    std::vector<double> theta = random_vector(rng, 30, 0.5, 2.0);
    try {
        b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 0);
        ADD_FAILURE() << "nothing raised";
    } catch (const ExceptionQuorvex& e) {
        // The expected code shows the order of the steps: the allocation in the symbolic step
        // fails before the slot number is checked, which would have raised ERR_NOT_FOR_MATRIX_TYPE
        // from SparseChol.
        EXPECT_EQ(e.code, ERR_OUT_OF_MEMORY);
        EXPECT_EQ(e.file, "SparseCholSprsblkllt");
    }
    EXPECT_FALSE(b.chol.sym_MMt_done);
    EXPECT_NE(b.chol.subscripts, nullptr);  // held by the object until the retry

    // The retry uses slot 1, the last of the two now asked for, so it works only if the new number
    // of slots is taken up and nothing is kept from the failed step.
    b.num_sharing = 2;
    b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), 1);
    std::vector<double> rhs = random_vector(rng, 20, -1.0, 1.0), x = rhs;
    b.numeric_solve_MMt(x.data(), 1);
    EXPECT_LE(relative_residual(mmt(M, theta), x, rhs), 1e-12);
}

// The separate symbolic entry runs once; the factorizations that follow
// reuse its structure and storage.
TEST(FactorLifecycle, SeparateSymbolicStepRunsOnce) {
    std::mt19937 rng(4);
    const Dense M = random_sparse(rng, 15, 20, 2);
    MatrixQuorvex b;
    make_general(b, M, 3);
    b.symbolic_fact_MMt(SPRSBLKLLT);
    // An assertion that stops the test, since the pointers saved next mean something only after a
    // finished symbolic step.
    ASSERT_TRUE(b.chol.sym_MMt_done);
    const double* storage = b.chol.lnz;
    const int* structure = b.chol.subscripts;
    EXPECT_EQ(b.chol.num_slots, 3);
    b.symbolic_fact_MMt(SPRSBLKLLT);  // already done: nothing
    std::vector<double> theta = random_vector(rng, 20, 0.5, 2.0);
    // Fills slots 0 to 2 in turn. The unchanged addresses below show that the storage for the
    // three slots was allocated once, up front, and that no factorization repeated the symbolic
    // step.
    for (int slot = 0; slot < 3; ++slot) b.numeric_fact_MMt(SPRSBLKLLT, theta.data(), slot);
    EXPECT_EQ(b.chol.lnz, storage);
    EXPECT_EQ(b.chol.subscripts, structure);
}

}  // namespace
