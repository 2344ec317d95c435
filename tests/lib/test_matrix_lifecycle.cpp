// Lifecycle of matrix blocks: creation of every storage type, reset,
// restore, deep copy and release (run under AddressSanitizer for leaks).
#include <gtest/gtest.h>

#include "MatrixQuorvex.h"

namespace {

// num_sharing is a parameter because it comes from the constructor and survives reset(): a default
// block has 1, while one built with the argument 4 must still show 4 afterwards.
void expect_empty(const MatrixQuorvex& b, int num_sharing) {
    EXPECT_EQ(b.type, GENERAL);
    EXPECT_EQ(b.m, 0);
    EXPECT_EQ(b.n, 0);
    EXPECT_EQ(b.nz, 0);
    EXPECT_FALSE(b.is_ija || b.is_rowwise || b.is_colwise);
    EXPECT_EQ(b.a, nullptr);
    EXPECT_EQ(b.irowa, nullptr);
    EXPECT_EQ(b.icola, nullptr);
    EXPECT_EQ(b.inirowa, nullptr);
    EXPECT_EQ(b.inicola, nullptr);
    EXPECT_EQ(b.diag1, nullptr);
    EXPECT_EQ(b.dense, nullptr);
    EXPECT_EQ(b.cur_block, -1);
    EXPECT_EQ(b.orientation, ORIENTED);
    EXPECT_FALSE(b.d_analyzed);
    EXPECT_EQ(b.num_sharing, num_sharing);
    EXPECT_FALSE(b.chol.sym_MMt_done);
    EXPECT_EQ(b.chol.type, GENERAL);
}

// Creates block `which` of every storage type with its arrays filled.
void create_kind(MatrixQuorvex& b, int which) {
    // Where a create call takes pointer references, it hands back arrays that the block owns, so
    // the cases fill them and never delete them. A type without a case leaves the block as it was.
    switch (which) {
        case GENERAL: {
            int *ir, *ic;
            double* a;
            b.create_general_matrix_format_ija(2, 3, 3, ir, ic, a);
            // Entry k goes to row r[k] and column c[k] with value k + 1, which gives (0,2)=1,
            // (1,0)=2 and (1,1)=3.
            const int r[] = {0, 1, 1}, c[] = {2, 0, 1};
            for (int k = 0; k < 3; ++k) ir[k] = r[k], ic[k] = c[k], a[k] = k + 1.0;
            break;
        }
        case NETWORK: {
            int *src, *dst;
            b.create_network_matrix(2, 3, src, dst, false);
            src[0] = 0, dst[0] = 1, src[1] = 1, dst[1] = 2;
            break;
        }
        case IDENTITY: b.create_identity_matrix(3); break;
        case DIAGONAL: {
            double* d;
            b.create_diagonal_matrix(3, d);
            for (int i = 0; i < 3; ++i) d[i] = i + 2.0;
            break;
        }
        case IDTY_IDTY: b.create_idty_idty_matrix(2); break;
        case DIAG_DIAG: {
            double *d1, *d2;
            b.create_diag_diag_matrix(2, d1, d2);
            d1[0] = d1[1] = 1.0, d2[0] = d2[1] = 2.0;
            break;
        }
        case SPLITTING: b.create_splitting_matrix(3, 1, 2); break;
        case DENSE_DIAG_DIAG: {
            double *f, *v1, *v2;
            // A scalar of 0.0 asks for a vector, so v1 and v2 both come back allocated and can be
            // filled. A nonzero scalar would give nullptr instead.
            b.create_dense_diag_diag_matrix(2, 2, f, true, true, v1, v2, 0.0, 0.0);
            for (int i = 0; i < 4; ++i) f[i] = i;
            v1[0] = v1[1] = 3.0, v2[0] = v2[1] = 4.0;
            break;
        }
        default: break;
    }
}

const int kCreatable[] = {GENERAL, NETWORK, IDENTITY, DIAGONAL, IDTY_IDTY,
                          DIAG_DIAG, SPLITTING, DENSE_DIAG_DIAG};

TEST(MatrixLifecycle, NewBlockIsEmpty) {
    MatrixQuorvex b;
    expect_empty(b, 1);
    MatrixQuorvex blocks[3];
    for (const MatrixQuorvex& x : blocks) expect_empty(x, 1);
}

TEST(MatrixLifecycle, EveryKindCreatesResetsAndRecreates) {
    for (int which : kCreatable) {
        SCOPED_TRACE(which);
        // The sharing count 4 differs from the default 1, so a reset that put back the constructor
        // default would be noticed.
        MatrixQuorvex b(4);
        b.shift = 7;
        create_kind(b, which);
        EXPECT_EQ(b.type, which);
        create_kind(b, which);  // creating again frees the first arrays
        b.reset();
        expect_empty(b, 4);
        EXPECT_EQ(b.shift, 7);  // reset keeps the shift
        // A reset block must accept new arrays, and filling it again gives the first free_memory()
        // call something to release.
        create_kind(b, which);
        b.free_memory();
        b.free_memory();  // pointers were nulled: no double free
    }
}

TEST(MatrixLifecycle, CreationSizes) {
    MatrixQuorvex b;
    int *src, *dst;
    b.create_network_matrix(4, 1, src, dst, true);
    EXPECT_EQ(b.m, 0);
    EXPECT_EQ(b.n, 4);
    // Four arcs on three nodes: the last node has no row, so m = 3 - 1 = 2, and without
    // orientation each arc takes two columns, so n = 2 * 4 = 8.
    b.create_network_matrix(4, 3, src, dst, false);
    EXPECT_EQ(b.m, 2);
    EXPECT_EQ(b.n, 8);
    EXPECT_EQ(b.orientation, NONORIENTED);
    b.create_splitting_matrix(1, 0, 4);
    EXPECT_EQ(b.m, 0);
    // Four blocks share columns 0 to 2, so split_size is 3 and m = (4 - 1) * 3 = 9. n stays 0
    // because creation is not told the column count.
    b.create_splitting_matrix(4, 0, 2);
    EXPECT_EQ(b.m, 9);
    EXPECT_EQ(b.n, 0);
    EXPECT_EQ(b.split_size, 3);

    double *f, *v1, *v2;
    // Without the first diagonal the second is ignored even though its flag is true, so n is just
    // the 2 columns of F and both vectors come back null.
    b.create_dense_diag_diag_matrix(3, 2, f, false, true, v1, v2, 0.0, 0.0);
    EXPECT_EQ(b.n, 2);
    EXPECT_EQ(v1, nullptr);
    EXPECT_EQ(v2, nullptr);
    // One diagonal adds m columns, n = 2 + 3 = 5, while dense_size counts only F, 3 * 2 = 6. The
    // scalar 2.5 stands in for the vector.
    b.create_dense_diag_diag_matrix(3, 2, f, true, false, v1, v2, 2.5, 0.0);
    EXPECT_EQ(b.n, 5);
    EXPECT_EQ(v1, nullptr);
    EXPECT_EQ(b.dense_size, 6);
    b.create_dense_diag_diag_matrix(3, 2, f, true, true, v1, v2, 0.0, 1.5);
    EXPECT_EQ(b.n, 8);
    EXPECT_NE(v1, nullptr);
    EXPECT_EQ(v2, nullptr);

    int *ir, *ic;
    double* a;
    b.create_general_matrix_format_ija(3, 4, 0, ir, ic, a);
    EXPECT_EQ(b.m, 3);
    EXPECT_EQ(b.n, 4);
    EXPECT_TRUE(b.is_ija);
}

TEST(MatrixLifecycle, DenseSizeOverflowIsRefused) {
    MatrixQuorvex b;
    double *f, *v1, *v2;
    // 70000 * 70000 is 4,900,000,000, above the 2,147,483,647 a 32-bit int can hold. A wrapped
    // product would allocate far too few entries, so the call has to throw.
    EXPECT_THROW(b.create_dense_diag_diag_matrix(70000, 70000, f, false, false, v1, v2, 0, 0),
                 std::bad_alloc);
}

TEST(MatrixLifecycle, RestoreDropsOnlyGeneralForms) {
    MatrixQuorvex g;
    create_kind(g, GENERAL);
    // For a GENERAL block the triplets are the data itself, so restore() has nothing it may drop.
    g.restore();
    EXPECT_TRUE(g.is_ija);
    EXPECT_NE(g.a, nullptr);

    MatrixQuorvex s;
    s.create_splitting_matrix(3, 0, 1);
    s.cur_block = 1;
    s.is_rowwise = true;
    // The block owns this array from here on, and restore() must release it. Its length is m + 1 =
    // 5, as m = (3 - 1) * 2 = 4.
    s.inirowa = new int[5]();
    s.restore();
    EXPECT_FALSE(s.is_rowwise);
    EXPECT_EQ(s.inirowa, nullptr);
    EXPECT_EQ(s.cur_block, -1);
    EXPECT_EQ(s.m, 4);
}

TEST(MatrixLifecycle, DeepCopyOfEveryKind) {
    for (int which : kCreatable) {
        SCOPED_TRACE(which);
        MatrixQuorvex src;
        create_kind(src, which);
        src.d_analyzed = true;
        // The source block takes over this array. The copy must start without it and with
        // d_analyzed false.
        src.d_contrib_coef = new double[2]();
        MatrixQuorvex cp(&src);
        EXPECT_EQ(cp.type, src.type);
        EXPECT_EQ(cp.m, src.m);
        EXPECT_EQ(cp.n, src.n);
        EXPECT_EQ(cp.nz, src.nz);
        EXPECT_FALSE(cp.d_analyzed);
        EXPECT_EQ(cp.d_contrib_coef, nullptr);
        for (int k = 0; k < src.nz; ++k) {
            EXPECT_EQ(cp.a[k], src.a[k]);
            EXPECT_EQ(cp.irowa[k], src.irowa[k]);
        }
        if (src.diag1) {
            // Different pointers with equal values show that the array was duplicated, not shared;
            // sharing it would make both destructors free it.
            EXPECT_NE(cp.diag1, src.diag1);
            for (int i = 0; i < src.m; ++i) EXPECT_EQ(cp.diag1[i], src.diag1[i]);
        }
        if (src.dense) {
            for (int i = 0; i < src.dense_size; ++i) EXPECT_EQ(cp.dense[i], src.dense[i]);
            EXPECT_NE(cp.diag1_vec, nullptr);
        }
        // copy() into a block that already holds arrays frees them first
        MatrixQuorvex target;
        create_kind(target, DIAGONAL);
        target.copy(&src);
        EXPECT_EQ(target.type, src.type);
    }
}

TEST(MatrixLifecycle, CopyKeepsSplittingPartAndScalarDiagonal) {
    MatrixQuorvex s;
    s.create_splitting_matrix(3, 1, 2);
    s.cur_block = 2;
    // n is set by hand because creation leaves it 0, so the copy can only get 5 from the source.
    s.n = 5;
    MatrixQuorvex cs(&s);
    EXPECT_EQ(cs.cur_block, 2);
    EXPECT_EQ(cs.n, 5);

    MatrixQuorvex d;
    double *f, *v1, *v2;
    // The scalar 2.0 means that no vector exists, so the copy must carry the scalar over and keep
    // the null pointer.
    d.create_dense_diag_diag_matrix(2, 1, f, true, false, v1, v2, 2.0, 0.0);
    MatrixQuorvex cd(&d);
    EXPECT_EQ(cd.diag1_vec, nullptr);
    EXPECT_EQ(cd.diag1_scalar, 2.0);
}

TEST(MatrixLifecycle, TridiagOffdiagLengthNeverNegative) {
    MatrixQuorvex t;
    t.type = TRIDIAG_SHIFTED;
    t.m = t.n = 0;
    // With n = 0 and shift = 2 the plain difference is -2, which is no valid length for new[].
    t.shift = 2;
    t.tridiag_diag = new double[1];
    t.tridiag_offdiag = new double[1];
    MatrixQuorvex ct(&t);  // length max(0, n - shift) = 0
    // new[] of length 0 still returns a non-null pointer, so this holds for an empty off-diagonal
    // too.
    EXPECT_NE(ct.tridiag_offdiag, nullptr);
}

}  // namespace
