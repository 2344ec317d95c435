// Assembled block-angular constraint matrix and row queries on linking
// matrices, checked against dense matrices built here from the definition
// of each storage type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "matrix_reference.h"

namespace {

using matref::Dense;
using matref::splitting_part;

// This file's sequence of seeded values.
struct Lcg : matref::Lcg {
    // Gives the base the same two extra arguments every time, so the seed is the only difference
    // between two generators and a block can be rebuilt from its seed.
    explicit Lcg(unsigned seed) : matref::Lcg(seed, 12345u, 9) {}
};

// The order is tied to the name table in kind_name, which is indexed by the numeric value.
enum class Kind { GEN_IJA, GEN_ROW, GEN_COL, IDENT, DIAG, IDID, DGDG, NET };

// Fills M as a block of the given kind (m x n; the diagonal kinds need
// n == m, the [X Y] kinds n == 2m, NET has m + 1 nodes and n arcs) and
// returns its dense content. A general block has an empty row 1 (when
// m > 1), its triplets in shuffled order and its packed rows with columns
// in descending order, so that stored order differs from column order.
Dense make_block(MatrixQuorvex& M, Kind kind, int m, int n, unsigned seed) {
    Lcg g(seed);
    // The cases below write only the nonzero entries or add to them, so they rely on the dense
    // matrix starting out as all zeros.
    Dense d(m, n);
    switch (kind) {
        // The three general layouts share one drawing step and differ only in how the triplets are
        // stored, so the same seed and size give the same dense content in each of them.
        case Kind::GEN_IJA:
        case Kind::GEN_ROW:
        case Kind::GEN_COL: {
            std::vector<int> ri, ci;
            std::vector<double> vi;
            for (int i = 0; i < m; ++i)
                for (int j = n - 1; j >= 0; --j) {
                    // Row 1 is rejected before the draw and so consumes no random value. The other
                    // positions are kept or dropped by one draw each.
                    if ((i == 1 && m > 1) || g.below(2) == 0) continue;
                    ri.push_back(i), ci.push_back(j), vi.push_back(g.value());
                    d.at(i, j) = vi.back();
                }
            const int nz = static_cast<int>(vi.size());
            // The create calls set these pointers to the arrays to be filled. Their meaning
            // depends on the layout: row and column indices for ija, row starts and columns for
            // row-wise, column starts and rows for column-wise.
            int *p, *q;
            double* a;
            if (kind == Kind::GEN_IJA) {
                M.create_general_matrix_format_ija(m, n, nz, p, q, a);
                std::vector<int> perm(nz);
                for (int e = 0; e < nz; ++e) perm[e] = e;
                // Shuffles the positions from the back, swapping each with one at or before it. A
                // single permutation is used for all three arrays, which keeps every row, column
                // and value together.
                for (int e = nz - 1; e > 0; --e) std::swap(perm[e], perm[g.below(e + 1)]);
                for (int e = 0; e < nz; ++e) p[e] = ri[perm[e]], q[e] = ci[perm[e]], a[e] = vi[perm[e]];
            } else if (kind == Kind::GEN_ROW) {
                M.create_general_matrix_row_wise(m, n, nz, p, q, a);
                p[0] = 0;
                // The cursor e runs on across rows because the triplets were drawn row by row.
                // Rows with 2, 0 and 3 entries give starts 0, 2, 2, 5, so the empty row shows as
                // two equal starts.
                for (int i = 0, e = 0; i < m; ++i) {
                    while (e < nz && ri[e] == i) q[e] = ci[e], a[e] = vi[e], ++e;
                    p[i + 1] = e;
                }
            } else {
                M.create_general_matrix_column_wise(m, n, nz, p, q, a);
                int e = 0;
                p[0] = 0;
                for (int j = 0; j < n; ++j) {
                    // Entries are found again by testing the dense matrix for nonzeros, while nz
                    // counts the drawn triplets. The two agree only as long as g.value() does not
                    // return zero.
                    for (int i = 0; i < m; ++i)
                        if (d.at(i, j) != 0.0) q[e] = i, a[e] = d.at(i, j), ++e;
                    p[j + 1] = e;
                }
            }
            break;
        }
        case Kind::IDENT:
            M.create_identity_matrix(m);
            for (int i = 0; i < m; ++i) d.at(i, i) = 1.0;
            break;
        case Kind::DIAG: {
            double* d1;
            M.create_diagonal_matrix(m, d1);
            for (int i = 0; i < m; ++i) d1[i] = d.at(i, i) = g.value();
            break;
        }
        case Kind::IDID:
            M.create_idty_idty_matrix(m);
            // Row i has its ones in columns i and m + i; with m = 3, row 1 uses columns 1 and 4.
            for (int i = 0; i < m; ++i) d.at(i, i) = d.at(i, m + i) = 1.0;
            break;
        case Kind::DGDG: {
            double *d1, *d2;
            M.create_diag_diag_matrix(m, d1, d2);
            for (int i = 0; i < m; ++i) d1[i] = d.at(i, i) = g.value(), d2[i] = d.at(i, m + i) = g.value();
            break;
        }
        case Kind::NET: {
            int *src, *dst;
            // There is one more node than there are rows: node m has no row in the dense matrix,
            // so an arc touching it leaves a single entry in its column.
            M.create_network_matrix(n, m + 1, src, dst, true);
            for (int e = 0; e < n; ++e) {
                src[e] = g.below(m + 1);
                // The offset lies between 1 and m and wraps modulo m + 1, so an arc cannot return
                // to its own source. With m = 2, source 2 and a draw of 1, the target is 4 % 3 =
                // 1.
                dst[e] = (src[e] + 1 + g.below(m)) % (m + 1);
                if (src[e] < m) d.at(src[e], e) += 1.0;
                if (dst[e] < m) d.at(dst[e], e) -= 1.0;
            }
            break;
        }
    }
    return d;
}

// Dense content of a block held in packed row-wise form (entries summed).
Dense dense_of_rowwise(const MatrixQuorvex& A) {
    Dense d(A.m, A.n);
    for (int i = 0; i < A.m; ++i)
        for (int p = A.inirowa[i]; p < A.inirowa[i + 1]; ++p) {
            EXPECT_GE(A.icola[p], 0);
            EXPECT_LT(A.icola[p], A.n);
            // A bad column has already been reported above and is skipped here, so that it does
            // not index outside the dense matrix. The checks cannot be ASSERT ones because those
            // need a function returning void.
            if (A.icola[p] >= 0 && A.icola[p] < A.n) d.at(i, A.icola[p]) += A.a[p];
        }
    return d;
}

const char* kind_name(Kind k) {
    static const char* names[] = {"gen_ija", "gen_row", "gen_col", "ident",
                                  "diag",    "idid",    "dgdg",    "net"};
    return names[static_cast<int>(k)];
}

// The numeric values matter twice: case_name indexes its names by them, and build adds them to the
// seed when it picks the kinds of the N blocks.
enum class Link { NONE, IDENT, DIAG, IDID, DGDG, GENERAL, SPLIT };

// One block-angular problem with its dense blocks.
struct Problem {
    int k = 0;
    bool sameN = false, sameL = false;
    // Each array holds one matrix when its block is shared and k otherwise. L stays null for
    // Link::NONE.
    std::unique_ptr<MatrixQuorvex[]> N, L;
    std::vector<Dense> Nd, Ld;  // per block (the shared one repeated)
    std::vector<Kind> nkind, lkind;
    // Holds k + 1 entries. Block b covers columns varOffset[b] up to varOffset[b + 1] - 1, and the
    // last entry is the first slack column.
    std::vector<int> varOffset;
    Link link = Link::NONE;
    int nlink = 0;  // linking rows
    int first = 0, last = -1;

