// Creating a problem: validation codes and their order, dimensions and
// offsets, the handed-out arrays, the defaults of a splitting link, and the
// test of a block matrix shared by all blocks (check_sameN).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"

namespace {

// Creating a nonlinear problem only requires a non-null function. No test here calls minimize, so
// an empty body is enough.
void fobj_stub(int, double*, double&, double*, double*, void*) {}

// A GENERAL m x n block with no entries.
void make_general(MatrixQuorvex& M, int m, int n) {
    // With zero entries there is nothing to write into the returned arrays; the tests on creation
    // depend on the dimensions alone. Calling it on a matrix that already has a shape replaces
    // that shape, which the edits below rely on.
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(m, n, 0, ir, ic, a);
}

// Block sizes used by the failure table: N[b] is (b+2) x (4+b) unless a
// case changes it; L[b] is 2 x n(N[b]) (a general link) or a splitting link.
struct Shape {
    Quorvex::TYPE_PROBLEM typeobj = Quorvex::LINEAR;
    fobj_function fobj = nullptr;
    int numBlocks = 3;
    bool sameN = false;
    bool sameL = false;
    // These two replace the pointer passed to create_problem by null; the matrices themselves are
    // still built.
    bool noN = false;
    bool noL = false;
    bool splitting = false;
    // last is inclusive, so it must stay below the block width. split_blocks is separate from
    // numBlocks so that a link can be made for a different number of blocks.
    int first = 0, last = 2, split_blocks = 3;
    std::function<void(MatrixQuorvex* N, MatrixQuorvex* L)> edit;
};

// Owns the matrices. A problem created from them keeps the raw pointers, so this object has to
// live at least as long as the problem.
struct Built {
    std::unique_ptr<MatrixQuorvex[]> N, L;
};

Built build(const Shape& s) {
    Built b;
    b.N.reset(new MatrixQuorvex[4]);
    b.L.reset(new MatrixQuorvex[4]);
    for (int i = 0; i < 4; ++i) {
        make_general(b.N[i], i + 2, 4 + i);
        make_general(b.L[i], 2, 4 + i);
    }
    // The splitting link replaces L[0] only. The edit runs last, so a case can override any shape
    // set before it.
    if (s.splitting) b.L[0].create_splitting_matrix(s.split_blocks, s.first, s.last);
    if (s.edit) s.edit(b.N.get(), b.L.get());
    return b;
}

// Runs create_problem (standard form) and returns the code raised, -1 if none.
int create_code(const Shape& s, bool constructor) {
    // Declared ahead of the problem in either branch, so the matrices are still there when the
    // problem is destroyed.
    Built b = build(s);
    double *c, *q, *u, *rhs;
    try {
        if (constructor) {
            Quorvex P(s.typeobj, c, q, s.fobj, nullptr, u, rhs, s.numBlocks, s.sameN,
                      s.noN ? nullptr : b.N.get(), s.sameL, s.noL ? nullptr : b.L.get());
        } else {
            Quorvex P;
            P.create_problem(s.typeobj, c, q, s.fobj, nullptr, u, rhs, s.numBlocks, s.sameN,
                             s.noN ? nullptr : b.N.get(), s.sameL, s.noL ? nullptr : b.L.get());
        }
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.file, "Quorvex");
        return e.code;
    }
    // -1 stands for success, here and in the tables of expected codes.
    return -1;
}

