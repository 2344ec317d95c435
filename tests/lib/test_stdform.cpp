// Conversion of general-form problems to the standard form.
//
// Hand-worked cases check the edited matrices, bounds, sides, costs, the
// objective constant, the records and the free-variable members exactly.
// Randomly drawn general-form problems check the conversion against the
// untransformed problem itself: for any transformed point x' the point x
// mapped back gives the same row residuals (up to the slack of the row), the
// same objective (with objConstant) and, when x' lies in its bounds, x lies
// in the untransformed bounds. The failure codes 19, 20, 21, 58 and 59 each
// have their own row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"

namespace {

const double INF = 1e128;

// A dense matrix, row-major.
struct Dense {
    int m = 0, n = 0;
    std::vector<double> v;
    double at(int i, int j) const { return v[size_t(i) * n + j]; }
};

// A general-form problem given by dense blocks.
struct GenProblem {
    Quorvex::TYPE_PROBLEM type = Quorvex::LINEAR;
    fobj_function fobj = nullptr;
    void* userData = nullptr;
    int k = 1;
    bool sameN = false, sameL = false;
    std::vector<Dense> N;    // k, or 1 with sameN
    std::vector<Dense> L;    // k, or 1 with sameL; empty: no linking rows
    bool splitting = false;  // L is one SPLITTING link over [first, last]
    int first = 0, last = 0;
    std::vector<double> c, q, l, u, lhs, rhs;
    Quorvex::TYPE_FREEVARS freevars = Quorvex::REGULARIZE;
};

struct Instance {
    std::unique_ptr<MatrixQuorvex[]> N, L;
    Quorvex p;
};

void make_block(MatrixQuorvex& M, const Dense& d) {
    int cnt = 0;
    for (double x : d.v) cnt += x != 0.0;
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(d.m, d.n, cnt, ir, ic, a);
    int p = 0;
    for (int i = 0; i < d.m; ++i)
        for (int j = 0; j < d.n; ++j)
            if (d.at(i, j) != 0.0) ir[p] = i, ic[p] = j, a[p] = d.at(i, j), ++p;
}

void build(const GenProblem& g, Instance& in) {
    in.N.reset(new MatrixQuorvex[g.N.size()]);
    for (size_t b = 0; b < g.N.size(); ++b) make_block(in.N[b], g.N[b]);
    MatrixQuorvex* L = nullptr;
    if (g.splitting) {
        in.L.reset(new MatrixQuorvex[1]);
        in.L[0].create_splitting_matrix(g.k, g.first, g.last);
        L = in.L.get();
    } else if (!g.L.empty()) {
        in.L.reset(new MatrixQuorvex[g.L.size()]);
        for (size_t b = 0; b < g.L.size(); ++b) make_block(in.L[b], g.L[b]);
        L = in.L.get();
    }
    double *c, *q, *l, *u, *lhs, *rhs;
    in.p.create_problem(g.type, c, q, g.fobj, g.userData, l, u, lhs, rhs, g.k, g.sameN,
                        in.N.get(), g.sameL, L);
    ASSERT_EQ(size_t(in.p.numVars), g.l.size());
    ASSERT_EQ(size_t(in.p.numCons), g.lhs.size());
    for (int j = 0; j < in.p.numVars; ++j) {
        if (c) c[j] = g.c[j];
        if (q) q[j] = g.q[j];
        l[j] = g.l[j];
        u[j] = g.u[j];
    }
    for (int i = 0; i < in.p.numCons; ++i) lhs[i] = g.lhs[i], rhs[i] = g.rhs[i];
    in.p.freevars = g.freevars;
}

// The dense form of a block, column by column through the product.
Dense dense_of(MatrixQuorvex& M) {
    Dense d{M.m, M.n, std::vector<double>(size_t(M.m) * M.n, 0.0)};
    std::vector<double> e(M.n, 0.0), y(M.m, 0.0);
    for (int j = 0; j < M.n; ++j) {
        e[j] = 1.0;
        if (M.m > 0) M.mul_Mv(y.data(), e.data(), 0);
        e[j] = 0.0;
        for (int i = 0; i < M.m; ++i) d.v[size_t(i) * M.n + j] = y[i];
    }
    return d;
}

std::vector<double> vec(const double* p, int n) {
    return p ? std::vector<double>(p, p + n) : std::vector<double>();
}
std::vector<int> ivec(const int* p, int n) {
    return p ? std::vector<int>(p, p + n) : std::vector<int>();
}

void expect_dense(const Dense& want, MatrixQuorvex& M, const std::string& what) {
    const Dense got = dense_of(M);
    ASSERT_EQ(got.m, want.m) << what;
    ASSERT_EQ(got.n, want.n) << what;
    for (size_t e = 0; e < want.v.size(); ++e)
        EXPECT_EQ(got.v[e], want.v[e]) << what << " entry (" << e / want.n << ", " << e % want.n
                                       << ")";
}

// One expected record: type, value (SHIFTED, REFLECTED), index (SPLIT_*),
// origIndex, stdIndex.
struct Rec {
    int type;
    double value;
    int index;
    int orig, std;
};

struct Expected {
    std::vector<Dense> N, L;
    std::vector<double> u, c, q, rhs;
    double objConstant = 0.0;
    std::vector<Rec> recs;
    std::vector<int> removed;
    std::vector<int> free_list, free_reg_list, split_plus, split_minus;
};

struct Case {
    std::string name;
    GenProblem g;
    Expected e;
};

Dense D(int m, int n, std::vector<double> v) { return Dense{m, n, std::move(v)}; }

// ---------------- hand-worked cases ----------------

std::vector<Case> hand_cases() {
    std::vector<Case> cases;
    {
        // x0 in [2, 5], x1 in [2, inf), x2 in [-0, 4]; x0 + 2 x1 + x2 = 10.
        // x = x' + 2 for x0, x1: rhs 10 - 2 - 4 = 4, u = (3, inf, 4),
        // constant 3*2 + 1*2 = 8.
        Case t{"shifts", {}, {}};
        t.g.N = {D(1, 3, {1, 2, 1})};
        t.g.c = {3, 1, 1};
        t.g.l = {2, 2, -0.0};
        t.g.u = {5, INF, 4};
        t.g.lhs = {10};
        t.g.rhs = {10};
        t.e.N = {D(1, 3, {1, 2, 1})};
        t.e.u = {3, INF, 4};
        t.e.c = {3, 1, 1};
        t.e.rhs = {4};
        t.e.objConstant = 8;
        t.e.recs = {{StdForm::SHIFTED, 2, 0, 0, 0}, {StdForm::SHIFTED, 2, 0, 1, 1}};
        cases.push_back(t);
    }
    {
        // x0 in (-inf, 5] becomes x0 = 5 - x0': its column is negated in N
        // and L, block side 4 - 5 = -1, linking side 3 - 2*5 = -7; cost -3,
        // constant 15. The linking equality keeps its slack bound 1.
        Case t{"reflection", {}, {}};
        t.g.N = {D(1, 2, {1, 1})};
        t.g.L = {D(1, 2, {2, 0})};
        t.g.c = {3, 1, 0};
        t.g.l = {-INF, 0, 0};
        t.g.u = {5, 10, 1};
        t.g.lhs = {4, 3};
        t.g.rhs = {4, 3};
        t.e.N = {D(1, 2, {-1, 1})};
        t.e.L = {D(1, 2, {-2, 0})};
        t.e.u = {INF, 10, 1};
        t.e.c = {-3, 1, 0};
        t.e.rhs = {-1, -7};
        t.e.objConstant = 15;
        t.e.recs = {{StdForm::REFLECTED, 5, 0, 0, 0}};
        cases.push_back(t);
    }
    {
        // Rows: 1 <= x0 + x1 <= 4 (slack, bound 3), a free row (removed),
        // x0 - x1 >= 1 (surplus, rhs 1), x0 <= 7 (slack, no bound), x1 = 2.
        Case t{"block rows", {}, {}};
        t.g.N = {D(5, 2, {1, 1, 5, 6, 1, -1, 1, 0, 0, 1})};
        t.g.c = {1, 1};
        t.g.l = {0, 0};
        t.g.u = {INF, INF};
        t.g.lhs = {1, -INF, 1, -INF, 2};
        t.g.rhs = {4, INF, INF, 7, 2};
        t.e.N = {D(4, 5, {1, 1, 1, 0, 0,    //
                          1, -1, 0, -1, 0,  //
                          1, 0, 0, 0, 1,    //
                          0, 1, 0, 0, 0})};
        t.e.u = {INF, INF, 3, INF, INF};
        t.e.c = {1, 1, 0, 0, 0};
        t.e.rhs = {4, 1, 7, 2};
        t.e.recs = {{StdForm::SLACK, 0, 0, -1, 2},
                    {StdForm::SURPLUS, 0, 0, -1, 3},
                    {StdForm::SLACK, 0, 0, -1, 4}};
        t.e.removed = {1};
        cases.push_back(t);
    }
    // Free variables x0 (q = 0) and x2 (q = 3) under each treatment;
    // x0 + x1 + x2 = 2, linking row 0 <= x0 + x2 <= 5.
    auto free_case = [](const std::string& name, Quorvex::TYPE_PROBLEM type, int freevars) {
        Case t{name, {}, {}};
        t.g.type = type;
        t.g.freevars = static_cast<Quorvex::TYPE_FREEVARS>(freevars);
        t.g.N = {D(1, 3, {1, 1, 1})};
        t.g.L = {D(1, 3, {1, 0, 1})};
        t.g.c = {1, 2, 3, 0};
        t.g.q = {0, 1, 3, 0};
        t.g.l = {-INF, 0, -INF, 0};
        t.g.u = {INF, 4, INF, 5};
        t.g.lhs = {2, 5};
        t.g.rhs = {2, 5};
        t.e.rhs = {2, 5};
        return t;
    };
    {
        // x0 = x0+ - x0-, x0- at position 3 with the negated column.
        Case t = free_case("quadratic, SPLIT", Quorvex::QUADRATIC, Quorvex::SPLIT);
        t.e.N = {D(1, 4, {1, 1, 1, -1})};
        t.e.L = {D(1, 4, {1, 0, 1, -1})};
        t.e.u = {INF, 4, INF, INF, 5};
        t.e.c = {1, 2, 3, -1, 0};
        t.e.q = {0, 1, 3, 0, 0};
        t.e.recs = {{StdForm::SPLIT_PLUS, 0, 3, 0, 0}, {StdForm::SPLIT_MINUS, 0, 0, -1, 3}};
        t.e.free_list = {2};
        t.e.split_plus = {0};
        t.e.split_minus = {3};
        cases.push_back(t);
    }
    {
        Case t = free_case("quadratic, REGULARIZE", Quorvex::QUADRATIC, Quorvex::REGULARIZE);
        t.e.N = {D(1, 3, {1, 1, 1})};
        t.e.L = {D(1, 3, {1, 0, 1})};
        t.e.u = {INF, 4, INF, 5};
        t.e.c = {1, 2, 3, 0};
        t.e.q = {0, 1, 3, 0};
        t.e.free_list = {0, 2};
        t.e.free_reg_list = {0};
        cases.push_back(t);
    }
    {
        Case t = free_case("quadratic, other treatment", Quorvex::QUADRATIC, 7);
        t.e.N = {D(1, 3, {1, 1, 1})};
        t.e.L = {D(1, 3, {1, 0, 1})};
        t.e.u = {INF, 4, INF, 5};
        t.e.c = {1, 2, 3, 0};
        t.e.q = {0, 1, 3, 0};
        t.e.free_list = {0, 2};
        cases.push_back(t);
    }
    {
        // Both free variables have a zero Hessian term: two split pairs.
        Case t = free_case("linear, SPLIT", Quorvex::LINEAR, Quorvex::SPLIT);
        t.e.N = {D(1, 5, {1, 1, 1, -1, -1})};
        t.e.L = {D(1, 5, {1, 0, 1, -1, -1})};
        t.e.u = {INF, 4, INF, INF, INF, 5};
        t.e.c = {1, 2, 3, -1, -3, 0};
        t.e.recs = {{StdForm::SPLIT_PLUS, 0, 3, 0, 0},
                    {StdForm::SPLIT_PLUS, 0, 4, 2, 2},
                    {StdForm::SPLIT_MINUS, 0, 0, -1, 3},
                    {StdForm::SPLIT_MINUS, 0, 2, -1, 4}};
        t.e.split_plus = {0, 2};
        t.e.split_minus = {3, 4};
        cases.push_back(t);
    }
    {
        Case t = free_case("linear, REGULARIZE", Quorvex::LINEAR, Quorvex::REGULARIZE);
        t.e.N = {D(1, 3, {1, 1, 1})};
        t.e.L = {D(1, 3, {1, 0, 1})};
        t.e.u = {INF, 4, INF, 5};
        t.e.c = {1, 2, 3, 0};
        t.e.free_list = {0, 2};
        t.e.free_reg_list = {0, 2};
        cases.push_back(t);
    }
    {
        // Two blocks x0, x1 with x_b = 1; linking rows with their slacks:
        // 1 <= a + s0 <= 4, s0 in [0, 9] (a in [-8, 4]: rhs 4, bound 12,
        // s0 recomputed); free, s1 in [0, 9] with cost 7 (removed, s1 fixed
        // at 0); a + s2 >= 1, s2 in [0, 9] (a >= -8: negated everywhere, rhs
        // 8, unbounded); a + s3 = 2 (s3 keeps its bound 0.5).
        Case t{"linking rows", {}, {}};
        t.g.k = 2;
        t.g.N = {D(1, 1, {1}), D(1, 1, {1})};
        t.g.L = {D(4, 1, {1, 1, 1, 1}), D(4, 1, {2, 3, 4, 5})};
        t.g.c = {1, 1, 0, 7, 0, 0};
        t.g.l = {0, 0, 0, 0, 0, 0};
        t.g.u = {10, 10, 9, 9, 9, 0.5};
        t.g.lhs = {1, 1, 1, -INF, 1, 2};
        t.g.rhs = {1, 1, 4, INF, INF, 2};
        t.e.N = {D(1, 1, {1}), D(1, 1, {1})};
        t.e.L = {D(3, 1, {1, -1, 1}), D(3, 1, {2, -4, 5})};
        t.e.u = {10, 10, 12, INF, 0.5};
        t.e.c = {1, 1, 0, 0, 0};
        t.e.rhs = {1, 1, 4, 8, 2};
        t.e.recs = {{StdForm::LINKING, 0, 0, 2, 2},
                    {StdForm::LINKING, 0, 1, 3, -1},
                    {StdForm::LINKING, 0, 2, 4, 3}};
        t.e.removed = {3};
        cases.push_back(t);
    }
    {
        // Shared N = [1 2; 1 0] and L = [1 1], edited once. Block 0: x0 in
        // [1, 4], x1 in (-inf, 2], rows = 3 and <= 6; block 1: x0 in [2, inf),
        // x1 in (-inf, 3], rows = 5 and <= 8; 0 <= x00 + x01 + x10 + x11 <= 10.
        // Side shifts with the unedited N: block 0 by N (-1, -2) = (-5, -1),
        // block 1 by N (-2, -3) = (-8, -2); linking by -3 - 5 = -8. The
        // linking slack in [0, 99] widens the row to a in [-99, 10].
        Case t{"shared N and L", {}, {}};
        t.g.k = 2;
        t.g.sameN = t.g.sameL = true;
        t.g.N = {D(2, 2, {1, 2, 1, 0})};
        t.g.L = {D(1, 2, {1, 1})};
        t.g.c = {1, 1, 1, 1, 0};
        t.g.l = {1, -INF, 2, -INF, 0};
        t.g.u = {4, 2, INF, 3, 99};
        t.g.lhs = {3, -INF, 5, -INF, 0};
        t.g.rhs = {3, 6, 5, 8, 10};
        t.e.N = {D(2, 3, {1, -2, 0, 1, 0, 1})};
        t.e.L = {D(1, 3, {1, -1, 0})};
        t.e.u = {3, INF, INF, INF, INF, INF, 109};
        t.e.c = {1, -1, 0, 1, -1, 0, 0};
        t.e.rhs = {-2, 5, -3, 6, 2};
        t.e.objConstant = 1 + 2 + 2 + 3;
        t.e.recs = {{StdForm::SHIFTED, 1, 0, 0, 0},  {StdForm::REFLECTED, 2, 0, 1, 1},
                    {StdForm::SLACK, 0, 0, -1, 2},   {StdForm::SHIFTED, 2, 0, 2, 3},
                    {StdForm::REFLECTED, 3, 0, 3, 4}, {StdForm::SLACK, 0, 0, -1, 5},
                    {StdForm::LINKING, 0, 0, 4, 6}};
        cases.push_back(t);
    }
    {
        // Shared N = [1 1; 7 7] with its own L per block: x0 free (split),
        // x1 in [0, 5]; rows x0 + x1 >= 1 (block 1: >= 2) and a free row in
        // both blocks. Every L[b] gets its negated split column and an empty
        // surplus column; N[0] loses its free row once.
        Case t{"shared N, own L, split and surplus", {}, {}};
        t.g.k = 2;
        t.g.sameN = true;
        t.g.freevars = Quorvex::SPLIT;
        t.g.N = {D(2, 2, {1, 1, 7, 7})};
        t.g.L = {D(1, 2, {1, 2}), D(1, 2, {3, 4})};
        t.g.c = {1, 2, 1, 2, 0};
        t.g.l = {-INF, 0, -INF, 0, 0};
        t.g.u = {INF, 5, INF, 5, 1};
        t.g.lhs = {1, -INF, 2, -INF, 0};
        t.g.rhs = {INF, INF, INF, INF, 0};
        t.e.N = {D(1, 4, {1, 1, -1, -1})};
        t.e.L = {D(1, 4, {1, 2, -1, 0}), D(1, 4, {3, 4, -3, 0})};
        t.e.u = {INF, 5, INF, INF, INF, 5, INF, INF, 1};
        t.e.c = {1, 2, -1, 0, 1, 2, -1, 0, 0};
        t.e.rhs = {1, 2, 0};
        t.e.recs = {{StdForm::SPLIT_PLUS, 0, 2, 0, 0}, {StdForm::SPLIT_MINUS, 0, 0, -1, 2},
                    {StdForm::SURPLUS, 0, 0, -1, 3},   {StdForm::SPLIT_PLUS, 0, 6, 2, 4},
                    {StdForm::SPLIT_MINUS, 0, 2, -1, 6}, {StdForm::SURPLUS, 0, 0, -1, 7}};
        t.e.removed = {1, 3};
        t.e.split_plus = {0, 4};
        t.e.split_minus = {2, 6};
        cases.push_back(t);
    }
    return cases;
}

TEST(StdFormConversion, HandWorkedCases) {
    for (const Case& t : hand_cases()) {
        SCOPED_TRACE(t.name);
        Instance in;
        build(t.g, in);
        Quorvex& p = in.p;
        const int nOrig = p.numVars, mOrig = p.numCons;
        p.convert_to_standard();

        ASSERT_TRUE(p.instdForm);
        EXPECT_EQ(p.l, nullptr);
        EXPECT_EQ(p.lhs, nullptr);
        ASSERT_NE(p.stdForm, nullptr);
        const StdForm& sf = *p.stdForm;
        const int nStd = static_cast<int>(t.e.u.size());
        EXPECT_EQ(p.numVars, nStd);
        EXPECT_EQ(p.numCons, static_cast<int>(t.e.rhs.size()));
        EXPECT_EQ(sf.nOrig, nOrig);
        EXPECT_EQ(sf.nStd, nStd);
        EXPECT_EQ(sf.mStd, p.numCons);
        ASSERT_NE(sf.removedCons, nullptr);
        EXPECT_EQ(*sf.removedCons, t.e.removed);
        EXPECT_EQ(mOrig, p.numCons + static_cast<int>(t.e.removed.size()));

        for (size_t b = 0; b < t.e.N.size(); ++b)
            expect_dense(t.e.N[b], p.N[b], "N[" + std::to_string(b) + "]");
        for (size_t b = 0; b < t.e.L.size(); ++b)
            expect_dense(t.e.L[b], p.L[b], "L[" + std::to_string(b) + "]");
        EXPECT_EQ(vec(p.u, p.numVars), t.e.u);
        EXPECT_EQ(vec(p.c, p.numVars), t.e.c);
        EXPECT_EQ(vec(p.q, p.numVars), t.e.q);
        EXPECT_EQ(vec(p.rhs, p.numCons), t.e.rhs);
        EXPECT_EQ(sf.objConstant, t.e.objConstant);

        ASSERT_EQ(sf.numTransforms, static_cast<int>(t.e.recs.size()));
        for (int r = 0; r < sf.numTransforms; ++r) {
            const Rec& w = t.e.recs[r];
            EXPECT_EQ(sf.transforms[r].type, w.type) << "record " << r;
            EXPECT_EQ(sf.origIndex[r], w.orig) << "record " << r;
            EXPECT_EQ(sf.stdIndex[r], w.std) << "record " << r;
            if (w.type == StdForm::SHIFTED || w.type == StdForm::REFLECTED) {
                EXPECT_EQ(sf.transforms[r].value, w.value) << "record " << r;
            }
            if (w.type == StdForm::SPLIT_PLUS || w.type == StdForm::SPLIT_MINUS) {
                EXPECT_EQ(sf.transforms[r].index, w.index) << "record " << r;
            }
        }

        // Free-variable members.
        EXPECT_EQ(p.num_free, static_cast<int>(t.e.free_list.size()));
        EXPECT_EQ(ivec(p.free_list, p.num_free), t.e.free_list);
        EXPECT_EQ(p.num_free_reg, static_cast<int>(t.e.free_reg_list.size()));
        EXPECT_EQ(ivec(p.free_reg_list, p.num_free_reg), t.e.free_reg_list);
        if (!t.e.free_list.empty()) {
            EXPECT_EQ(p.num_not_free, nStd - p.num_free);
            std::vector<int> not_free;
            for (int j = 0, f = 0; j < nStd; ++j) {
                const bool listed = f < p.num_free && t.e.free_list[f] == j;
                EXPECT_EQ(p.is_free[j], listed) << "is_free[" << j << "]";
                if (listed)
                    ++f;
                else
                    not_free.push_back(j);
            }
            EXPECT_EQ(ivec(p.not_free_list, p.num_not_free), not_free);
        } else {
            EXPECT_EQ(p.is_free, nullptr);
        }
        EXPECT_EQ(p.num_split, static_cast<int>(t.e.split_plus.size()));
        EXPECT_EQ(ivec(p.split_plus, p.num_split), t.e.split_plus);
        EXPECT_EQ(ivec(p.split_minus, p.num_split), t.e.split_minus);

        // Counts before the conversion.
        const int numN = t.g.sameN ? 1 : t.g.k;
        for (int b = 0; b < numN; ++b) {
            EXPECT_EQ(p.origBlockVars[b], t.g.N[b].n);
            EXPECT_EQ(p.origBlockCons[b], t.g.N[b].m);
        }
    }
}

// A problem already in the standard form is left alone and gets no record.
TEST(StdFormConversion, StandardFormUnchanged) {
    MatrixQuorvex N;
    make_block(N, D(1, 2, {1, 1}));
    Quorvex p;
    double *c, *q, *u, *rhs;
    p.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 1, false, &N, false,
                     nullptr);
    c[0] = c[1] = 1;
    u[0] = u[1] = 3;
    rhs[0] = 2;
    p.convert_to_standard();
    EXPECT_TRUE(p.instdForm);
    EXPECT_EQ(p.stdForm, nullptr);
    EXPECT_EQ(p.origBlockVars, nullptr);
    EXPECT_EQ(p.c, c);
    EXPECT_EQ(p.u, u);
    EXPECT_EQ(p.rhs, rhs);
    EXPECT_EQ(N.n, 2);
}