    MatrixQuorvex& Nb(int b) { return sameN ? N[0] : N[b]; }
    MatrixQuorvex& Lb(int b) { return sameL ? L[0] : L[b]; }
};

// Builds a problem: l = 2 linking rows (SPLITTING: range 1..3 of 5
// columns), block kinds cycling through every kind of N block.
void build(Problem& P, Link link, bool sameN, bool sameL, int k, unsigned seed) {
    // The [X Y] kinds are absent, as they would force the column count to be twice the row count.
    const Kind nkinds[] = {Kind::GEN_IJA, Kind::DIAG, Kind::GEN_COL,
                           Kind::IDENT,   Kind::NET,  Kind::GEN_ROW};
    P.k = k, P.sameN = sameN, P.sameL = sameL, P.link = link;
    P.nlink = 2;
    std::vector<int> ncols(k);
    for (int b = 0; b < k; ++b) {
        // The column count is dictated by the link. With two linking rows, the square kinds need 2
        // columns and the [X Y] kinds need 4. Otherwise any sharing forces a common 5, and
        // unshared blocks get 4, 5, 6 in turn so that offsets are uneven.
        switch (link) {
            case Link::IDENT:
            case Link::DIAG: ncols[b] = 2; break;
            case Link::IDID:
            case Link::DGDG: ncols[b] = 4; break;
            case Link::SPLIT: ncols[b] = 5; break;
            default: ncols[b] = (sameN || sameL) ? 5 : 4 + b % 3; break;
        }
    }
    const int nN = sameN ? 1 : k;
    P.N.reset(new MatrixQuorvex[nN]);
    for (int b = 0; b < k; ++b) {
        // The dense copy is repeated for each block although only one matrix exists, so the
        // reference can be built without looking at the sharing flags.
        if (sameN && b > 0) {
            P.Nd.push_back(P.Nd[0]);
            P.nkind.push_back(P.nkind[0]);
            continue;
        }
        // Link and seed shift the starting point of the cycle. For GENERAL (value 5) with seed 1,
        // block 0 gets (0 + 5 + 1) % 6 = 0, which is GEN_IJA.
        const Kind kind = nkinds[(b + static_cast<int>(link) + seed) % 6];
        int m = 2 + (b + seed) % 3;
        // These two kinds are square, so the column count already fixed by the link overrides the
        // chosen row count.
        if (kind == Kind::IDENT || kind == Kind::DIAG) m = ncols[b];
        P.nkind.push_back(kind);
        P.Nd.push_back(make_block(P.N[b], kind, m, ncols[b], seed * 31 + b));
    }
    P.varOffset.assign(k + 1, 0);
    // Running sum of the widths: 4, 5, 6 become offsets 0, 4, 9, 15.
    for (int b = 0; b < k; ++b) P.varOffset[b + 1] = P.varOffset[b] + ncols[b];

    if (link == Link::NONE) {
        P.nlink = 0;
        return;
    }
    if (link == Link::SPLIT) {
        // This link is always stored as one shared matrix, whatever the caller passed for sameL.
        P.sameL = true;
        P.first = 1, P.last = 3;
        P.L.reset(new MatrixQuorvex[1]);
        P.L[0].create_splitting_matrix(k, P.first, P.last);
        // One row for each of the three range columns between neighbouring blocks: 9 rows for k =
        // 4 and none for k = 1. Although the matrix is shared, its dense part differs from block
        // to block, so Ld is computed for each b instead of copied.
        P.nlink = (k - 1) * 3;
        for (int b = 0; b < k; ++b)
            P.Ld.push_back(splitting_part(k, P.first, P.last, b, ncols[b]));
        return;
    }
    const int nL = sameL ? 1 : k;
    P.L.reset(new MatrixQuorvex[nL]);
    const Kind gkinds[] = {Kind::GEN_IJA, Kind::GEN_ROW, Kind::GEN_COL};
    for (int b = 0; b < k; ++b) {
        if (sameL && b > 0) {
            P.Ld.push_back(P.Ld[0]);
            P.lkind.push_back(P.lkind[0]);
            continue;
        }
        Kind kind = Kind::GEN_IJA;
        int n = ncols[b];
        switch (link) {
            case Link::IDENT: kind = Kind::IDENT; break;
            case Link::DIAG: kind = Kind::DIAG; break;
            case Link::IDID: kind = Kind::IDID; break;
            case Link::DGDG: kind = Kind::DGDG; break;
            default: kind = gkinds[(b + seed) % 3]; break;
        }
        P.lkind.push_back(kind);
        // Every L block has the same number of rows, P.nlink, because the blocks stand side by
        // side in the linking rows. Only the column count may vary.
        P.Ld.push_back(make_block(P.L[b], kind, P.nlink, n, seed * 57 + b + 100));
    }
}

// Dense [ blockdiag(N_b) 0 ; L_0 .. L_{k-1} I ] over the listed linking
// rows (all rows when the list is empty).
Dense reference(const Problem& P, const std::vector<int>& rows) {
    int mB = 0;
    for (const Dense& d : P.Nd) mB += d.m;
    const int nB = P.varOffset[P.k];
    // An empty list selects all linking rows, matching the call with count 0 and a null pointer.
    std::vector<int> link_rows = rows;
    if (link_rows.empty())
        for (int r = 0; r < P.nlink; ++r) link_rows.push_back(r);
    const int l = static_cast<int>(link_rows.size());
    Dense A(mB + l, nB + l);
    // Blocks can differ in height, so the first row of each is accumulated in r0; the column
    // position comes from varOffset.
    for (int b = 0, r0 = 0; b < P.k; ++b) {
        const Dense& d = P.Nd[b];
        for (int i = 0; i < d.m; ++i)
            for (int j = 0; j < d.n; ++j) A.at(r0 + i, P.varOffset[b] + j) = d.at(i, j);
        r0 += d.m;
    }
    for (int q = 0; q < l; ++q) {
        for (int b = 0; b < P.k; ++b)
            for (int j = 0; j < P.Ld[b].n; ++j)
                A.at(mB + q, P.varOffset[b] + j) = P.Ld[b].at(link_rows[q], j);
        // The slack column follows the position in the list, not the number of the linking row, so
        // a row listed twice gets two separate slack columns.
        A.at(mB + q, nB + q) = 1.0;
    }
    return A;
}

// Block of a column of A: 0 .. k-1, or k for a slack.
int column_block(const Problem& P, int col) {
    // Finds the first offset greater than col and steps back one. With offsets 0, 4, 9, 15, column
    // 9 gives block 2, and columns from 15 on give 3, which is k.
    return static_cast<int>(std::upper_bound(P.varOffset.begin(), P.varOffset.end(), col) -
                            P.varOffset.begin()) - 1;
}

// Compares content through the dense reference first and then the entry order, which the dense
// form cannot show. A failed ASSERT leaves only this function, and the calling test goes on.
void check_assembled(const MatrixQuorvex& A, const Problem& P, const std::vector<int>& rows) {
    const Dense ref = reference(P, rows);
    EXPECT_EQ(A.type, GENERAL);
    EXPECT_TRUE(A.is_rowwise);
    EXPECT_FALSE(A.is_ija);
    EXPECT_FALSE(A.is_colwise);
    // Sizes and row starts must hold before the loops below use them as array bounds.
    ASSERT_EQ(A.m, ref.m);
    ASSERT_EQ(A.n, ref.n);
    ASSERT_EQ(A.inirowa[0], 0);
    ASSERT_EQ(A.inirowa[A.m], A.nz);
    // Exact equality is intended, since assembly should carry the values over without arithmetic.
    EXPECT_EQ(dense_of_rowwise(A).v, ref.v);

    // entry order inside a row: blocks ascending, slack last (and alone)
    const int mB = A.m - (ref.n - P.varOffset[P.k]);
    // Block numbers may repeat within a row but must not go down. The column order inside one
    // block is left open here, as sources may store columns unsorted.
    for (int i = 0; i < A.m; ++i) {
        int prev = -1;
        for (int p = A.inirowa[i]; p < A.inirowa[i + 1]; ++p) {
            const int blk = column_block(P, A.icola[p]);
            EXPECT_GE(blk, prev) << "row " << i;
            prev = blk;
            if (blk == P.k) {
                EXPECT_EQ(p, A.inirowa[i + 1] - 1) << "slack not last in row " << i;
            }
        }
        // After the loop prev is the block of the last entry. Only linking rows are tested,
        // because a row of N may be empty and leave prev at -1.
        if (i >= mB) {
            EXPECT_EQ(prev, P.k) << "linking row " << i << " without slack";
        }
    }
    // sources: general blocks keep the packed rows built for them, special
    // types are left without general form; a general source keeps its order
    for (int b = 0; b < (P.sameN ? 1 : P.k); ++b) {
        const MatrixQuorvex& M = P.N[b];
        if (M.type == GENERAL) {
            EXPECT_TRUE(M.is_rowwise);
        } else {
            EXPECT_FALSE(M.is_rowwise || M.is_ija || M.is_colwise) << kind_name(P.nkind[b]);
            EXPECT_EQ(M.a, nullptr);
            EXPECT_EQ(M.inirowa, nullptr);
        }
    }
    // L is null without linking rows. The SPLITTING source is left to the test with explicit row
    // numbers below.
    if (P.L && P.link != Link::SPLIT)
        for (int b = 0; b < (P.sameL ? 1 : P.k); ++b) {
            const MatrixQuorvex& M = P.L[b];
            if (M.type != GENERAL) {
                EXPECT_FALSE(M.is_rowwise || M.is_ija || M.is_colwise);
                EXPECT_EQ(M.a, nullptr);
            }
        }
}

struct FullCase {
    Link link;
    bool sameN, sameL;
    int k;
};

std::string case_name(const FullCase& c) {
    static const char* names[] = {"none", "ident", "diag", "idid", "dgdg", "general", "split"};
    return std::string(names[static_cast<int>(c.link)]) + (c.sameN ? " sameN" : "") +
           (c.sameL ? " sameL" : "") + " k=" + std::to_string(c.k);
}

// Yields 24 cases with three blocks, from six links and both sharing flags, plus 8 SPLITTING cases
// for one to four blocks. One block is the edge case where the splitting link has no rows.
std::vector<FullCase> full_cases() {
    std::vector<FullCase> cases;
    for (Link link : {Link::NONE, Link::IDENT, Link::DIAG, Link::IDID, Link::DGDG, Link::GENERAL})
        for (bool sn : {true, false})
            for (bool sl : {true, false}) cases.push_back({link, sn, sl, 3});
    for (int k = 1; k <= 4; ++k)
        for (bool sn : {true, false}) cases.push_back({Link::SPLIT, sn, true, k});
    return cases;
}

TEST(FullMatrix, EqualsDenseBlockAngularMatrix) {
    unsigned seed = 1;
    for (const FullCase& c : full_cases()) {
        SCOPED_TRACE(case_name(c));
        Problem P;
        // The seed grows with each case, so the kinds of N and their sizes shift from one case to
        // the next.
        build(P, c.link, c.sameN, c.sameL, c.k, seed++);
        MatrixQuorvex A;
        A.compute_full_matrix(P.k, P.sameN, P.N.get(), P.sameL, P.L.get(), P.varOffset.data(), 0,
                              nullptr);
        check_assembled(A, P, {});
        // a second assembly from the (partly converted) sources is identical
        MatrixQuorvex A2;
        A2.compute_full_matrix(P.k, P.sameN, P.N.get(), P.sameL, P.L.get(), P.varOffset.data(),
                               0, nullptr);
        // The column arrays are compared in stored order, so a source reordered by the first
        // assembly would be noticed even though its dense content is the same.
        EXPECT_EQ(std::vector<int>(A.icola, A.icola + A.nz),
                  std::vector<int>(A2.icola, A2.icola + A2.nz));
    }
}

// Two blocks sharing a 3 x 5 N and a 2 x 5 L: 8 x 12, slack of row r at 10 + r.
TEST(FullMatrix, SharedGeneralBlocksGiveEightByTwelve) {
    Problem P;
    build(P, Link::GENERAL, true, true, 2, 1);
    // The sizes expected below depend on how build derives the row count from the seed: 2 + (0 +
    // 1) % 3 = 3. This stops the test if that rule changes.
    ASSERT_EQ(P.Nd[0].m, 3);
    MatrixQuorvex A;
    A.compute_full_matrix(2, true, P.N.get(), true, P.L.get(), P.varOffset.data(), 0, nullptr);
    EXPECT_EQ(A.m, 8);
    EXPECT_EQ(A.n, 12);
    check_assembled(A, P, {});
    // The linking rows are 6 and 7, so the start of the following row minus one is the position of
    // each row's last entry.
    for (int r = 0; r < 2; ++r) EXPECT_EQ(A.icola[A.inirowa[7 + r] - 1], 10 + r);
}

// Shared SPLITTING link over three blocks, range 0..1: row 3 is
// +1 at varOffset[1] + 1, -1 at varOffset[2] + 1, +1 at varOffset[3] + 3.
TEST(FullMatrix, SplittingRowHoldsThreeEntriesInOrder) {
    MatrixQuorvex N, L;
    Dense dn = make_block(N, Kind::GEN_IJA, 2, 4, 7);
    L.create_splitting_matrix(3, 0, 1);
    int varOffset[] = {0, 4, 8, 12};
    MatrixQuorvex A;
    A.compute_full_matrix(3, true, &N, true, &L, varOffset, 0, nullptr);
    // Three copies of a 2-row N give 6 rows, and two range columns across two pairs of
    // neighbouring blocks give 4 linking rows.
    ASSERT_EQ(A.m, 6 + 4);
    ASSERT_EQ(A.n, 12 + 4);
    const int p = A.inirowa[6 + 3];
    ASSERT_EQ(A.inirowa[6 + 4] - p, 3);
    // With the offsets above the three columns are 4 + 1 = 5, 8 + 1 = 9 and 12 + 3 = 15.
    EXPECT_EQ(A.icola[p], 5);
    EXPECT_EQ(A.a[p], 1.0);
    EXPECT_EQ(A.icola[p + 1], 9);
    EXPECT_EQ(A.a[p + 1], -1.0);
    EXPECT_EQ(A.icola[p + 2], 15);
    EXPECT_EQ(A.a[p + 2], 1.0);
    // A shared splitting link must come out of the assembly with its own type and without a
    // row-wise form.
    EXPECT_EQ(L.type, SPLITTING);
    EXPECT_FALSE(L.is_rowwise);
}

// Inside a row the entries keep the stored order of the source row.
TEST(FullMatrix, KeepsStoredOrderOfSourceRows) {
    // N_b = [a 0 b c] stored as columns 3, 0, 2;   L_b = [0 d 0 e] stored as 3, 1
    MatrixQuorvex N[2], L[2];
    for (int b = 0; b < 2; ++b) {
        int *p, *q;
        double* a;
        N[b].create_general_matrix_row_wise(1, 4, 3, p, q, a);
        p[0] = 0, p[1] = 3;
        q[0] = 3, q[1] = 0, q[2] = 2;
        // Values depend on b, so an entry taken from the wrong block shows up in the comparison.
        a[0] = 1 + b, a[1] = 2 + b, a[2] = 3 + b;
        L[b].create_general_matrix_row_wise(1, 4, 2, p, q, a);
        p[0] = 0, p[1] = 2;
        q[0] = 3, q[1] = 1;
        a[0] = 5 + b, a[1] = 6 + b;
    }
    int varOffset[] = {0, 4, 8};
    MatrixQuorvex A;
    A.compute_full_matrix(2, false, N, false, L, varOffset, 0, nullptr);
    ASSERT_EQ(A.m, 3);
    ASSERT_EQ(A.nz, 3 + 3 + 5);
    const std::vector<int> cols(A.icola, A.icola + A.nz);
    const std::vector<double> vals(A.a, A.a + A.nz);
    // The second block's columns are shifted by 4, turning 3, 0, 2 into 7, 4, 6. The linking row
    // then joins 3, 1 with 7, 5 and ends with the slack in column 8.
    EXPECT_EQ(cols, (std::vector<int>{3, 0, 2, 7, 4, 6, 3, 1, 7, 5, 8}));
    EXPECT_EQ(vals, (std::vector<double>{1, 2, 3, 2, 3, 4, 5, 6, 6, 7, 1}));
}

// Only the listed linking rows, in list order, each with its own slack; a
// row listed twice appears twice (storage is sized from the rows assembled).
TEST(FullMatrix, RowListAssemblesListedRows) {
    // The last list has more entries than there are linking rows. Unshared, it gives 9 + 4 = 13
    // rows and 15 + 4 = 19 columns.
    const std::vector<std::vector<int>> lists = {{1}, {1, 0}, {1, 0, 1, 1}};
    for (bool shared : {true, false})
        for (const std::vector<int>& rows : lists) {
            SCOPED_TRACE(std::string(shared ? "shared" : "unshared") + " rows " +
                         std::to_string(rows.size()));
            Problem P;
            build(P, Link::GENERAL, shared, shared, 3, 11);
            // The call gets a copy through a non-const pointer, while the check uses the untouched
            // list.
            std::vector<int> list = rows;
            MatrixQuorvex A;
            A.compute_full_matrix(P.k, P.sameN, P.N.get(), P.sameL, P.L.get(),
                                  P.varOffset.data(), static_cast<int>(list.size()), list.data());
            check_assembled(A, P, rows);
        }
}

// ---------------------------------------------------------------- row queries

std::vector<double> theta_of(int n, unsigned seed) {
    Lcg g(seed);
    std::vector<double> t(n);
    // Multiples of 0.25 are exact in binary, which lets the splitting test below compare weighted
    // results with plain equality.
    for (double& x : t) x = 0.25 * (1 + g.below(12));
    return t;
}

TEST(RowQueries, MatchDenseRowsForEveryKind) {
    struct Q {
        Kind kind;
        int m, n;
    };
    // The sizes respect the shape each kind demands. NET is absent because these queries reject
    // it, as the last test shows.
    const Q cases[] = {{Kind::GEN_IJA, 4, 6}, {Kind::GEN_ROW, 3, 5}, {Kind::GEN_COL, 4, 3},
                       {Kind::IDENT, 3, 3},   {Kind::DIAG, 4, 4},    {Kind::IDID, 3, 6},
                       {Kind::DGDG, 2, 4}};
    unsigned seed = 5;
    for (const Q& c : cases) {
        SCOPED_TRACE(kind_name(c.kind));
        MatrixQuorvex M;
        const Dense d = make_block(M, c.kind, c.m, c.n, seed++);
        const std::vector<double> theta = theta_of(c.n, seed);
        for (int i = 0; i < c.m; ++i) {
            int count = 0;
            for (int j = 0; j < c.n; ++j) count += d.at(i, j) != 0.0;

            // The filler 99.0 would survive in any position the query failed to clear.
            std::vector<double> out(c.n, 99.0);
            EXPECT_EQ(M.get_unpacked_row(i, out.data()), count);
            for (int j = 0; j < c.n; ++j) EXPECT_EQ(out[j], d.at(i, j)) << i << "," << j;

            std::vector<double> acc(c.n);
            // Starting from distinct nonzero values shows that this variant adds to the vector
            // instead of overwriting it.
            for (int j = 0; j < c.n; ++j) acc[j] = j + 0.5;
            EXPECT_EQ(M.add_unpacked_row(i, acc.data()), count);
            for (int j = 0; j < c.n; ++j) EXPECT_EQ(acc[j], j + 0.5 + d.at(i, j));

            // ncols = 0 means the block's own column count
            for (int ncols : {0, c.n}) {
                std::vector<double> w(c.n, 99.0);
                // The starting value -1 would spoil the result if the norm were added to instead
                // of assigned.
                double norm = -1.0, ref = 0.0;
                EXPECT_EQ(M.get_unpacked_row_Theta_norm(i, w.data(), theta.data(), norm, ncols, 0),
                          count);
                for (int j = 0; j < c.n; ++j) {
                    EXPECT_DOUBLE_EQ(w[j], theta[j] * d.at(i, j));
                    ref += theta[j] * d.at(i, j) * d.at(i, j);
                }
                // The norm is the sum of theta times the squared value. A tolerance of a few units
                // in the last place allows for a different order of the operations.
                EXPECT_DOUBLE_EQ(norm, ref);
            }
        }
    }
}

// A (row, column) pair stored twice counts with the sum of its values.
TEST(RowQueries, RepeatedEntriesAddUp) {
    MatrixQuorvex M;
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(1, 3, 3, ir, ic, a);
    ir[0] = 0, ic[0] = 2, a[0] = 1.0;
    ir[1] = 0, ic[1] = 0, a[1] = 4.0;
    ir[2] = 0, ic[2] = 2, a[2] = 2.0;
    std::vector<double> out(3, 99.0);
    // The return value counts stored entries, so it is 3 although only two columns are nonzero.
    EXPECT_EQ(M.get_unpacked_row(0, out.data()), 3);
    EXPECT_EQ(out, (std::vector<double>{4.0, 0.0, 3.0}));
    const double theta[] = {0.5, 7.0, 2.0};
    double norm = 0.0;
    M.get_unpacked_row_Theta_norm(0, out.data(), theta, norm, 0, 0);
    EXPECT_EQ(out, (std::vector<double>{2.0, 0.0, 6.0}));
    // The repeated values are summed before squaring: column 2 contributes 2 * 3 * 3 = 18, not 2 *
    // (1 + 4) = 10, for a total of 26.
    EXPECT_EQ(norm, 0.5 * 16.0 + 2.0 * 9.0);
}

// SPLITTING parts of block 0, the middle blocks and the last block.
TEST(RowQueries, SplittingPartsMatchDefinition) {
    const int k = 4, first = 1, last = 2, ncols = 5;
    MatrixQuorvex L;
    L.create_splitting_matrix(k, first, last);
    const std::vector<double> theta = theta_of(ncols, 3);
    for (int b = 0; b < k; ++b) {
        SCOPED_TRACE("block " + std::to_string(b));
        const Dense d = splitting_part(k, first, last, b, ncols);
        ASSERT_EQ(L.m, d.m);
        for (int i = 0; i < d.m; ++i) {
            // Two extra positions lie beyond the block, so a write past ncols can be seen.
            std::vector<double> w(ncols + 2, 99.0);
            double norm = -1.0, ref = 0.0;
            int count = 0;
            for (int j = 0; j < ncols; ++j) {
                count += d.at(i, j) != 0.0;
                ref += theta[j] * d.at(i, j) * d.at(i, j);
            }
            // The matrix was created without a block width, so the column count and the block
            // number have to come with each call.
            EXPECT_EQ(L.get_unpacked_row_Theta_norm(i, w.data(), theta.data(), norm, ncols, b),
                      count);
            for (int j = 0; j < ncols; ++j) EXPECT_EQ(w[j], theta[j] * d.at(i, j));
            EXPECT_EQ(w[ncols], 99.0);  // only ncols entries are cleared
            EXPECT_EQ(norm, ref);
        }
        // sum of all rows restricted to block b
        std::vector<double> sum(ncols, 99.0), ref(ncols, 0.0);
        bool zero = true;
        for (int j = 0; j < ncols; ++j) {
            for (int i = 0; i < d.m; ++i) ref[j] += d.at(i, j);
            zero = zero && ref[j] == 0.0;
        }
        // A middle block meets -1 in the rows shared with the block before it and +1 in those
        // shared with the next, so its sum cancels and the count is 0. The first and last blocks
        // keep one sign and return 2.
        EXPECT_EQ(L.compute_sum_of_rows(sum.data(), ncols, b), zero ? 0 : last - first + 1);
        EXPECT_EQ(sum, ref);
    }
    // a link over one block has no rows: its sum is zero
    MatrixQuorvex L1;
    L1.create_splitting_matrix(1, first, last);
    std::vector<double> sum(ncols, 99.0);
    EXPECT_EQ(L1.compute_sum_of_rows(sum.data(), ncols, 0), 0);
    EXPECT_EQ(sum, std::vector<double>(ncols, 0.0));
}

// Takes a plain function pointer, so only lambdas without captures can be passed. An exception of
// another type is not caught here and fails the running test.
void expect_code48(void (*f)(MatrixQuorvex&), MatrixQuorvex& M, const char* what) {
    try {
        f(M);
        ADD_FAILURE() << what << ": no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_NOT_FOR_MATRIX_TYPE) << what;
        EXPECT_EQ(e.file, "MatrixQuorvex") << what;
    }
}

TEST(RowQueries, UnsupportedTypesRaiseCode48) {
    // Static storage lets the lambdas below use the buffers without capturing them, which their
    // conversion to a function pointer requires.
    static double buf[16];
    static const double theta[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    auto get = [](MatrixQuorvex& M) { M.get_unpacked_row(0, buf); };
    auto add = [](MatrixQuorvex& M) { M.add_unpacked_row(0, buf); };
    auto norm = [](MatrixQuorvex& M) {
        double nu;
        M.get_unpacked_row_Theta_norm(0, buf, theta, nu, 4, 0);
    };
    auto sum = [](MatrixQuorvex& M) { M.compute_sum_of_rows(buf, 4, 0); };

    MatrixQuorvex net, dense, split, general;
    make_block(net, Kind::NET, 2, 3, 1);
    double *f, *v1, *v2;
    dense.create_dense_diag_diag_matrix(2, 2, f, false, false, v1, v2, 0.0, 0.0);
    // The call hands back storage for a 2 x 2 part, which is filled so that the matrix has defined
    // content.
    for (int i = 0; i < 4; ++i) f[i] = 1.0;
    split.create_splitting_matrix(3, 0, 1);
    make_block(general, Kind::GEN_ROW, 2, 4, 2);
    for (MatrixQuorvex* M : {&net, &dense}) {
        expect_code48(get, *M, "get_unpacked_row");
        expect_code48(add, *M, "add_unpacked_row");
        expect_code48(norm, *M, "get_unpacked_row_Theta_norm");
        expect_code48(sum, *M, "compute_sum_of_rows");
    }
    // SPLITTING rejects the two queries that take no block number, since its rows differ by block.
    // The other two receive one and were checked above.
    expect_code48(get, split, "get_unpacked_row on SPLITTING");
    expect_code48(add, split, "add_unpacked_row on SPLITTING");
    expect_code48(sum, general, "compute_sum_of_rows on GENERAL");
}

}  // namespace