TEST(CreateProblem, ValidationCodesInOrder) {
    struct Case {
        const char* name;
        Shape setup;
        int code;
    };
    // Applies the edits to a default Shape, so a table entry states only what differs from the
    // valid problem with three blocks.
    auto with = [](std::function<void(Shape&)> f) {
        Shape s;
        f(s);
        return s;
    };
    // Entries whose name says "before" break two rules at once and expect the code of the one
    // tested first. For example, last = 99 without sameL gives ERR_SPLITTING_SAMEL, not the range
    // code.
    const Case cases[] = {
        {"valid general link", Shape{}, -1},
        {"nonlinear without fobj, before the block count",
         with([](Shape& s) { s.typeobj = Quorvex::NONLINEAR, s.numBlocks = 0; }), ERR_FOBJ_NULL},
        {"nonlinear with fobj",
         with([](Shape& s) { s.typeobj = Quorvex::NONLINEAR, s.fobj = fobj_stub; }), -1},
        {"no blocks, before the null N", with([](Shape& s) { s.numBlocks = 0, s.noN = true; }),
         ERR_NUM_BLOCKS},
        {"negative block count", with([](Shape& s) { s.numBlocks = -2; }), ERR_NUM_BLOCKS},
        {"null N", with([](Shape& s) { s.noN = true; }), ERR_N_NULL},
        {"no linking matrix", with([](Shape& s) { s.noL = true; }), -1},
        // splitting links
        {"splitting, sameL false before its bad range",
         with([](Shape& s) { s.splitting = true, s.last = 99; }), ERR_SPLITTING_SAMEL},
        {"splitting, valid", with([](Shape& s) { s.splitting = true, s.sameL = true; }), -1},
        {"splitting, last reaches n(N[0])",
         with([](Shape& s) { s.splitting = s.sameL = true, s.last = 4; }), ERR_SPLITTING_RANGE},
        {"splitting, negative first",
         with([](Shape& s) { s.splitting = s.sameL = true, s.first = -1; }), ERR_SPLITTING_RANGE},
        {"splitting, first after last",
         with([](Shape& s) { s.splitting = s.sameL = true, s.first = 2, s.last = 1; }),
         ERR_SPLITTING_RANGE},
        {"splitting, link made for another block count",
         with([](Shape& s) { s.splitting = s.sameL = true, s.split_blocks = 4; }),
         ERR_SPLITTING_RANGE},
        {"splitting, range reaches n(N[2]) without sameN",
         with([](Shape& s) {
             // Columns 1 to 3 fit N[0] and N[1], which are 4 and 5 wide, but not N[2], cut down to
             // 3 columns.
             s.splitting = s.sameL = true, s.first = 1, s.last = 3;
             s.edit = [](MatrixQuorvex* N, MatrixQuorvex*) { make_general(N[2], 2, 3); };
         }),
         ERR_SPLITTING_RANGE},
        {"splitting, same range with sameN is tested against N[0] only",
         with([](Shape& s) {
             // The same shapes as in the entry above. With sameN the narrow N[2] does not take
             // part, so creation succeeds.
             s.splitting = s.sameL = s.sameN = true, s.first = 1, s.last = 3;
             s.edit = [](MatrixQuorvex* N, MatrixQuorvex*) { make_general(N[2], 2, 3); };
         }),
         -1},
        // general links
        {"n(L[0]) differs from n(N[0])",
         with([](Shape& s) {
             // L[0] has 5 columns against the 4 of N[0].
             s.edit = [](MatrixQuorvex*, MatrixQuorvex* L) { make_general(L[0], 2, 5); };
         }),
         ERR_L_COLUMNS},
        {"rows of L[2] differ, before its columns",
         with([](Shape& s) {
             // L[2] is wrong in both dimensions, 3 rows instead of 2 and 9 columns instead of 6,
             // and the row code is the one raised.
             s.edit = [](MatrixQuorvex*, MatrixQuorvex* L) { make_general(L[2], 3, 9); };
         }),
         ERR_L_ROWS},
        {"columns of L[1] differ from n(N[1])",
         with([](Shape& s) {
             // L[1] gets 4 columns, which would suit N[0], but N[1] has 5.
             s.edit = [](MatrixQuorvex*, MatrixQuorvex* L) { make_general(L[1], 2, 4); };
         }),
         ERR_L_COLUMNS},
        {"sameN: every L[b] with the columns of N[0]",
         with([](Shape& s) {
             // Every block now has the 4 columns of N[0], so L[1] and L[2] shrink from 5 and 6
             // columns to 4.
             s.sameN = true;
             s.edit = [](MatrixQuorvex*, MatrixQuorvex* L) {
                 make_general(L[1], 2, 4);
                 make_general(L[2], 2, 4);
             };
         }),
         -1},
        {"sameN: L[1] with the columns of its own unshared size",
         with([](Shape& s) { s.sameN = true; }), ERR_L_COLUMNS},
        {"sameL with unshared N of another width",
         with([](Shape& s) { s.sameL = true; }), ERR_L_COLUMNS},
        {"sameL with unshared N of one width",
         with([](Shape& s) {
             // The single 2 x 4 link needs blocks that are all 4 wide; their row counts, 2, 3 and
             // 1, may differ.
             s.sameL = true;
             s.edit = [](MatrixQuorvex* N, MatrixQuorvex*) {
                 make_general(N[1], 3, 4);
                 make_general(N[2], 1, 4);
             };
         }),
         -1},
        {"one block skips the other links",
         with([](Shape& s) {
             // L[1] is 7 x 7 and fits nothing, but with one block only L[0] is looked at.
             s.numBlocks = 1;
             s.edit = [](MatrixQuorvex*, MatrixQuorvex* L) { make_general(L[1], 7, 7); };
         }),
         -1},
    };
    // create_code builds new matrices on each call, so the two ways of creating a problem share no
    // state.
    for (const Case& c : cases) {
        EXPECT_EQ(create_code(c.setup, false), c.code) << c.name;
        EXPECT_EQ(create_code(c.setup, true), c.code) << c.name << " (constructor)";
    }
}

