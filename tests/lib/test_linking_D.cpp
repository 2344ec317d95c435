// Linking normal block D = Theta0 + sum_b L_b Theta_b L_b'. Every case is
// built twice: as MatrixQuorvex links and as dense L_b written here from the
// definition of the storage type; D is formed the way the solver forms it
// and compared with the dense product. Inactive rows must come out as unit
// rows. A zero coefficient contributes nothing (also against Theta = inf).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"

// Failure injection for the growable D lists, which are allocated with the
// nothrow form: when armed, nothrow array allocation number g_fail_at fails.
// g_largest_nothrow records the largest such request.
namespace {
int g_fail_at = -1;
int g_nothrow_calls = 0;
std::size_t g_largest_nothrow = 0;
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    g_largest_nothrow = std::max(g_largest_nothrow, size);
    if (g_fail_at >= 0 && g_nothrow_calls++ == g_fail_at) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

struct Dense {
    int m = 0, n = 0;
    std::vector<double> v;
    std::vector<char> stored;  // entry held by the matrix (explicit zeros too)
    Dense(int m_ = 0, int n_ = 0) : m(m_), n(n_), v(size_t(m_) * n_, 0.0), stored(v.size(), 0) {}
    double& at(int r, int c) { return v[size_t(r) * n + c]; }
    double at(int r, int c) const { return v[size_t(r) * n + c]; }
    void put(int r, int c, double x) {  // repeated entries add up
        at(r, c) += x;
        stored[size_t(r) * n + c] = 1;
    }
    bool has(int r, int c) const { return stored[size_t(r) * n + c] != 0; }
};

struct Triplet {
    int r, c;
    double v;
};

// The linking matrices of one problem: one object when shared, else k; and
// the dense content of each (shared: one Dense for all blocks).
struct Links {
    std::string what;
    int k = 0;
    bool sameL = true;
    std::unique_ptr<MatrixQuorvex[]> L;
    std::vector<Dense> dense;      // per object (stored entries give D's pattern)
    std::vector<Dense> per_block;  // dense L_b of each block
    std::vector<int> ncols;        // per block
    std::vector<TYPE_MATRIX> types;