// Maps of the record on the linking-rows case: recomputed slacks take the
// value nearest 0 that their row and bounds allow (s3, kept, maps one to
// one); the removed row's multiplier is 0 and the negated row's changes
// sign; a recomputed slack's bound multipliers follow from its cost minus
// the multiplier of its row (s1 at its lower bound with cost 7);
// names drop the removed row and slack.
TEST(StdFormConversion, MapsAroundLinkingRows) {
    Case t = hand_cases()[8];
    ASSERT_EQ(t.name, "linking rows");
    Instance in;
    build(t.g, in);
    in.p.convert_to_standard();
    StdForm& sf = *in.p.stdForm;
    // Row activities at x = (0.5, 0.25): 1, 1.25, 1.5, 1.75.
    double x[] = {0.5, 0.25, 1, 2, 0.125};
    sf.transformed_to_original_primal_variables(x);
    EXPECT_EQ(vec(sf.xOrig, sf.nOrig), (std::vector<double>{0.5, 0.25, 0, 0, 0, 0.125}));
    double y[] = {1, 2, 3, 4, 5}, z[] = {6, 7, 8, 9, 10}, w[] = {11, 12, 13, 14, 15};
    sf.transformed_to_original_dual_variables(y, z, w);
    EXPECT_EQ(vec(sf.yOrig, 6), (std::vector<double>{1, 2, 3, 0, -4, 5}));
    EXPECT_EQ(vec(sf.zOrig, 6), (std::vector<double>{6, 7, 0, 7, 4, 10}));
    EXPECT_EQ(vec(sf.wOrig, 6), (std::vector<double>{11, 12, 3, 0, 0, 15}));
    // Back: the transformed slacks close their rows, 4 - 1 and 8 + 1.5.
    double* back = nullptr;
    sf.original_to_transformed_primal_variables(back, sf.xOrig);
    EXPECT_EQ(vec(back, 5), (std::vector<double>{0.5, 0.25, 3, 9.5, 0.125}));
    delete[] back;
    std::string vars[] = {"a", "b", "s0", "s1", "s2", "s3"};
    std::string cons[] = {"r0", "r1", "l0", "l1", "l2", "l3"};
    std::string *vo = nullptr, *co = nullptr;
    sf.original_to_transformed_names(vo, vars, co, cons);
    EXPECT_EQ(std::vector<std::string>(vo, vo + 5),
              (std::vector<std::string>{"a", "b", "s0", "s2", "s3"}));
    EXPECT_EQ(std::vector<std::string>(co, co + 5),
              (std::vector<std::string>{"r0", "r1", "l0", "l2", "l3"}));
    delete[] vo;
    delete[] co;
}