TEST(CreateProblem, DimensionsOffsetsAndArrays) {
    Built b = build(Shape{});
    Quorvex P;
    // A value other than the default, so that the reset by create_problem can be seen.
    P.maxiter = 5;
    double *c, *q, *u, *rhs;
    P.create_problem(Quorvex::QUADRATIC, c, q, nullptr, nullptr, u, rhs, 3, false, b.N.get(),
                     false, b.L.get());
    EXPECT_EQ(P.maxiter, 200) << "creating a problem resets the options";
    EXPECT_EQ(P.numBlockCons, 2 + 3 + 4);
    EXPECT_EQ(P.numBlockVars, 4 + 5 + 6);
    EXPECT_EQ(P.numLinkCons, 2);
    // 9 block rows plus 2 linking rows; the variables are 15 block columns plus one slack for each
    // linking row, 17 in all.
    EXPECT_EQ(P.numCons, 11);
    EXPECT_EQ(P.numVars, 17);
    // Offsets are running sums with one element more than there are blocks. The last one, 15, is
    // also where the slacks begin.
    EXPECT_EQ(std::vector<int>(P.varOffset, P.varOffset + 4), std::vector<int>({0, 4, 9, 15}));
    EXPECT_EQ(std::vector<int>(P.consOffset, P.consOffset + 4), std::vector<int>({0, 2, 5, 9}));
    EXPECT_TRUE(P.instdForm);
    EXPECT_EQ(c, P.c);
    EXPECT_EQ(q, P.q);
    EXPECT_EQ(u, P.u);
    EXPECT_EQ(rhs, P.rhs);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(q, nullptr);
    // Writes the last element of each array: 17 variables and 11 constraints end at indices 16 and
    // 10.
    c[16] = q[16] = u[16] = rhs[10] = 1.0;  // full lengths (checked by the sanitizers)
    // The problem uses the caller's matrices without copying or owning them, so the caller must
    // keep them alive.
    EXPECT_FALSE(P.ownsBlocks);
    EXPECT_EQ(P.N, b.N.get());

    // Again, shared N, linear, no link: the old arrays are released.
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 4, true, b.N.get(), false,
                     nullptr);
    // With sameN all four blocks take the shape of N[0], 2 x 4, whatever N[1] to N[3] hold.
    // Without a link there are no linking rows and hence no slacks.
    EXPECT_EQ(P.numBlockCons, 8);
    EXPECT_EQ(P.numBlockVars, 16);
    EXPECT_EQ(P.numLinkCons, 0);
    EXPECT_EQ(P.numVars, P.numBlockVars);
    EXPECT_EQ(std::vector<int>(P.varOffset, P.varOffset + 5), std::vector<int>({0, 4, 8, 12, 16}));
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(q, nullptr);

    // Nonlinear, general form: neither c nor q; l and lhs exist.
    double *l, *lhs;
    // The address of P serves merely as a recognizable value for userData.
    P.create_problem(Quorvex::NONLINEAR, c, q, fobj_stub, &P, l, u, lhs, rhs, 2, true, b.N.get(),
                     false, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(q, nullptr);
    EXPECT_NE(l, nullptr);
    EXPECT_NE(lhs, nullptr);
    EXPECT_FALSE(P.instdForm);
    EXPECT_EQ(P.userData, &P);
    // Two shared 2 x 4 blocks give 8 variables and 4 rows, so 7 and 3 are the last valid indices.
    l[7] = u[7] = lhs[3] = rhs[3] = 0.0;
}