    Links(std::string w, int k_, bool same) : what(std::move(w)), k(k_), sameL(same) {
        const int nobj = same ? 1 : k;
        L.reset(new MatrixQuorvex[nobj]);
        dense.resize(nobj);
    }
    int m() const { return L[0].m; }
    const Dense& of_block(int b) const { return per_block[b]; }
    // Call after building; per_block defaults to each block's object.
    void finish() {
        if (per_block.empty())
            for (int b = 0; b < k; b++) per_block.push_back(dense[sameL ? 0 : b]);
        ncols.clear();
        for (int b = 0; b < k; b++) ncols.push_back(of_block(b).n);
        types.clear();
        for (int b = 0; b < (sameL ? 1 : k); b++) types.push_back(L[b].type);
    }
};

// ---- builders: a block in its native form plus its dense definition ----

Dense make_identity(MatrixQuorvex& M, int m) {
    M.create_identity_matrix(m);
    Dense d(m, m);
    for (int i = 0; i < m; i++) d.put(i, i, 1.0);
    return d;
}

Dense make_diagonal(MatrixQuorvex& M, const std::vector<double>& dg) {
    const int m = int(dg.size());
    double* p;
    M.create_diagonal_matrix(m, p);
    Dense d(m, m);
    for (int i = 0; i < m; i++) d.put(i, i, p[i] = dg[i]);
    return d;
}

Dense make_idty_idty(MatrixQuorvex& M, int m) {
    M.create_idty_idty_matrix(m);
    Dense d(m, 2 * m);
    for (int i = 0; i < m; i++) d.put(i, i, 1.0), d.put(i, m + i, 1.0);
    return d;
}

Dense make_diag_diag(MatrixQuorvex& M, const std::vector<double>& d1,
                     const std::vector<double>& d2) {
    const int m = int(d1.size());
    double *p1, *p2;
    M.create_diag_diag_matrix(m, p1, p2);
    Dense d(m, 2 * m);
    for (int i = 0; i < m; i++) d.put(i, i, p1[i] = d1[i]), d.put(i, m + i, p2[i] = d2[i]);
    return d;
}

Dense make_triplets(MatrixQuorvex& M, int m, int n, const std::vector<Triplet>& t) {
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(m, n, int(t.size()), ir, ic, a);
    Dense d(m, n);
    for (size_t e = 0; e < t.size(); e++) {
        ir[e] = t[e].r, ic[e] = t[e].c, a[e] = t[e].v;
        d.put(t[e].r, t[e].c, t[e].v);
    }
    return d;
}

// Packed column-wise (t ordered by column) or row-wise (t ordered by row,
// columns in any order within a row).
Dense make_packed(MatrixQuorvex& M, int m, int n, const std::vector<Triplet>& t, bool byRows) {
    int *ini, *index;
    double* a;
    if (byRows)
        M.create_general_matrix_row_wise(m, n, int(t.size()), ini, index, a);
    else
        M.create_general_matrix_column_wise(m, n, int(t.size()), ini, index, a);
    const int count = byRows ? m : n;
    Dense d(m, n);
    for (int k = 0; k <= count; k++) ini[k] = 0;
    for (size_t e = 0; e < t.size(); e++) {
        ini[(byRows ? t[e].r : t[e].c) + 1]++;
        index[e] = byRows ? t[e].c : t[e].r, a[e] = t[e].v;
        d.put(t[e].r, t[e].c, t[e].v);
    }
    for (int k = 0; k < count; k++) ini[k + 1] += ini[k];
    return d;
}

// Node-arc incidence without the last node's row (m = nodes - 1).
Dense make_network(MatrixQuorvex& M, int nodes, const std::vector<std::pair<int, int>>& arcs) {
    int *src, *dst;
    M.create_network_matrix(int(arcs.size()), nodes, src, dst, true);
    Dense d(nodes - 1, int(arcs.size()));
    for (size_t i = 0; i < arcs.size(); i++) {
        src[i] = arcs[i].first, dst[i] = arcs[i].second;
        if (src[i] < nodes - 1) d.put(src[i], int(i), 1.0);
        if (dst[i] < nodes - 1) d.put(dst[i], int(i), -1.0);
    }
    return d;
}

// [F D1] with F dense m x c (zeros stored) and D1 = diag(d1).
Dense make_dense_diag(MatrixQuorvex& M, int m, int c, const std::vector<double>& f,
                      const std::vector<double>& d1) {
    double *F, *v1, *v2;
    M.create_dense_diag_diag_matrix(m, c, F, true, false, v1, v2, 0.0, 0.0);
    Dense d(m, c + m);
    for (int j = 0; j < c; j++)
        for (int r = 0; r < m; r++) d.put(r, j, F[j * m + r] = f[j * m + r]);
    for (int r = 0; r < m; r++) d.put(r, c + r, v1[r] = d1[r]);
    return d;
}

// Part of block b of the splitting link: row g*s+t = x^g[first+t] - x^(g+1)[first+t].
Dense splitting_part(int k, int first, int s, int b, int ncols) {
    Dense d((k - 1) * s, ncols);
    for (int g = 0; g + 1 < k; g++)
        for (int t = 0; t < s; t++) {
            if (b == g) d.put(g * s + t, first + t, 1.0);
            if (b == g + 1) d.put(g * s + t, first + t, -1.0);
        }
    return d;
}

// ---- the problem data around the links ----

struct Data {
    std::vector<int> varOffset;
    std::vector<double> theta;
    std::unique_ptr<bool[]> active;
};

Data make_data(const Links& P, const std::vector<int>& inactive) {
    Data d;
    d.varOffset.assign(P.k + 1, 0);
    for (int b = 0; b < P.k; b++) d.varOffset[b + 1] = d.varOffset[b] + P.ncols[b];
    const int m = P.m();
    d.theta.resize(d.varOffset[P.k] + m);
    for (size_t j = 0; j < d.theta.size(); j++) d.theta[j] = 0.5 + std::fmod(0.37 * j + 0.11, 2.0);
    d.active.reset(new bool[std::max(m, 1)]);
    for (int i = 0; i < m; i++) d.active[i] = true;
    for (int i : inactive) d.active[i] = false;
    return d;
}

// The solver's protocol: reset, size, choose the form, analyse, compute.
void form_D(MatrixQuorvex& D, Links& P, Data& d) {
    D.reset();
    D.m = D.n = P.m();
    const int nL = P.sameL ? 1 : P.k;
    bool diagonal = true;
    for (int b = 0; b < nL; b++) {
        const TYPE_MATRIX t = P.L[b].type;
        diagonal = diagonal && (t == IDENTITY || t == DIAGONAL || t == IDTY_IDTY || t == DIAG_DIAG);
    }
    MatrixQuorvex* L = P.L.get();
    if (diagonal) {
        D.type = DIAGONAL;
        D.analyze_D_diagonal(P.k, P.sameL, L);
        D.d_analyzed = true;
        D.compute_D_diagonal(P.k, P.sameL, L, d.active.get(), d.varOffset.data(), d.theta.data());
    } else if (P.L[0].type == SPLITTING) {
        D.type = TRIDIAG_SHIFTED;
        D.analyze_D_tridiag_shifted(P.k, P.sameL, L);
        D.d_analyzed = true;
        D.compute_D_tridiag_shifted(P.k, P.sameL, L, d.active.get(), d.varOffset.data(),
                                    d.theta.data());
    } else {
        D.type = GEN_SYM_UPTR;
        D.is_rowwise = true;
        D.analyze_D_gen_sym_uptr(P.k, P.sameL, L);
        D.d_analyzed = true;
        D.compute_D_gen_sym_uptr(P.k, P.sameL, L, d.active.get(), d.varOffset.data(),
                                 d.theta.data());
    }
}

// D read back from whichever form it holds, as a full symmetric matrix.
Dense read_D(const MatrixQuorvex& D) {
    Dense out(D.m, D.m);
    if (D.type == DIAGONAL) {
        for (int i = 0; i < D.m; i++) out.put(i, i, D.diag1[i]);
    } else if (D.type == TRIDIAG_SHIFTED) {
        for (int i = 0; i < D.n; i++) out.put(i, i, D.tridiag_diag[i]);
        for (int i = 0; i + D.shift < D.n; i++) {
            out.put(i, i + D.shift, D.tridiag_offdiag[i]);
            out.put(i + D.shift, i, D.tridiag_offdiag[i]);
        }
    } else {
        for (int i = 0; i < D.m; i++)
            for (int e = D.inirowa[i]; e < D.inirowa[i + 1]; e++) {
                const int c = D.icola[e];
                out.put(i, c, D.a[e]);
                if (c != i) out.put(c, i, D.a[e]);
            }
    }
    return out;
}

// Theta0 + sum_b L_b Theta_b L_b' over the active rows and columns; a
// deactivated row is a unit row. Zero coefficients are skipped (0 * inf = 0).
Dense reference_D(const Links& P, const Data& d) {
    const int m = P.m();
    Dense out(m, m);
    const double* slack = d.theta.data() + d.varOffset[P.k];
    for (int i = 0; i < m; i++) out.put(i, i, d.active[i] ? slack[i] : 1.0);
    for (int b = 0; b < P.k; b++) {
        const Dense& Lb = P.of_block(b);
        const double* th = d.theta.data() + d.varOffset[b];
        for (int i = 0; i < m; i++)
            for (int c = 0; c < m; c++) {
                if (!d.active[i] || !d.active[c]) continue;
                double s = 0.0;
                for (int j = 0; j < Lb.n; j++)
                    if (Lb.at(i, j) != 0.0 && Lb.at(c, j) != 0.0) s += Lb.at(i, j) * th[j] * Lb.at(c, j);
                out.at(i, c) += s;
            }
    }
    return out;
}

void expect_D(const Dense& got, const Dense& want, const std::string& what) {
    ASSERT_EQ(got.m, want.m) << what;
    for (int i = 0; i < want.m; i++)
        for (int c = 0; c < want.m; c++) {
            ASSERT_FALSE(std::isnan(got.at(i, c))) << what << " (" << i << "," << c << ")";
            EXPECT_NEAR(got.at(i, c), want.at(i, c), 1e-13 * (1.0 + std::fabs(want.at(i, c))))
                << what << " at (" << i << "," << c << ")";
        }
}

// The general form: diagonal first in each row, columns ascending in the
// upper triangle, and an entry exactly where two rows share a stored column
// of some link (or the lone diagonal of a row empty in every link).
void expect_gen_sym_pattern(const MatrixQuorvex& D, const Links& P, const std::string& what) {
    const int m = P.m();
    const int nL = P.sameL ? 1 : P.k;
    for (int i = 0; i < m; i++) {
        ASSERT_LT(D.d_rowptr[i], D.d_rowptr[i + 1]) << what << " row " << i;
        EXPECT_EQ(D.d_colind[D.d_rowptr[i]], i) << what << " diagonal first, row " << i;
        EXPECT_EQ(D.inirowa[i], D.d_rowptr[i]) << what;
        std::vector<int> want;
        for (int c = i; c < m; c++) {
            bool share = false;
            for (int b = 0; b < nL && !share; b++)
                for (int j = 0; j < P.dense[b].n && !share; j++)
                    share = P.dense[b].has(i, j) && P.dense[b].has(c, j);
            if (share || c == i) want.push_back(c);
        }
        std::vector<int> got(D.d_colind + D.d_rowptr[i], D.d_colind + D.d_rowptr[i + 1]);
        EXPECT_EQ(got, want) << what << " row " << i;
    }
    EXPECT_EQ(D.nz, D.d_rowptr[m]) << what;
}

// Links of a special type must be left without the general form that the
// analysis built for them.
void expect_links_untouched(const Links& P) {
    for (int b = 0; b < (P.sameL ? 1 : P.k); b++) {
        EXPECT_EQ(P.L[b].type, P.types[b]) << P.what;
        if (P.L[b].type != GENERAL) {
            EXPECT_FALSE(P.L[b].is_rowwise || P.L[b].is_ija || P.L[b].is_colwise) << P.what;
            EXPECT_EQ(P.L[b].a, nullptr) << P.what;
        }
    }
}

// ---- the cases ----

// Shared GENERAL 5 x 6 link:
//   row 0: (0,1) 2 and (0,1) 3 repeated [sums to 5], (0,4) -1, (0,2) 0 explicit
//   row 1: (1,0) 1.5, (1,5) 2
//   row 2: (2,1) 1, (2,4) 0.5       -> rows 0 and 2 share columns 1 and 4
//   row 3: empty                     -> lone diagonal
//   row 4: (4,0) -2, (4,3) 1        -> rows 1 and 4 share column 0
const std::vector<Triplet> kShared = {{2, 4, 0.5}, {0, 1, 2.0}, {4, 3, 1.0}, {1, 5, 2.0},
                                      {0, 4, -1.0}, {1, 0, 1.5}, {0, 1, 3.0}, {2, 1, 1.0},
                                      {4, 0, -2.0}, {0, 2, 0.0}};

Links shared_general() {
    Links P("shared GENERAL", 3, true);
    P.dense[0] = make_triplets(P.L[0], 5, 6, kShared);
    P.finish();
    return P;
}

// Unshared links of three special kinds: the general path converts each and
// must drop those forms again.
Links unshared_mixed() {
    Links P("unshared IDENTITY, NETWORK, [F D1]", 3, false);
    P.dense[0] = make_identity(P.L[0], 3);
    P.dense[1] = make_network(P.L[1], 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}});
    P.dense[2] = make_dense_diag(P.L[2], 3, 2, {1.0, 0.0, -2.0, 0.5, 1.5, 0.0}, {2.0, 1.0, -1.0});
    P.finish();
    return P;
}