// A reflected variable's lower-bound multiplier becomes its upper-bound one.
TEST(StdFormConversion, ReflectedMultipliers) {
    Case t = hand_cases()[1];
    ASSERT_EQ(t.name, "reflection");
    Instance in;
    build(t.g, in);
    in.p.convert_to_standard();
    StdForm& sf = *in.p.stdForm;
    double x[] = {1, 2, 0.5}, y[] = {1, 2}, z[] = {3, 4, 5}, w[] = {6, 7, 8};
    sf.transformed_to_original_primal_variables(x);
    EXPECT_EQ(vec(sf.xOrig, 3), (std::vector<double>{4, 2, 0.5}));
    sf.transformed_to_original_dual_variables(y, z, w);
    EXPECT_EQ(vec(sf.zOrig, 3), (std::vector<double>{0, 4, 5}));
    EXPECT_EQ(vec(sf.wOrig, 3), (std::vector<double>{3, 7, 8}));
}

// ---------------- nonlinear objectives ----------------

// Records the probe points and answers with fixed Hessian diagonals: x0 has
// a zero term in the first probe only, x3 a NaN then 1 (nonzero).
struct ProbeLog {
    std::vector<std::vector<double>> points;
    std::vector<double*> hess_buffers;
    double split_hess = 0.0;  // Hessian term of x0 after the probes
};