TEST(CreateProblem, SplittingDefaultsOnLinkingRowsAndSlacks) {
    // Declared outside the loop, so both matrices outlive each problem that points to them.
    MatrixQuorvex N, L;
    make_general(N, 2, 3);
    L.create_splitting_matrix(3, 0, 1);  // 4 linking rows
    for (bool general : {false, true}) {
        // Only the constructor of the general form sets l and lhs; they start as null for the
        // standard form, where they are never read.
        double *c, *q, *l = nullptr, *u, *lhs = nullptr, *rhs;
        std::unique_ptr<Quorvex> P;
        if (general)
            P.reset(new Quorvex(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, 3, true,
                                &N, true, &L));
        else
            P.reset(new Quorvex(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 3, true, &N,
                                true, &L));
        ASSERT_EQ(P->numLinkCons, 4);
        ASSERT_EQ(P->numVars, 9 + 4);
        // The 6 block rows come first, so this covers rows 6 to 9. The sides 0 and 1e-12 make each
        // linking row almost an equality.
        for (int i = P->numBlockCons; i < P->numCons; ++i) {
            EXPECT_EQ(rhs[i], 1e-12);
            if (general) {
                EXPECT_EQ(lhs[i], 0.0);
            }
        }
        // The slacks are variables 9 to 12, after three blocks of 3 columns.
        for (int j = P->numBlockVars; j < P->numVars; ++j) {
            EXPECT_EQ(u[j], 1e-12);
            if (general) {
                EXPECT_EQ(l[j], 0.0);
            }
        }
        EXPECT_EQ(P->instdForm, !general);
    }
}

TEST(CreateProblem, FailedCreationLeavesNoVectors) {
    Built b = build(Shape{});
    Quorvex P;
    double *c = nullptr, *q = nullptr, *u = nullptr, *rhs = nullptr;
    // The first creation succeeds, so the failing one below starts with existing vectors.
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 3, false, b.N.get(), false,
                     b.L.get());
    // Its 5 columns match N[1], but 5 rows do not match the 2 of L[0], so the next creation is
    // refused.
    make_general(b.L[1], 5, 5);
    EXPECT_THROW(P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 3, false,
                                  b.N.get(), false, b.L.get()),
                 ExceptionQuorvex);
    // The members must be null after the throw; an old address would leave P pointing at vectors
    // of the earlier problem. N, in contrast, still holds the caller's pointer.
    EXPECT_EQ(P.c, nullptr);
    EXPECT_EQ(P.u, nullptr);
    EXPECT_EQ(P.rhs, nullptr);
    EXPECT_EQ(P.N, b.N.get());
}

TEST(CreateProblem, TotalsThatOverflowAreRefused) {
    MatrixQuorvex N;
    // 2^20 rows in each of 2^12 shared blocks make 2^32 rows, more than a 32-bit int can hold. The
    // refusal is std::bad_alloc, not an ExceptionQuorvex code.
    make_general(N, 1 << 20, 1);
    double *c, *q, *u, *rhs;
    Quorvex P;
    EXPECT_THROW(P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 1 << 12, true,
                                  &N, false, nullptr),
                 std::bad_alloc);
    EXPECT_THROW(Quorvex(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 1 << 12, true, &N,
                         false, nullptr),
                 std::bad_alloc);
}

// ---------------- check_sameN ----------------

// Sides of one row: lo, up. F is the infinity value of a new object.
const double F = 1e128;

// What counts is the kind of row, given by which sides are at plus or minus F and by how lhs
// compares with rhs; the finite values may differ between blocks.
struct SameNCase {
    const char* name;
    double t, s;  // row 0 in block 0 (and block 1)
    double w, v;  // row 0 in the last block
    bool ok;
};