std::vector<std::function<Links()>> all_cases() {
    std::vector<std::function<Links()>> cases;
    cases.push_back([] {
        Links P("shared IDENTITY", 3, true);
        P.dense[0] = make_identity(P.L[0], 4);
        P.finish();
        return P;
    });
    cases.push_back([] {
        Links P("shared DIAGONAL", 2, true);
        P.dense[0] = make_diagonal(P.L[0], {2.0, -0.5, 0.0, 3.0});
        P.finish();
        return P;
    });
    cases.push_back([] {
        Links P("shared IDTY_IDTY", 2, true);
        P.dense[0] = make_idty_idty(P.L[0], 3);
        P.finish();
        return P;
    });
    cases.push_back([] {
        Links P("shared DIAG_DIAG", 3, true);
        P.dense[0] = make_diag_diag(P.L[0], {1.5, -2.0, 0.5}, {0.25, 3.0, -1.0});
        P.finish();
        return P;
    });
    cases.push_back([] {
        Links P("unshared diagonal kinds", 4, false);
        P.dense[0] = make_identity(P.L[0], 3);
        P.dense[1] = make_diagonal(P.L[1], {2.0, -1.0, 0.5});
        P.dense[2] = make_idty_idty(P.L[2], 3);
        P.dense[3] = make_diag_diag(P.L[3], {0.5, 1.5, -3.0}, {2.0, 0.0, 1.25});
        P.finish();
        return P;
    });
    cases.push_back(shared_general);
    cases.push_back([] {
        Links P("unshared GENERAL (triplets, column-wise, unsorted row-wise)", 3, false);
        P.dense[0] = make_triplets(P.L[0], 4, 3, {{3, 2, 1.0}, {0, 0, 2.0}, {2, 0, -1.0}, {0, 0, 1.0}});
        P.dense[1] = make_packed(P.L[1], 4, 5,
                                 {{1, 0, 1.0}, {3, 0, 2.0}, {0, 2, -1.5}, {1, 2, 0.5}, {2, 4, 3.0}},
                                 false);
        P.dense[2] = make_packed(P.L[2], 4, 4,
                                 {{0, 3, 1.0}, {0, 1, 2.0}, {2, 3, -1.0}, {2, 0, 0.5}, {3, 1, 4.0}},
                                 true);
        P.finish();
        return P;
    });
    cases.push_back(unshared_mixed);
    cases.push_back([] {
        Links P("shared NETWORK", 2, true);
        P.dense[0] = make_network(P.L[0], 5, {{0, 1}, {1, 2}, {3, 4}, {2, 0}});
        P.finish();
        return P;
    });
    return cases;
}

}  // namespace