void probe_fobj(int n, double* x, double& f, double* grad, double* hess, void* data) {
    ProbeLog& log = *static_cast<ProbeLog*>(data);
    const size_t call = log.points.size();
    if (call < 2) {
        log.points.emplace_back(x, x + n);
        log.hess_buffers.push_back(hess);
    }
    f = 0.0;
    for (int i = 0; i < n; ++i) {
        f += (i + 1) * x[i];
        grad[i] = i + 1;
        hess[i] = 1.0;
    }
    if (call == 0) {
        hess[0] = 0.0;
        hess[3] = std::nan("");
    } else if (call == 1) {
        hess[0] = 5.0;
    } else {
        hess[0] = log.split_hess;
    }
}

TEST(StdFormConversion, NonlinearHessianProbes) {
    // x0 free, x1 in [2, 7], x2 in (-inf, 3], x3 free; x0 + x1 + x2 + x3 = 1.
    ProbeLog log;
    GenProblem g;
    g.type = Quorvex::NONLINEAR;
    g.fobj = probe_fobj;
    g.userData = &log;
    g.freevars = Quorvex::SPLIT;
    g.N = {D(1, 4, {1, 1, 1, 1})};
    g.l = {-INF, 2, -INF, -INF};
    g.u = {INF, 7, 3, INF};
    g.lhs = g.rhs = {1};
    Instance in;
    build(g, in);

    // The probe points: lo + rand() mod trunc(hi - lo + 1), infinite bounds
    // replaced by -/+100000, drawn variable by variable, twice.
    const double lo[] = {-100000, 2, -100000, -100000}, hi[] = {100000, 7, 3, 100000};
    std::srand(11);
    std::vector<std::vector<double>> want(2, std::vector<double>(4));
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 4; ++i)
            want[p][i] = lo[i] + std::rand() % static_cast<int>(hi[i] - lo[i] + 1.0);
    std::srand(11);
    in.p.convert_to_standard();
    ASSERT_EQ(log.points.size(), 2u);
    EXPECT_EQ(log.points[0], want[0]);
    EXPECT_EQ(log.points[1], want[1]);
    EXPECT_NE(log.hess_buffers[0], log.hess_buffers[1]);

    // x0 (zero term in one probe) is split; x3 (NaN counts as nonzero)
    // stays free and unmarked; no costs exist, the callback is kept.
    const StdForm& sf = *in.p.stdForm;
    EXPECT_EQ(in.p.c, nullptr);
    EXPECT_EQ(sf.fobjOrig, &probe_fobj);
    ASSERT_EQ(sf.numTransforms, 4);
    EXPECT_EQ(sf.transforms[0].type, StdForm::SPLIT_PLUS);
    EXPECT_EQ(sf.transforms[1].type, StdForm::SHIFTED);
    EXPECT_EQ(sf.transforms[2].type, StdForm::REFLECTED);
    EXPECT_EQ(sf.transforms[3].type, StdForm::SPLIT_MINUS);
    EXPECT_EQ(sf.stdIndex[3], 4);
    EXPECT_EQ(ivec(in.p.free_list, in.p.num_free), std::vector<int>{3});
    EXPECT_EQ(in.p.num_free_reg, 0);

    // The objective in the transformed space: x = (x0+ - x0-, x1' + 2,
    // 3 - x2', x3); gradient of the reflected variable negated, the split
    // pair gets +g and -g with zero Hessian terms.
    double x[] = {4, 1, 0.5, -2, 1.5}, grad[5], hess[5], f = 0;
    in.p.stdForm->fobj_stdform(5, x, f, grad, hess, &log);
    EXPECT_EQ(vec(sf.xOrig, 4), (std::vector<double>{2.5, 3, 2.5, -2}));
    EXPECT_EQ(f, 2.5 + 2 * 3 + 3 * 2.5 + 4 * -2);
    EXPECT_EQ(vec(grad, 5), (std::vector<double>{1, 2, -3, 4, -1}));
    EXPECT_EQ(vec(hess, 5), (std::vector<double>{0, 1, 1, 1, 0}));
    // A nonzero Hessian term of a split variable, however small, is refused.
    log.split_hess = 1e-300;
    try {
        in.p.stdForm->fobj_stdform(5, x, f, grad, hess, &log);
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_SPLIT_VAR_HESSIAN);
        EXPECT_EQ(e.file, "StdForm");
    }
}