// lo and up hold k * m sides block by block, so row i of block b is at b * m + i. In the standard
// form lo is ignored, because that problem has no lhs.
int run_sameN(int k, int m, const std::vector<double>& lo, const std::vector<double>& up,
              bool general = true) {
    MatrixQuorvex N;
    make_general(N, m, 1);
    Quorvex P;
    double *c, *q, *l, *u, *lhs, *rhs;
    if (general) {
        P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, k, true, &N,
                         false, nullptr);
        for (int i = 0; i < k * m; ++i) lhs[i] = lo[i], rhs[i] = up[i];
    } else {
        P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, k, true, &N, false,
                         nullptr);
        for (int i = 0; i < k * m; ++i) rhs[i] = up[i];
    }
    try {
        // The check reads the sides, so it has to run after they are filled in.
        P.check_sameN();
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.file, "Quorvex");
        return e.code;
    }
    return -1;
}

TEST(CheckSameN, ConstraintTypesAcrossBlocks) {
    // A <= row and a range are accepted as one kind, since both have a finite rhs above their lhs.
    // A >= row does not pair with a range, and an equality pairs only with another equality.
    const SameNCase cases[] = {
        {"<= and range", -F, 5.0, 1.0, 5.0, true},
        {"<= and <= with another rhs", -F, 5.0, -F, 7.0, true},
        {">= and >= with other sides", 1.0, F, -3.0, F, true},
        {"equalities with other values", 2.0, 2.0, 4.0, 4.0, true},
        {"free and free", -F, F, -F, F, true},
        {"equality and <=", 2.0, 2.0, -F, 2.0, false},
        {"<= and equality", -F, 2.0, 2.0, 2.0, false},
        {"lhs < rhs and lhs > rhs", 1.0, 2.0, 3.0, 2.0, false},
        {"lhs > rhs and lhs < rhs", 3.0, 2.0, 1.0, 2.0, false},
        {">= and <=", 1.0, F, -F, 3.0, false},
        {">= and range", 1.0, F, 1.0, 3.0, false},
        {"range and >=", 1.0, 3.0, 1.0, F, false},
        {"free and <=", -F, F, -F, 3.0, false},
        {"<= and free", -F, 3.0, -F, F, false},
    };
    for (const SameNCase& c : cases) {
        // k = 3: blocks 0 and 1 share the first sides, block 2 has the second.
        const int code = run_sameN(3, 1, {c.t, c.t, c.w}, {c.s, c.s, c.v});
        EXPECT_EQ(code, c.ok ? -1 : static_cast<int>(ERR_SAMEN_CONSTRAINT_TYPES)) << c.name;
    }
}

TEST(CheckSameN, FreeRowsMustBeTheSameRows) {
    // Row 0 free in block 0 and <= in block 1, row 1 the other way round:
    // each block has one free row, but not the same one.
    EXPECT_EQ(run_sameN(2, 2, {-F, -F, -F, -F}, {F, 3.0, 3.0, F}),
              static_cast<int>(ERR_SAMEN_CONSTRAINT_TYPES));
    // Row 0 is free in both blocks and row 1 is <= in both, with sides 3 and 4, so the blocks
    // agree.
    EXPECT_EQ(run_sameN(2, 2, {-F, -F, -F, -F}, {F, 3.0, F, 4.0}), -1);
}

TEST(CheckSameN, NothingToCompare) {
    // Standard form (no lhs): returns at once whatever the right-hand sides.
    EXPECT_EQ(run_sameN(2, 1, {0, 0}, {1.0, F}, false), -1);
    // One block.
    EXPECT_EQ(run_sameN(1, 1, {1.0}, {F}), -1);
    // Blocks that do not share N are not compared.
    MatrixQuorvex N[2];
    make_general(N[0], 1, 1);
    make_general(N[1], 1, 1);
    Quorvex P;
    double *c, *q, *l, *u, *lhs, *rhs;
    P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N, false,
                     nullptr);
    // Each block has one row, so index 0 is an equality in the first block and index 1 a <= row in
    // the second. The table above refuses this pair for a shared N.
    lhs[0] = 2.0, rhs[0] = 2.0, lhs[1] = -F, rhs[1] = 3.0;
    EXPECT_NO_THROW(P.check_sameN());
}

}  // namespace