TEST(LinkingD, MatchesDenseProductForEveryKindOfLink) {
    for (auto& make : all_cases()) {
        for (const std::vector<int>& inactive : {std::vector<int>{}, std::vector<int>{1},
                                                 std::vector<int>{0, 2}}) {
            Links P = make();
            Data d = make_data(P, inactive);
            MatrixQuorvex D;
            form_D(D, P, d);
            const std::string what = P.what + " inactive " + std::to_string(inactive.size());
            expect_D(read_D(D), reference_D(P, d), what);
            if (D.type == GEN_SYM_UPTR) expect_gen_sym_pattern(D, P, what);
            expect_links_untouched(P);
        }
    }
}

TEST(LinkingD, SplittingGivesShiftedTridiagonal) {
    // k = 1 .. 4 blocks of 5 columns tying columns 1 .. 2 (s = 2).
    for (int k = 1; k <= 4; k++) {
        Links P("SPLITTING k = " + std::to_string(k), k, true);
        P.L[0].create_splitting_matrix(k, 1, 2);
        for (int b = 0; b < k; b++) P.per_block.push_back(splitting_part(k, 1, 2, b, 5));
        P.finish();
        Data d = make_data(P, {});
        MatrixQuorvex D;
        form_D(D, P, d);
        ASSERT_EQ(D.type, TRIDIAG_SHIFTED);
        EXPECT_EQ(D.m, 2 * (k - 1));
        EXPECT_EQ(D.shift, 2);
        EXPECT_EQ(D.num_blocks, k);
        EXPECT_EQ(D.first_split_var, 1);
        EXPECT_EQ(D.last_split_var, 2);
        expect_D(read_D(D), reference_D(P, d), P.what);
        if (k == 3) {
            // D[0][2] and D[1][3]: -Theta of block 1's tied variables 1 and 2.
            EXPECT_EQ(D.tridiag_offdiag[0], -d.theta[d.varOffset[1] + 1]);
            EXPECT_EQ(D.tridiag_offdiag[1], -d.theta[d.varOffset[1] + 2]);
        }
    }
}