// ---------------- failures ----------------

struct FailCase {
    std::string name;
    GenProblem g;
    TYPE_ERROR code;
};

// k blocks of N = [1 1] (x0 + x1 = 1) with their own or a shared matrix.
GenProblem two_var_blocks(int k, bool sameN, bool sameL, bool link) {
    GenProblem g;
    g.k = k;
    g.sameN = sameN;
    g.sameL = sameL;
    g.freevars = Quorvex::SPLIT;
    g.N = std::vector<Dense>(sameN ? 1 : k, D(1, 2, {1, 1}));
    if (link) g.L = std::vector<Dense>(sameL ? 1 : k, D(1, 2, {1, 0}));
    const int nv = 2 * k + (link ? 1 : 0);
    g.c.assign(nv, 1.0);
    g.l.assign(nv, 0.0);
    g.u.assign(nv, 10.0);
    g.lhs.assign(k + (link ? 1 : 0), 1.0);
    g.rhs = g.lhs;
    return g;
}

// A splitting link over column 0 of k blocks of two variables.
GenProblem splitting_blocks(int k) {
    GenProblem g = two_var_blocks(k, false, true, false);
    g.splitting = true;
    g.first = g.last = 0;
    const int links = k - 1;
    for (int r = 0; r < links; ++r) {
        g.c.push_back(0.0);
        g.l.push_back(0.0);
        g.u.push_back(1e-12);
        g.lhs.push_back(0.0);
        g.rhs.push_back(1e-12);
    }
    return g;
}

