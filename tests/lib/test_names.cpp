// Names of blocks, variables and constraints: default and full names, both
// modes of set_names (with an allocation failure injected into the copy),
// and the counts before and after a conversion to the standard form.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Quorvex.h"

// Failure injection: while armed, the allocation whose countdown reaches 0
// fails; every allocation goes on to the next definition of the operator
// (the run time's or a sanitizer's), so the matching deletes are untouched.
namespace {
std::atomic<int> g_countdown{-1};
std::atomic<bool> g_fired{false};

void maybe_fail() {
    if (g_countdown.load(std::memory_order_relaxed) < 0) return;
    if (g_countdown.fetch_sub(1, std::memory_order_relaxed) == 0) {
        g_countdown.store(-1, std::memory_order_relaxed);
        g_fired.store(true, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
}

using NewFn = void* (*)(std::size_t);
}  // namespace

void* operator new(std::size_t size) {
    static const NewFn next = reinterpret_cast<NewFn>(dlsym(RTLD_NEXT, "_Znwm"));
    maybe_fail();
    return next(size);
}

void* operator new[](std::size_t size) {
    static const NewFn next = reinterpret_cast<NewFn>(dlsym(RTLD_NEXT, "_Znam"));
    maybe_fail();
    return next(size);
}

namespace {

const double INF = 1e128;

using Names = std::vector<std::string>;

Names names(const std::string* a, int n) { return a ? Names(a, a + n) : Names(); }

void make_block(MatrixQuorvex& M, int m, int n) {
    // A full block of ones: the content does not matter for names.
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(m, n, m * n, ir, ic, a);
    for (int i = 0, p = 0; i < m; ++i)
        for (int j = 0; j < n; ++j, ++p) ir[p] = i, ic[p] = j, a[p] = 1.0;
}

// Two blocks of 2 x 3 and 1 x 2 with one linking row, standard form.
struct TwoBlocks {
    MatrixQuorvex N[2], L[2];
    Quorvex p;
    TwoBlocks() {
        make_block(N[0], 2, 3);
        make_block(N[1], 1, 2);
        make_block(L[0], 1, 3);
        make_block(L[1], 1, 2);
        double *c, *q, *u, *rhs;
        p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 2, false, N, false, L);
    }
};

TEST(Names, NewObjectHasNone) {
    Quorvex p;
    const std::string dummy;
    const std::string *b = &dummy, *v = &dummy, *c = &dummy;
    p.get_names(b, v, c);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(c, nullptr);
}

TEST(Names, DefaultAndFullNames) {
    TwoBlocks t;
    Quorvex& p = t.p;
    p.create_names();
    EXPECT_EQ(names(p.blockNames, 2), (Names{"Block1", "Block2"}));
    EXPECT_EQ(names(p.varNames, 6), (Names{"Var1", "Var2", "Var3", "Var1", "Var2", "Slack1"}));
    EXPECT_EQ(names(p.consNames, 4), (Names{"Cons1", "Cons2", "Cons1", "LinkCons1"}));

    std::unique_ptr<std::string[]> fv(p.get_full_var_names());
    EXPECT_EQ(names(fv.get(), 6), (Names{"Block1:Var1", "Block1:Var2", "Block1:Var3",
                                         "Block2:Var1", "Block2:Var2", "Slack1"}));
    std::unique_ptr<std::string[]> fc(p.get_full_cons_names());
    EXPECT_EQ(names(fc.get(), 4),
              (Names{"Block1:Cons1", "Block1:Cons2", "Block2:Cons1", "LinkCons1"}));

    const std::string *b, *v, *c;
    p.get_names(b, v, c);
    EXPECT_EQ(b, p.blockNames);
    EXPECT_EQ(v, p.varNames);
    EXPECT_EQ(c, p.consNames);
}

// With a shared block matrix every block has the same local names; the
// full names differ by their block prefix.
TEST(Names, SharedBlockMatrix) {
    MatrixQuorvex N, L[2];
    make_block(N, 1, 2);
    make_block(L[0], 1, 2);
    make_block(L[1], 1, 2);
    Quorvex p;
    double *c, *q, *u, *rhs;
    p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 2, true, &N, false, L);
    std::unique_ptr<std::string[]> fv(p.get_full_var_names());
    EXPECT_EQ(names(p.varNames, 5), (Names{"Var1", "Var2", "Var1", "Var2", "Slack1"}));
    EXPECT_EQ(names(fv.get(), 5),
              (Names{"Block1:Var1", "Block1:Var2", "Block2:Var1", "Block2:Var2", "Slack1"}));
}

// A full name is one word: it ends at the first white-space character of the
// composed text; linking names are copied as they are.
TEST(Names, FullNamesCutAtBlank) {
    TwoBlocks t;
    Quorvex& p = t.p;
    std::string blocks[] = {"north plant", "South"};
    std::string vars[] = {"a", "b", "c d", "e", "f", "slack one"};
    p.set_names(blocks, vars, nullptr, true);
    std::unique_ptr<std::string[]> fv(p.get_full_var_names());
    EXPECT_EQ(names(fv.get(), 6),
              (Names{"north", "north", "north", "South:e", "South:f", "slack one"}));
    std::unique_ptr<std::string[]> fc(p.get_full_cons_names());
    EXPECT_EQ(names(fc.get(), 4), (Names{"north", "north", "South:Cons1", "LinkCons1"}));
    std::string vars2[] = {"x", "y\tz", "w", "e", "f", "s"};
    p.set_names(nullptr, vars2, nullptr, true);
    p.blockNames[0] = "B";
    fv.reset(p.get_full_var_names());
    EXPECT_EQ(fv[1], "B:y");
}

// create_names keeps the arrays that exist and creates only the others.
TEST(Names, CreateKeepsPresentArrays) {
    TwoBlocks t;
    Quorvex& p = t.p;
    std::string* vars = new std::string[6]{"a", "b", "c", "d", "e", "f"};
    p.set_names(nullptr, vars, nullptr, false);
    p.create_names();
    EXPECT_EQ(p.varNames, vars);
    EXPECT_EQ(names(p.varNames, 6), (Names{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(names(p.blockNames, 2), (Names{"Block1", "Block2"}));
    EXPECT_EQ(names(p.consNames, 4), (Names{"Cons1", "Cons2", "Cons1", "LinkCons1"}));
}

TEST(Names, SetNamesBothModes) {
    TwoBlocks t;
    Quorvex& p = t.p;
    // copy false: the object takes the arrays themselves.
    std::string* blocks = new std::string[2]{"P", "Q"};
    std::string* cons = new std::string[4]{"r", "s", "t", "u"};
    p.set_names(blocks, nullptr, cons, false);
    EXPECT_EQ(p.blockNames, blocks);
    EXPECT_EQ(p.varNames, nullptr);
    EXPECT_EQ(p.consNames, cons);
    // Handing back the held arrays leaves them in place, in both modes.
    p.set_names(blocks, nullptr, cons, false);
    p.set_names(blocks, nullptr, cons, true);
    EXPECT_EQ(p.blockNames, blocks);
    EXPECT_EQ(p.consNames, cons);
    EXPECT_EQ(names(p.consNames, 4), (Names{"r", "s", "t", "u"}));
    // copy true: new arrays with the caller's entries; a null argument
    // leaves that array alone. The vectors hold exactly the entry counts.
    Names b2{"X", "Y"}, v2{"1", "2", "3", "4", "5", "6"};
    p.set_names(b2.data(), v2.data(), nullptr, true);
    EXPECT_NE(p.blockNames, b2.data());
    EXPECT_EQ(names(p.blockNames, 2), b2);
    EXPECT_EQ(names(p.varNames, 6), v2);
    EXPECT_EQ(p.consNames, cons);
}

// An allocation failure while set_names copies releases the whole content of
// the object and raises nothing; each allocation in turn is made to fail.
TEST(Names, CopyFailureReleasesTheObject) {
    Names b{"P", "Q"}, v{"a long variable name that needs its own buffer", "b", "c", "d", "e",
                         "f"},
        c{"r", "s", "t", "u"};
    bool succeeded = false;
    int failures = 0;
    for (int fail = 0; fail < 100 && !succeeded; ++fail) {
        SCOPED_TRACE("failing allocation " + std::to_string(fail));
        TwoBlocks t;
        Quorvex& p = t.p;
        p.maxiter = 7;
        g_fired = false;
        g_countdown = fail;
        p.set_names(b.data(), v.data(), c.data(), true);
        g_countdown = -1;
        if (!g_fired) {
            succeeded = true;
            EXPECT_EQ(names(p.varNames, 6), v);
            EXPECT_EQ(names(p.consNames, 4), c);
            continue;
        }
        ++failures;
        EXPECT_EQ(p.blockNames, nullptr);
        EXPECT_EQ(p.varNames, nullptr);
        EXPECT_EQ(p.consNames, nullptr);
        EXPECT_EQ(p.c, nullptr);
        EXPECT_EQ(p.u, nullptr);
        EXPECT_EQ(p.rhs, nullptr);
        EXPECT_EQ(p.varOffset, nullptr);
        EXPECT_EQ(p.numVars, 6);  // sizes and options keep their values
        EXPECT_EQ(p.maxiter, 7);
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GE(failures, 3);  // at least the three arrays
}

// After a conversion that added columns and removed a free block row and a
// free linking row, the names still follow the numbering before it.
TEST(Names, CountsBeforeTheConversion) {
    // Block 0: 3 x 2, rows = 1, free, <= 4; block 1: 2 x 2, rows >= 0, = 2;
    // linking rows: = 1 and free. x0 of block 0 is free and split.
    MatrixQuorvex N[2], L[2];
    make_block(N[0], 3, 2);
    make_block(N[1], 2, 2);
    make_block(L[0], 2, 2);
    make_block(L[1], 2, 2);
    Quorvex p;
    double *c, *q, *l, *u, *lhs, *rhs;
    p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, false, N, false,
                     L);
    p.freevars = Quorvex::SPLIT;
    for (int j = 0; j < 6; ++j) c[j] = 1, l[j] = 0, u[j] = 10;
    l[0] = -INF, u[0] = INF;
    const double lo[] = {1, -INF, -INF, 0, 2, 1, -INF}, up[] = {1, INF, 4, INF, 2, 1, INF};
    for (int i = 0; i < 7; ++i) lhs[i] = lo[i], rhs[i] = up[i];
    p.convert_to_standard();
    ASSERT_EQ(p.numVars, 8);  // 2 + 1 split + 1 slack, 2 + 1 surplus, 1 linking slack
    ASSERT_EQ(p.numCons, 5);

    p.create_names();
    const Names vars{"Var1", "Var2", "Var1", "Var2", "Slack1", "Slack2"};
    const Names cons{"Cons1", "Cons2", "Cons3", "Cons1", "Cons2", "LinkCons1", "LinkCons2"};
    EXPECT_EQ(names(p.varNames, 6), vars);
    EXPECT_EQ(names(p.consNames, 7), cons);
    std::unique_ptr<std::string[]> fv(p.get_full_var_names()), fc(p.get_full_cons_names());
    EXPECT_EQ(names(fv.get(), 6), (Names{"Block1:Var1", "Block1:Var2", "Block2:Var1",
                                         "Block2:Var2", "Slack1", "Slack2"}));
    EXPECT_EQ(names(fc.get(), 7), (Names{"Block1:Cons1", "Block1:Cons2", "Block1:Cons3",
                                         "Block2:Cons1", "Block2:Cons2", "LinkCons1",
                                         "LinkCons2"}));
    // The copy takes the counts before the conversion as well.
    Names v2(vars.rbegin(), vars.rend()), c2(cons.rbegin(), cons.rend());
    p.set_names(nullptr, v2.data(), c2.data(), true);
    EXPECT_EQ(names(p.varNames, 6), v2);
    EXPECT_EQ(names(p.consNames, 7), c2);
    // The names of the converted problem follow through the record.
    std::string *vo = nullptr, *co = nullptr;
    p.create_names();
    p.stdForm->original_to_transformed_names(vo, p.varNames, co, p.consNames);
    EXPECT_EQ(names(vo, 8), (Names{"Slack2+", "Slack1", "Slack2-", "Slack1", "Var2", "Var1",
                                   "Surplus1", "Var2"}));
    EXPECT_EQ(names(co, 5), (Names{"LinkCons2", "Cons2", "Cons1", "Cons3", "Cons2"}));
    delete[] vo;
    delete[] co;
}

}  // namespace