TEST(LinkingD, UnsharedDiagonalAndIdentityExample) {
    // L_0 = diag(2, 3), L_1 = I, Theta = 1: D = diag(1 + 4 + 1, 1 + 9 + 1).
    Links P("diag(2,3) and I", 2, false);
    P.dense[0] = make_diagonal(P.L[0], {2.0, 3.0});
    P.dense[1] = make_identity(P.L[1], 2);
    P.finish();
    Data d = make_data(P, {});
    std::fill(d.theta.begin(), d.theta.end(), 1.0);
    MatrixQuorvex D;
    form_D(D, P, d);
    EXPECT_EQ(D.d_contrib_coef_len, 4);
    EXPECT_EQ(std::vector<double>(D.d_contrib_coef, D.d_contrib_coef + 4),
              (std::vector<double>{4, 9, 1, 1}));  // block 1's coefficients from offset 2
    EXPECT_EQ(D.diag1[0], 6.0);
    EXPECT_EQ(D.diag1[1], 11.0);

    // A deactivated row is 1 whatever Theta holds.
    d.active[1] = false;
    d.theta.assign(d.theta.size(), 7.0);
    D.compute_D_diagonal(2, false, P.L.get(), d.active.get(), d.varOffset.data(), d.theta.data());
    EXPECT_EQ(D.diag1[0], 7.0 + 4 * 7.0 + 7.0);
    EXPECT_EQ(D.diag1[1], 1.0);
}

TEST(LinkingD, RepeatedEntriesOfAGeneralLinkAreSummedFirst) {
    // Row 0 holds (0,1) twice, 2 + 3 = 5: D_00 gets 25 Theta_1, not 4 + 9.
    Links P = shared_general();
    Data d = make_data(P, {});
    std::fill(d.theta.begin(), d.theta.end(), 1.0);
    MatrixQuorvex D;
    form_D(D, P, d);
    const int k = P.k;
    // row 0: slack 1 + k*(25 + 1 + 0) ; (0,2): k*(5*1 + (-1)*0.5)
    EXPECT_DOUBLE_EQ(read_D(D).at(0, 0), 1.0 + k * 26.0);
    EXPECT_DOUBLE_EQ(read_D(D).at(0, 2), k * 4.5);
}

TEST(LinkingD, ZeroCoefficientAgainstInfiniteThetaAddsNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    // General link: column 2 holds only the explicit zero at (0, 2).
    {
        Links P = shared_general();
        Data d = make_data(P, {});
        for (int b = 0; b < P.k; b++) d.theta[d.varOffset[b] + 2] = inf;
        MatrixQuorvex D;
        form_D(D, P, d);
        Dense got = read_D(D);
        expect_D(got, reference_D(P, d), "general, Theta = inf on a zero column");
        // The empty row 3 has its slack alone, or 1 once deactivated.
        EXPECT_EQ(got.at(3, 3), d.theta[d.varOffset[P.k] + 3]);
        d.active[3] = false;
        D.compute_D_gen_sym_uptr(P.k, true, P.L.get(), d.active.get(), d.varOffset.data(),
                                 d.theta.data());
        EXPECT_EQ(read_D(D).at(3, 3), 1.0);
    }
    // The lone diagonal of an empty row reads variable `row` of block 0:
    // with Theta = inf there D must still be finite.
    {
        Links P("empty row 1, unused variable 1", 2, true);
        P.dense[0] = make_triplets(P.L[0], 3, 3, {{0, 0, 1.0}, {2, 2, 2.0}, {0, 2, 1.0}});
        P.finish();
        Data d = make_data(P, {});
        d.theta[d.varOffset[0] + 1] = inf;
        d.theta[d.varOffset[1] + 1] = inf;
        MatrixQuorvex D;
        form_D(D, P, d);
        expect_D(read_D(D), reference_D(P, d), P.what);
        EXPECT_EQ(D.a[D.inirowa[1]], d.theta[d.varOffset[2] + 1]);
    }
    // A zero diagonal coefficient, shared and unshared.
    for (bool same : {true, false}) {
        Links P(same ? "shared DIAGONAL with a zero" : "unshared DIAGONAL with a zero", 2, same);
        for (int b = 0; b < (same ? 1 : 2); b++)
            P.dense[b] = make_diagonal(P.L[b], {2.0, 0.0, 1.0});
        P.finish();
        Data d = make_data(P, {});
        d.theta[d.varOffset[0] + 1] = inf;
        d.theta[d.varOffset[1] + 1] = inf;
        MatrixQuorvex D;
        form_D(D, P, d);
        expect_D(read_D(D), reference_D(P, d), P.what);
    }
}

TEST(LinkingD, SmallGrowthStepGivesTheSameD) {
    const int saved = MatrixQuorvex::d_list_step;
    for (auto& make : all_cases()) {
        Links P0 = make(), P1 = make();
        Data d0 = make_data(P0, {1}), d1 = make_data(P1, {1});
        MatrixQuorvex D0, D1;
        form_D(D0, P0, d0);
        MatrixQuorvex::d_list_step = 2;  // many growths of every list
        form_D(D1, P1, d1);
        MatrixQuorvex::d_list_step = saved;
        if (D0.type != GEN_SYM_UPTR) continue;
        ASSERT_EQ(D0.nz, D1.nz) << P0.what;
        EXPECT_EQ(std::vector<double>(D0.a, D0.a + D0.nz), std::vector<double>(D1.a, D1.a + D1.nz))
            << P0.what;
        EXPECT_EQ(D1.d_colind_cap, D1.nz) << P0.what;  // shrunk to size
        EXPECT_EQ(D1.d_contrib_cap, D1.d_contrib_coef_len) << P0.what;
    }
    MatrixQuorvex::d_list_step = saved;
}