std::vector<FailCase> fail_cases() {
    std::vector<FailCase> cases;
    {
        GenProblem g = two_var_blocks(2, true, false, false);
        g.lhs[1] = 0.0;  // block 1: range row, block 0: equality
        cases.push_back({"check_sameN: row types differ", g, ERR_SAMEN_CONSTRAINT_TYPES});
    }
    {
        GenProblem g = two_var_blocks(2, true, false, false);
        g.l[2] = -INF, g.u[2] = INF;  // split in block 1 only
        cases.push_back({"split in a later block only (sameN)", g, ERR_SAME_FREE_PATTERN});
    }
    {
        GenProblem g = two_var_blocks(2, false, true, true);
        g.l[3] = -INF, g.u[3] = INF;  // split in block 1 only, shared L
        cases.push_back({"split in a later block only (sameL)", g, ERR_SAME_FREE_PATTERN});
    }
    {
        GenProblem g = two_var_blocks(3, true, false, false);
        g.l[0] = -INF, g.u[0] = INF;  // split in blocks 0 and 1, not in 2
        g.l[2] = -INF, g.u[2] = INF;
        cases.push_back({"free-variable patterns of different sizes", g, ERR_SAME_FREE_PATTERN});
    }
    {
        // One linking matrix for two blocks of their own matrices: block 0's
        // range row gives a slack column, block 1's equality none.
        GenProblem g = two_var_blocks(2, false, true, true);
        g.lhs[0] = 0.0;
        cases.push_back({"shared L, new columns differ per block", g, ERR_L_COLUMNS});
    }
    {
        GenProblem g = two_var_blocks(2, true, false, false);
        g.l[3] = -INF;  // reflected in block 1 only
        cases.push_back({"-inf bound in a later block only", g, ERR_SAME_MINUS_INF_PATTERN});
    }
    {
        GenProblem g = two_var_blocks(2, true, false, false);
        g.l[0] = g.l[1] = -INF;  // block 0: {0, 1}; block 1: {1}, a strict subset
        g.l[3] = -INF;
        cases.push_back({"-inf pattern a strict subset", g, ERR_SAME_MINUS_INF_PATTERN});
    }
    {
        GenProblem g = splitting_blocks(4);
        g.l[7] = -INF, g.u[7] = INF;  // free variable in block 3 only
        cases.push_back({"split with a splitting link", g, ERR_SPLITTING_FREE_VARS});
    }
    {
        GenProblem g = splitting_blocks(3);
        g.lhs[4] = -INF, g.rhs[4] = INF;
        cases.push_back({"free linking row, splitting link", g, ERR_SPLITTING_LHS_RHS});
    }
    {
        GenProblem g = splitting_blocks(3);
        g.rhs[3] = INF;
        cases.push_back({"'>=' linking row, splitting link", g, ERR_SPLITTING_LHS_RHS});
    }
    return cases;
}

TEST(StdFormConversion, FailureCodes) {
    for (const FailCase& t : fail_cases()) {
        SCOPED_TRACE(t.name);
        Instance in;
        build(t.g, in);
        try {
            in.p.convert_to_standard();
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, t.code);
            EXPECT_EQ(e.file, "Quorvex");
            EXPECT_GT(e.line, 0);
        }
        EXPECT_FALSE(in.p.instdForm);
    }
}

// Free variables kept free are no error with a splitting link.
TEST(StdFormConversion, SplittingLinkWithRegularizedFreeVariable) {
    GenProblem g = splitting_blocks(3);
    g.freevars = Quorvex::REGULARIZE;
    g.l[5] = -INF, g.u[5] = INF;
    Instance in;
    build(g, in);
    in.p.convert_to_standard();
    EXPECT_EQ(ivec(in.p.free_reg_list, in.p.num_free_reg), std::vector<int>{5});
    EXPECT_EQ(in.p.L[0].type, SPLITTING);
    EXPECT_EQ(vec(in.p.u + 6, 2), (std::vector<double>{2e-12, 2e-12}));
}

// ---------------- randomly drawn problems against the untransformed one ----------------