TEST(LinkingD, FailedListAllocationKeepsListsAndLinksIntact) {
    // Allocation number f of the D lists fails, for f = 0, 1, ... until the
    // analysis succeeds: each failure is code 0, the lists keep the arrays
    // they had (no leak, no double free under the sanitizers) and the links
    // lose the general forms built for them.
    const int saved = MatrixQuorvex::d_list_step;
    MatrixQuorvex::d_list_step = 2;
    for (bool same : {true, false}) {
        int failures = 0;
        for (int f = 0;; f++) {
            Links P = same ? shared_general() : unshared_mixed();
            Data d = make_data(P, {});
            MatrixQuorvex D;
            D.m = D.n = P.m();
            D.type = GEN_SYM_UPTR;
            D.is_rowwise = true;
            g_nothrow_calls = 0;
            g_fail_at = f;
            bool failed = false;
            try {
                D.analyze_D_gen_sym_uptr(P.k, P.sameL, P.L.get());
            } catch (const ExceptionQuorvex& e) {
                failed = true;
                EXPECT_EQ(e.code, ERR_OUT_OF_MEMORY);
                EXPECT_EQ(e.file, "MatrixQuorvex");
            }
            g_fail_at = -1;
            expect_links_untouched(P);
            if (!failed) {
                D.compute_D_gen_sym_uptr(P.k, P.sameL, P.L.get(), d.active.get(),
                                         d.varOffset.data(), d.theta.data());
                expect_D(read_D(D), reference_D(P, d), P.what + " after injected failures");
                break;
            }
            failures++;
            // Past the initial lists, the lists still hold what was written
            // before: the first contribution of the pair (0, 0) is column 1's
            // 5 * 5 (shared) or the identity block's 1 * 1 at variable 0.
            if (f >= (same ? 4 : 5)) {
                ASSERT_NE(D.d_contrib_var, nullptr);
                ASSERT_NE(D.d_contrib_coef, nullptr);
                EXPECT_EQ(D.d_contrib_var[0], same ? 1 : 0);
                EXPECT_EQ(D.d_contrib_coef[0], same ? 25.0 : 1.0);
                EXPECT_EQ(D.d_contrib_ptr[0], 0);
                EXPECT_EQ(D.d_rowptr[0], 0);
            }
            D.reset();  // frees whatever the failed analysis holds, once
            ASSERT_LT(f, 200) << "analysis never succeeded";
        }
        EXPECT_GT(failures, 6) << "growth and shrink were not reached";
    }
    MatrixQuorvex::d_list_step = saved;
}

TEST(LinkingD, NoLinkingRowsIsNotOutOfMemory) {
    // Zero rows: every list shrinks to length 0, which is no failure.
    Links P("0 x 4 GENERAL", 2, true);
    P.dense[0] = make_triplets(P.L[0], 0, 4, {});
    P.finish();
    MatrixQuorvex D;
    D.m = D.n = 0;
    D.type = GEN_SYM_UPTR;
    D.is_rowwise = true;
    ASSERT_NO_THROW(D.analyze_D_gen_sym_uptr(2, true, P.L.get()));
    EXPECT_EQ(D.nz, 0);
    EXPECT_EQ(D.d_rowptr[0], 0);
    EXPECT_EQ(D.d_contrib_coef_len, 0);
    Data d = make_data(P, {});
    D.compute_D_gen_sym_uptr(2, true, P.L.get(), d.active.get(), d.varOffset.data(),
                             d.theta.data());
    EXPECT_EQ(D.inirowa[0], 0);

    Links Q("0 x 0 IDENTITY", 2, false);
    Q.dense[0] = make_identity(Q.L[0], 0);
    Q.dense[1] = make_identity(Q.L[1], 0);
    Q.finish();
    MatrixQuorvex E;
    E.type = DIAGONAL;
    ASSERT_NO_THROW(E.analyze_D_diagonal(2, false, Q.L.get()));
    EXPECT_EQ(E.d_contrib_coef_len, 0);
}

TEST(LinkingD, LinkOfTheWrongKindIsRefused) {
    Links P = shared_general();
    MatrixQuorvex D;
    D.m = D.n = P.m();
    for (auto analyze : {&MatrixQuorvex::analyze_D_diagonal,
                         &MatrixQuorvex::analyze_D_tridiag_shifted}) {
        try {
            (D.*analyze)(P.k, true, P.L.get());
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, ERR_NOT_FOR_MATRIX_TYPE);
        }
    }
}

TEST(LinkingD, FactorAndSolveLeaveSmallResidual) {
    // D is symmetric positive definite for a positive Theta; its own
    // factorization must solve D x = r to a relative residual of 1e-10.
    std::vector<std::function<Links()>> cases = all_cases();
    for (int k = 2; k <= 4; k++)
        cases.push_back([k] {
            Links P("SPLITTING k = " + std::to_string(k), k, true);
            P.L[0].create_splitting_matrix(k, 1, 2);
            for (int b = 0; b < k; b++) P.per_block.push_back(splitting_part(k, 1, 2, b, 5));
            P.finish();
            return P;
        });
    for (auto& make : cases) {
        Links P = make();
        Data d = make_data(P, {1});
        MatrixQuorvex D;
        form_D(D, P, d);
        const Dense full = read_D(D);
        const int m = full.m;
        std::vector<double> x(m);
        for (int i = 0; i < m; i++) x[i] = 1.0 + 0.25 * i - 0.1 * i * i;
        std::vector<double> rhs(m, 0.0);
        for (int i = 0; i < m; i++)
            for (int c = 0; c < m; c++) rhs[i] += full.at(i, c) * x[c];
        for (int round = 0; round < 2; round++) {  // the second reuses the symbolic step
            D.numeric_fact_M(SPRSBLKLLT);
            std::vector<double> z = rhs;
            D.numeric_solve_M(z.data());
            double rr = 0.0, bb = 0.0;
            for (int i = 0; i < m; i++) {
                double s = 0.0;
                for (int c = 0; c < m; c++) s += full.at(i, c) * z[c];
                rr += (s - rhs[i]) * (s - rhs[i]);
                bb += rhs[i] * rhs[i];
            }
            EXPECT_LE(std::sqrt(rr), 1e-10 * std::sqrt(bb)) << P.what << " round " << round;
            EXPECT_EQ(D.chol.num_zero_pivots, 0) << P.what;
        }
    }
}

namespace {

// The general analysis written the plain way: for each row i, each row
// i' >= i and each link in order, the two rows' entries merged by column
// (repeated entries summed first), one contribution per common column; a
// pattern entry for every pair with a contribution; a lone zero diagonal
// for a row empty in every link. Reads the links' packed row-wise forms
// with columns ascending, which it builds as the analysis does.
struct DLists {
    std::vector<int> rowptr, colind, ptr, block, var;
    std::vector<double> coef;
};

DLists pairwise_reference(Links& P) {
    const int m = P.m(), nL = P.sameL ? 1 : P.k;
    struct Run {
        int col;
        double val;
    };
    std::vector<std::vector<std::vector<Run>>> runs(nL, std::vector<std::vector<Run>>(m));
    for (int b = 0; b < nL; b++) {
        MatrixQuorvex& Lb = P.L[b];
        Lb.native_to_general(false, -1, -1);
        bool ascending = true;
        for (int i = 0; i < Lb.m; i++)
            for (int e = Lb.inirowa[i] + 1; e < Lb.inirowa[i + 1]; e++)
                ascending = ascending && Lb.icola[e - 1] <= Lb.icola[e];
        if (!ascending) Lb.order_matrix();
        for (int i = 0; i < m; i++)
            for (int e = Lb.inirowa[i]; e < Lb.inirowa[i + 1]; e++) {
                std::vector<Run>& r = runs[b][i];
                if (!r.empty() && r.back().col == Lb.icola[e])
                    r.back().val += Lb.a[e];
                else
                    r.push_back(Run{Lb.icola[e], Lb.a[e]});
            }
        if (Lb.type != GENERAL) Lb.restore();
    }
    DLists out;
    out.rowptr.push_back(0);
    out.ptr.push_back(0);
    for (int i = 0; i < m; i++) {
        for (int i2 = i; i2 < m; i2++) {
            const size_t before = out.coef.size();
            for (int b = 0; b < nL; b++) {
                const std::vector<Run>&x = runs[b][i], &y = runs[b][i2];
                for (size_t p = 0, q = 0; p < x.size() && q < y.size();) {
                    if (x[p].col < y[q].col) {
                        p++;
                    } else if (y[q].col < x[p].col) {
                        q++;
                    } else {
                        out.block.push_back(b);
                        out.var.push_back(x[p].col);
                        out.coef.push_back(x[p].val * y[q].val);
                        p++, q++;
                    }
                }
            }
            if (out.coef.size() > before) {
                out.colind.push_back(i2);
                out.ptr.push_back(int(out.coef.size()));
            }
        }
        if (int(out.colind.size()) == out.rowptr.back()) {
            out.block.push_back(0);
            out.var.push_back(i);
            out.coef.push_back(0.0);
            out.colind.push_back(i);
            out.ptr.push_back(int(out.coef.size()));
        }
        out.rowptr.push_back(int(out.colind.size()));
    }
    return out;
}

// Random general links: m x n per object, about `fill` entries per row,
// some rows left empty, some entries repeated (up to three times) or
// explicit zeros; given as triplets, column-wise or row-wise with columns
// in any order (form 0, 1, 2; form 3 picks one per object).
Links random_general(const std::string& what, int k, bool same, int m, int n, double fill,
                     int form, unsigned seed) {
    Links P(what, k, same);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> val(-2.0, 2.0), unit(0.0, 1.0);
    std::uniform_int_distribution<int> col(0, n - 1);
    for (int b = 0; b < (same ? 1 : k); b++) {
        std::vector<Triplet> t;
        for (int r = 0; r < m; r++) {
            if (unit(gen) < 0.2) continue;  // an empty row of this link
            const int cnt = std::max(1, int(fill * (0.5 + unit(gen))));
            for (int e = 0; e < cnt; e++) {
                const int c = col(gen);
                const double u = unit(gen);
                const int reps = u < 0.1 ? 3 : u < 0.25 ? 2 : 1;
                for (int rep = 0; rep < reps; rep++)
                    t.push_back({r, c, unit(gen) < 0.05 ? 0.0 : val(gen)});
            }
        }
        std::shuffle(t.begin(), t.end(), gen);
        const int f = form == 3 ? int(gen() % 3) : form;
        if (f == 0) {
            P.dense[b] = make_triplets(P.L[b], m, n, t);
        } else {
            std::stable_sort(t.begin(), t.end(), [&](const Triplet& x, const Triplet& y) {
                return f == 1 ? x.c < y.c : x.r < y.r;
            });
            P.dense[b] = make_packed(P.L[b], m, n, t, f == 2);
        }
    }
    P.finish();
    return P;
}

std::vector<std::function<Links()>> general_cases() {
    std::vector<std::function<Links()>> cases;
    cases.push_back(shared_general);
    cases.push_back(unshared_mixed);
    cases.push_back([] { return all_cases()[6](); });  // unshared triplets, column-, row-wise
    cases.push_back([] {  // rows 1 and 3 empty in every link
        Links P("unshared with rows empty in every link", 2, false);
        P.dense[0] = make_triplets(P.L[0], 4, 3, {{0, 1, 1.0}, {2, 1, 2.0}, {2, 0, 1.0}});
        P.dense[1] = make_packed(P.L[1], 4, 2, {{0, 1, 0.5}, {0, 0, 3.0}, {2, 1, -1.0}}, true);
        P.finish();
        return P;
    });
    const char* forms[] = {"triplets", "column-wise", "row-wise", "mixed"};
    unsigned seed = 1;
    for (bool same : {true, false})
        for (int form = 0; form < 4; form++)
            for (auto shape : {std::vector<int>{1, 1, 1}, {3, 7, 5}, {6, 40, 30}, {2, 60, 12}}) {
                const int k = shape[0], m = shape[1], n = shape[2];
                const double fill = m == 60 ? 4.0 : 2.5;
                const std::string what = std::string(same ? "shared " : "unshared ") +
                                         forms[form] + " k=" + std::to_string(k) +
                                         " m=" + std::to_string(m) + " n=" + std::to_string(n);
                const unsigned s = seed++;
                cases.push_back([=] { return random_general(what, k, same, m, n, fill, form, s); });
            }
    return cases;
}

void expect_lists(const MatrixQuorvex& D, const DLists& want, bool sameL, const std::string& what) {
    const int m = D.m;
    ASSERT_EQ(D.nz, int(want.colind.size())) << what;
    ASSERT_EQ(D.d_contrib_coef_len, int(want.coef.size())) << what;
    const int nc = D.d_contrib_coef_len;
    EXPECT_EQ(std::vector<int>(D.d_rowptr, D.d_rowptr + m + 1), want.rowptr) << what;
    EXPECT_EQ(std::vector<int>(D.d_colind, D.d_colind + D.nz), want.colind) << what;
    EXPECT_EQ(std::vector<int>(D.d_contrib_ptr, D.d_contrib_ptr + D.nz + 1), want.ptr) << what;
    EXPECT_EQ(std::vector<int>(D.d_contrib_var, D.d_contrib_var + nc), want.var) << what;
    if (!sameL) {
        EXPECT_EQ(std::vector<int>(D.d_contrib_block, D.d_contrib_block + nc), want.block) << what;
    }
    // the products bit for bit
    EXPECT_EQ(std::memcmp(D.d_contrib_coef, want.coef.data(), sizeof(double) * size_t(nc)), 0)
        << what;
}

}  // namespace