struct Lcg {
    unsigned s;
    double uniform() {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) & 0xffffff) / double(1 << 24);
    }
    int pick(int n) { return static_cast<int>(uniform() * n) % n; }
};

enum VarKind { ZERO_LB, SHIFT_BOUNDED, SHIFT_UNBOUNDED, REFLECT, FREE };
enum RowKind { EQ, RANGE, GE, LE, FREE_ROW };

// k blocks of n_b x m_b (n_b equal with a shared L) and three linking rows;
// kinds are drawn per column / row, once for all blocks when a matrix is
// shared; values per block.
GenProblem random_problem(Lcg& rng, int k, bool sameN, bool sameL, bool quadratic,
                          Quorvex::TYPE_FREEVARS freevars) {
    GenProblem g;
    g.type = quadratic ? Quorvex::QUADRATIC : Quorvex::LINEAR;
    g.k = k;
    g.sameN = sameN;
    g.sameL = sameL;
    g.freevars = freevars;
    const bool sharedShape = sameN || sameL;
    std::vector<int> nb(k), mb(k);
    for (int b = 0; b < k; ++b) {
        nb[b] = (sharedShape && b > 0) ? nb[0] : 3 + rng.pick(3);
        mb[b] = (sharedShape && b > 0) ? mb[0] : 2 + rng.pick(3);
    }
    auto random_dense = [&](int m, int n) {
        Dense d{m, n, std::vector<double>(size_t(m) * n, 0.0)};
        for (double& x : d.v)
            if (rng.uniform() < 0.6) x = std::round(8 * rng.uniform() - 4) + 0.5;
        return d;
    };
    for (int b = 0; b < (sameN ? 1 : k); ++b) g.N.push_back(random_dense(mb[b], nb[b]));
    const int links = 3;
    for (int b = 0; b < (sameL ? 1 : k); ++b) g.L.push_back(random_dense(links, nb[b]));
    std::vector<int> varKind0, rowKind0, qZero0;
    for (int b = 0; b < k; ++b) {
        for (int c = 0; c < nb[b]; ++c) {
            int kind = rng.pick(5), qz = rng.uniform() < 0.5;
            if (sharedShape && b > 0) kind = varKind0[c], qz = qZero0[c];
            if (b == 0) varKind0.push_back(kind), qZero0.push_back(qz);
            const double lo = std::round(6 * rng.uniform() - 3) + 0.25;
            const double width = 1 + std::round(4 * rng.uniform());
            g.c.push_back(std::round(6 * rng.uniform() - 3));
            // A free variable's Hessian term is zero or not by its drawn
            // pattern (shared by all blocks with a shared matrix).
            const double qv = std::round(3 * rng.uniform());
            g.q.push_back(kind == FREE ? (qz ? 0.0 : 1.0 + qv) : qv);
            switch (kind) {
                case ZERO_LB: g.l.push_back(0.0), g.u.push_back(width); break;
                case SHIFT_BOUNDED: g.l.push_back(lo), g.u.push_back(lo + width); break;
                case SHIFT_UNBOUNDED: g.l.push_back(lo), g.u.push_back(INF); break;
                case REFLECT: g.l.push_back(-INF), g.u.push_back(lo); break;
                default: g.l.push_back(-INF), g.u.push_back(INF); break;
            }
        }
    }
    auto add_row = [&](int kind) {
        const double lo = std::round(10 * rng.uniform() - 5), width = 1 + std::round(3 * rng.uniform());
        switch (kind) {
            case EQ: g.lhs.push_back(lo), g.rhs.push_back(lo); break;
            case RANGE: g.lhs.push_back(lo), g.rhs.push_back(lo + width); break;
            case GE: g.lhs.push_back(lo), g.rhs.push_back(INF); break;
            case LE: g.lhs.push_back(-INF), g.rhs.push_back(lo); break;
            default: g.lhs.push_back(-INF), g.rhs.push_back(INF); break;
        }
    };
    for (int b = 0; b < k; ++b)
        for (int r = 0; r < mb[b]; ++r) {
            int kind = rng.pick(5);
            if (sharedShape && b > 0) kind = rowKind0[r];
            if (b == 0) rowKind0.push_back(kind);
            add_row(kind);
        }
    // Linking slacks of every bound kind; a cost only where the standard
    // form keeps it (an equality row, or a fixed slack).
    for (int r = 0; r < links; ++r) {
        const int rowKind = rng.pick(5);
        add_row(rowKind);
        const int slackKind = rng.pick(6);
        const double v = std::round(4 * rng.uniform() - 2), w = 1 + std::round(3 * rng.uniform());
        switch (slackKind) {
            case 0: g.l.push_back(0.0), g.u.push_back(w); break;
            case 1: g.l.push_back(v), g.u.push_back(v + w); break;
            case 2: g.l.push_back(-INF), g.u.push_back(v); break;
            case 3: g.l.push_back(-INF), g.u.push_back(INF); break;
            case 4: g.l.push_back(v), g.u.push_back(v); break;
            default: g.l.push_back(0.0), g.u.push_back(INF); break;
        }
        const bool costKept = (rowKind == EQ && slackKind != 3) || slackKind == 4;
        g.c.push_back(costKept ? std::round(4 * rng.uniform() - 2) : 0.0);
        g.q.push_back(0.0);
    }
    return g;
}

// Objective of x in the untransformed problem.
double objective(const GenProblem& g, const std::vector<double>& x) {
    double f = 0.0;
    for (size_t j = 0; j < x.size(); ++j) {
        f += g.c[j] * x[j];
        if (g.type == Quorvex::QUADRATIC) f += 0.5 * g.q[j] * x[j] * x[j];
    }
    return f;
}

void check_against_untransformed(const GenProblem& g, Instance& in, Lcg& rng) {
    Quorvex& p = in.p;
    const int k = g.k;
    std::vector<int> nb(k), mb(k);
    for (int b = 0; b < k; ++b) {
        nb[b] = g.N[g.sameN ? 0 : b].n;
        mb[b] = g.N[g.sameN ? 0 : b].m;
    }
    p.convert_to_standard();
    const StdForm& sf = *p.stdForm;
    const int nStd = p.numVars;

    // A transformed point inside its bounds; free variables anywhere.
    std::vector<double> xs(nStd);
    for (int t = 0; t < nStd; ++t) {
        const bool isFree = p.is_free && p.is_free[t];
        xs[t] = isFree ? 6 * rng.uniform() - 3 : std::min(p.u[t], 4.0) * rng.uniform();
    }
    p.stdForm->transformed_to_original_primal_variables(xs.data());
    const std::vector<double> x(sf.xOrig, sf.xOrig + sf.nOrig);

    // Bounds of the untransformed block variables.
    int j = 0;
    for (int b = 0; b < k; ++b)
        for (int c = 0; c < nb[b]; ++c, ++j) {
            if (g.l[j] != -INF) {
                EXPECT_GE(x[j], g.l[j] - 1e-12) << "x" << j;
            }
            if (g.u[j] != INF) {
                EXPECT_LE(x[j], g.u[j] + 1e-12) << "x" << j;
            }
        }

    // Objective, constant included.
    double fs = sf.objConstant;
    for (int t = 0; t < nStd; ++t) {
        fs += p.c[t] * xs[t];
        if (p.q) fs += 0.5 * p.q[t] * xs[t] * xs[t];
    }
    EXPECT_NEAR(fs, objective(g, x), 1e-9 * (1 + std::fabs(fs)));

    // Transformed row values A' x' (linking rows without their slacks).
    std::vector<double> ax(p.numCons, 0.0), lx(p.numLinkCons, 0.0);
    for (int b = 0; b < k; ++b) {
        MatrixQuorvex& Nb = p.N[g.sameN ? 0 : b];
        if (Nb.m > 0) Nb.add_mul_Mv(ax.data() + p.consOffset[b], xs.data() + p.varOffset[b], 0);
        if (p.numLinkCons > 0)
            p.L[g.sameL ? 0 : b].add_mul_Mv(lx.data(), xs.data() + p.varOffset[b], b);
    }

    // New columns of the rows, in order: the SLACK and SURPLUS records.
    std::vector<int> slackPos;
    for (int r = 0; r < sf.numTransforms; ++r)
        if (sf.transforms[r].type == StdForm::SLACK || sf.transforms[r].type == StdForm::SURPLUS)
            slackPos.push_back(sf.stdIndex[r]);
    size_t nextSlack = 0;
    int rowStd = 0;  // transformed row
    int i = 0;       // untransformed row
    int v0 = 0;      // first untransformed variable of block b
    std::vector<int> removed;
    for (int b = 0; b < k; ++b) {
        const Dense& Nd = g.N[g.sameN ? 0 : b];
        for (int r = 0; r < mb[b]; ++r, ++i) {
            double orig = 0.0;
            for (int c = 0; c < nb[b]; ++c) orig += Nd.at(r, c) * x[v0 + c];
            const double lo = g.lhs[i], up = g.rhs[i];
            if (lo == -INF && up == INF) {
                removed.push_back(i);
                continue;
            }
            const double res = ax[rowStd] - p.rhs[rowStd];
            const double tol = 1e-9 * (1 + std::fabs(orig));
            if (lo == up) {
                EXPECT_NEAR(orig - up, res, tol) << "row " << i;
            } else {
                ASSERT_LT(nextSlack, slackPos.size());
                const int sp = slackPos[nextSlack++];
                if (up == INF) {
                    EXPECT_NEAR(orig - lo, res + xs[sp], tol) << "row " << i;
                    EXPECT_EQ(p.u[sp], INF);
                } else {
                    EXPECT_NEAR(orig - up, res - xs[sp], tol) << "row " << i;
                    EXPECT_EQ(p.u[sp], lo == -INF ? INF : up - lo) << "row " << i;
                }
            }
            ++rowStd;
        }
        v0 += nb[b];
    }
    EXPECT_EQ(nextSlack, slackPos.size());
    // Linking rows carry the range [A, B] = [lo - us, up - ls] of the row
    // activity: a + s' = B with s' <= B - A, or -a + s' = -A when B is
    // infinite; removed when both ends are.
    const int nLink = static_cast<int>(g.L[0].m);
    int linkStd = 0;
    for (int r = 0; r < nLink; ++r, ++i) {
        double orig = 0.0;
        int vb = 0;
        for (int b = 0; b < k; ++b) {
            const Dense& Ld = g.L[g.sameL ? 0 : b];
            for (int c = 0; c < nb[b]; ++c) orig += Ld.at(r, c) * x[vb + c];
            vb += nb[b];
        }
        const double lo = g.lhs[i], up = g.rhs[i], ls = g.l[v0 + r], us = g.u[v0 + r];
        const bool aFinite = lo != -INF && us != INF, bFinite = up != INF && ls != -INF;
        if (!aFinite && !bFinite) {
            removed.push_back(i);
            continue;
        }
        const double res = lx[linkStd] - p.rhs[p.numBlockCons + linkStd];
        const double tol = 1e-9 * (1 + std::fabs(orig));
        const double uStd = p.u[p.numBlockVars + linkStd];
        if (!bFinite) {
            EXPECT_NEAR(orig - (lo - us), -res, tol) << "linking row " << r;
            EXPECT_EQ(uStd, INF);
        } else {
            EXPECT_NEAR(orig - (up - ls), res, tol) << "linking row " << r;
            EXPECT_EQ(uStd, aFinite ? (up - ls) - (lo - us) : INF) << "linking row " << r;
        }
        ++linkStd;
    }
    EXPECT_EQ(linkStd, p.numLinkCons);
    EXPECT_EQ(*sf.removedCons, removed);
    EXPECT_EQ(rowStd + linkStd, p.numCons);
}

TEST(StdFormConversion, RandomProblemsAgainstUntransformed) {
    Lcg rng{12345};
    const Quorvex::TYPE_FREEVARS treatments[] = {Quorvex::SPLIT, Quorvex::REGULARIZE};
    int draws = 0;
    for (int shape = 0; shape < 3; ++shape) {
        const bool sameN = shape == 1, sameL = shape == 2;
        for (bool quadratic : {false, true})
            for (Quorvex::TYPE_FREEVARS fv : treatments)
                for (int rep = 0; rep < 8; ++rep, ++draws) {
                    SCOPED_TRACE("draw " + std::to_string(draws) + " sameN " +
                                 std::to_string(sameN) + " sameL " + std::to_string(sameL));
                    GenProblem g = random_problem(rng, 1 + rng.pick(4), sameN, sameL,
                                                  quadratic, fv);
                    Instance in;
                    build(g, in);
                    check_against_untransformed(g, in, rng);
                    if (HasFatalFailure()) return;
                }
    }
}

}  // namespace