TEST(LinkingD, GeneralAnalysisEqualsThePairwiseMerge) {
    // The lists in the order of the plain pairwise merge, with the default
    // growth step and with a step of 3 that grows every list many times.
    const int saved = MatrixQuorvex::d_list_step;
    for (auto& make : general_cases()) {
        Links R = make();
        const DLists want = pairwise_reference(R);
        for (int step : {saved, 3}) {
            Links P = make();
            Data d = make_data(P, {});
            MatrixQuorvex D;
            MatrixQuorvex::d_list_step = step;
            form_D(D, P, d);
            MatrixQuorvex::d_list_step = saved;
            ASSERT_EQ(D.type, GEN_SYM_UPTR) << P.what;
            const std::string what = P.what + " step " + std::to_string(step);
            expect_lists(D, want, P.sameL, what);
            expect_links_untouched(P);
            expect_D(read_D(D), reference_D(P, d), what);
        }
    }
    MatrixQuorvex::d_list_step = saved;
}

TEST(LinkingD, GeneralAnalysisReservesWhatTheProblemNeeds) {
    // With the default growth step the lists are never larger than their
    // final lengths demand (no up-front reservation of the step).
    for (auto& make : general_cases()) {
        Links P = make();
        MatrixQuorvex D;
        D.m = D.n = P.m();
        D.type = GEN_SYM_UPTR;
        D.is_rowwise = true;
        g_largest_nothrow = 0;
        D.analyze_D_gen_sym_uptr(P.k, P.sameL, P.L.get());
        const size_t longest = size_t(std::max({D.d_contrib_coef_len, D.nz + 1, 1}));
        EXPECT_LE(g_largest_nothrow, longest * sizeof(double)) << P.what;
        EXPECT_GT(g_largest_nothrow, 0u) << P.what;
    }
}
