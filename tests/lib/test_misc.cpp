// Vector kernels: each against a naive formula written out here; the norms
// against a long-double sum of squares, whose exponent range holds squares
// of every double, so the reference cannot overflow or underflow.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "misc.h"

// The BLAS dependency's own entries, linked into the same program.
extern "C" double ddot_(const int* n, const double* x, const int* incx, const double* y,
                        const int* incy);
extern "C" double dnrm2_(const int* n, const double* x, const int* incx);

namespace {

// Serves as the reference for the norm cases. It neither scales nor skips elements, so its result
// does not depend on how large and small values are ordered.
long double naive_norm(const std::vector<double>& x) {
    long double s = 0.0L;
    // The cast widens v before the multiplication. In plain double, 1e200 * 1e200 would already be
    // infinite and 1e-300 * 1e-300 would be zero before reaching s.
    for (double v : x) s += static_cast<long double>(v) * v;
    return std::sqrt(s);
}

// Gives repeatable data of both signs: the factor stays between -0.25 and 0.75, so sample(n, 1.0)
// starts near 0.67 and never reaches -1 or 1.
std::vector<double> sample(int n, double scale) {
    std::vector<double> v(n);
    for (int i = 0; i < n; i++) v[i] = scale * (0.25 + 0.5 * std::sin(1.0 + 3.7 * i));
    return v;
}

}  // namespace

TEST(Misc, Dnrm2AgainstLongDoubleReference) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> x;
    };
    // The order inside each vector matters as much as the magnitudes: a running scale has to
    // survive zeros, growth, shrinkage and jumps between ranges. Every true norm here fits in a
    // double, even where the squares do not.
    std::vector<Case> cases = {
        {"3-4-5", {3.0, 4.0}},
        {"huge pair", {1e200, 1e200}},
        {"tiny pair", {1e-300, -1e-300}},
        {"subnormals", {4e-320, 3e-320}},
        {"leading zeros then tiny", {0.0, 0.0, 1e-200, 0.0, 3e-200}},
        {"tiny growing", {1e-250, 2e-250, 8e-250, 1e-249}},
        {"tiny then mid", {1e-300, 2e-300, 1.0, -2.0}},
        {"mid then huge", {1.0, -2.0, 3e200, 1e180}},
        {"tiny then mid then huge", {1e-300, 0.0, 5.0, 1e250, -2e250, 1.0}},
        {"huge first then smaller", {-1e300, 1e299, 1.0, 1e-300}},
        {"huge growing", {1e160, 1e200, 1e250, 1e300}},
        {"mixed signs mid", sample(37, 1.0)},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.x.size());
        double got = dnrm2(n, c.x.data(), 1);
        long double want = naive_norm(c.x);
        // Together the two assertions stop on overflow, on underflow to zero and on NaN, since NaN
        // > 0 is false.
        ASSERT_NE(got, inf) << c.what;
        ASSERT_GT(got, 0.0) << c.what;
        // A few ulps, plus the spacing of subnormal results.
        long double tol = 8 * DBL_EPSILON * want + 2.0L * std::numeric_limits<double>::denorm_min();
        // For the subnormal case, with norm 5e-320, the relative term of tol is far below the
        // smallest double, so the denorm_min term alone sets the allowance.
        EXPECT_NEAR(static_cast<long double>(got), want, tol) << c.what;
    }
    EXPECT_EQ(dnrm2(2, std::vector<double>{3.0, 4.0}.data(), 1), 5.0);
}

TEST(Misc, Dnrm2ZeroAndEmpty) {
    std::vector<double> zeros(5, 0.0);
    EXPECT_EQ(dnrm2(5, zeros.data(), 1), 0.0);
    EXPECT_EQ(dnrm2(0, zeros.data(), 1), 0.0);
    // A negative length counts as empty, although the pointer is valid.
    EXPECT_EQ(dnrm2(-3, zeros.data(), 1), 0.0);
    EXPECT_EQ(dnrm2(1, std::vector<double>{-7.5}.data(), 1), 7.5);
}

TEST(Misc, BlasEntriesStayDistinct) {
    // Our kernels and the BLAS library's Fortran entries coexist in one
    // program and compute the same values.
    std::vector<double> x = sample(20, 3.0), y = sample(20, -2.0);
    const int n = 20, one = 1;
    // The Fortran entries take lengths and strides by address, hence the named constants. The
    // comparison allows 4 ulps because the library may sum in a different order.
    EXPECT_DOUBLE_EQ(ddot(n, x.data(), 1, y.data(), 1), ddot_(&n, x.data(), &one, y.data(), &one));
    EXPECT_DOUBLE_EQ(dnrm2(n, x.data(), 1), dnrm2_(&n, x.data(), &one));
    // Had the linker resolved both names to one function, the value checks above would pass
    // trivially; the differing addresses rule that out. The cast pins the by-value signature of
    // ddot.
    EXPECT_NE(reinterpret_cast<void*>(&ddot_),
              reinterpret_cast<void*>(static_cast<double (*)(int, const double*, int,
                                                             const double*, int)>(&ddot)));
}

TEST(Misc, DotProductsAndSquaredNorm) {
    std::vector<double> x = sample(33, 1.5), y = sample(33, -0.7);
    double want = 0.0, want_sq = 0.0;
    for (int i = 0; i < 33; i++) {
        want += x[i] * y[i];
        want_sq += x[i] * x[i];
    }
    EXPECT_EQ(ddot(33, x.data(), 1, y.data(), 1), want);  // index order: bit-equal
    EXPECT_EQ(prod_esc(33, x.data(), y.data()), want);
    EXPECT_EQ(norm2(33, x.data()), want_sq);
    EXPECT_EQ(norm2(2, std::vector<double>{3.0, 4.0}.data()), 25.0);  // squared, no root
    EXPECT_EQ(ddot(0, x.data(), 1, y.data(), 1), 0.0);
    EXPECT_EQ(prod_esc(-1, x.data(), y.data()), 0.0);
    EXPECT_EQ(norm2(0, x.data()), 0.0);
}

TEST(Misc, AxpyForms) {
    const std::vector<double> x0 = sample(9, 2.0), y0 = sample(9, -1.0);
    std::vector<double> x = x0, y = y0;
    daxpy(9, 0.5, x.data(), 1, y.data(), 1);  // y = 0.5 x + y
    // Halving is exact for these values, so only the addition rounds and exact equality can be
    // demanded.
    for (int i = 0; i < 9; i++) EXPECT_EQ(y[i], 0.5 * x0[i] + y0[i]);
    EXPECT_EQ(x, x0);

    x = x0;
    y = y0;
    daxpyx(9, -3.0, x.data(), 1, y.data(), 1);  // x = -3 x + y: the first vector changes
    for (int i = 0; i < 9; i++) EXPECT_EQ(x[i], -3.0 * x0[i] + y0[i]);
    EXPECT_EQ(y, y0);

    // a = 0: daxpy leaves y alone, daxpyx makes x = y even over inf/NaN.
    y = y0;
    daxpy(9, 0.0, x0.data(), 1, y.data(), 1);
    EXPECT_EQ(y, y0);
    // Multiplying these by 0 would give NaN in every element, and NaN never compares equal, so the
    // check passes only if the old x is not used.
    x.assign(9, std::numeric_limits<double>::infinity());
    x[3] = std::numeric_limits<double>::quiet_NaN();
    daxpyx(9, 0.0, x.data(), 1, y0.data(), 1);
    EXPECT_EQ(x, y0);

    // n <= 0: nothing.
    x = x0;
    y = y0;
    // The factor is 1 rather than 0, so an element processed by mistake would show up as a change.
    daxpy(0, 1.0, x.data(), 1, y.data(), 1);
    daxpyx(-2, 1.0, x.data(), 1, y.data(), 1);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
}

TEST(Misc, CopiesFillsAndDexopy) {
    const std::vector<double> x = sample(7, 1.0), y = sample(7, 4.0);
    std::vector<double> z(7, -1.0);
    dcopy(7, x.data(), 1, z.data(), 1);
    EXPECT_EQ(z, x);
    // Resetting to -1, a value sample(7, 1.0) cannot contain, keeps the dcopy result from passing
    // for that of dcopia.
    z.assign(7, -1.0);
    dcopia(7, x.data(), z.data());
    EXPECT_EQ(z, x);
    dfill(7, z.data(), 2.5);
    EXPECT_EQ(z, std::vector<double>(7, 2.5));
    dcopy(0, x.data(), 1, z.data(), 1);
    dcopia(-1, x.data(), z.data());
    dfill(0, z.data(), 9.0);
    EXPECT_EQ(z, std::vector<double>(7, 2.5));

    dexopy(7, z.data(), x.data(), y.data(), 1);
    for (int i = 0; i < 7; i++) EXPECT_EQ(z[i], x[i] + y[i]);
    // Any op other than 1 subtracts; z may be the second operand (r = b - r).
    for (int op : {0, 2, -1}) {
        z = y;
        // Input and output are the same array here, so each element of z must be read before it is
        // overwritten.
        dexopy(7, z.data(), x.data(), z.data(), op);
        for (int i = 0; i < 7; i++) EXPECT_EQ(z[i], x[i] - y[i]) << "op " << op;
    }
    z = x;
    dexopy(7, z.data(), z.data(), y.data(), 1);  // z may be the first operand
    for (int i = 0; i < 7; i++) EXPECT_EQ(z[i], x[i] + y[i]);
}

TEST(Misc, IndexSearchesReturnFirstExtreme) {
    const std::vector<double> v = {1.0, -5.0, 3.0, 5.0, -5.0, 3.0, -2.0};
    EXPECT_EQ(idamax(7, v.data(), 1), 1);  // |-5| first at 1
    EXPECT_EQ(indmin(7, v.data()), 1);
    EXPECT_EQ(indmax(7, v.data()), 3);
    const std::vector<double> flat(4, 2.0);
    EXPECT_EQ(idamax(4, flat.data(), 1), 0);
    EXPECT_EQ(indmin(4, flat.data()), 0);
    EXPECT_EQ(indmax(4, flat.data()), 0);
    // The pointer starts at the -5, so for n = 1 the result 0 is relative to the pointer passed.
    // Empty input also returns 0, so a caller cannot tell the two apart by the index.
    for (int n : {1, 0, -1}) {
        EXPECT_EQ(idamax(n, v.data() + 1, 1), 0);
        EXPECT_EQ(indmin(n, v.data() + 1), 0);
        EXPECT_EQ(indmax(n, v.data() + 1), 0);
    }
}

TEST(Misc, NonUnitStridesFollowBlasWalk) {
    // Element i of a stride-2 vector is x[2i]; a stride of -1 walks from the end.
    const std::vector<double> x = {1, 10, 2, 20, 3, 30};
    const std::vector<double> y = {4, 5, 6};
    EXPECT_EQ(ddot(3, x.data(), 2, y.data(), 1), 1 * 4 + 2 * 5 + 3 * 6);
    // Only y is reversed, pairing 1, 2, 3 with 6, 5, 4: 6 + 10 + 12 = 28, against 32 for the
    // forward walk.
    EXPECT_EQ(ddot(3, x.data(), 2, y.data(), -1), 1 * 6 + 2 * 5 + 3 * 4);
    // The result counts elements, not array slots: the 3 is element 2 although it sits at x[4].
    EXPECT_EQ(idamax(3, x.data(), 2), 2);
    EXPECT_NEAR(dnrm2(3, x.data() + 1, 2), std::sqrt(1400.0), 1e-12);
    std::vector<double> z(6, 0.0);
    dcopy(3, y.data(), 1, z.data(), 2);
    EXPECT_EQ(z, (std::vector<double>{4, 0, 5, 0, 6, 0}));
    // Starting at z + 1 fills the odd slots with 2 * 4, 2 * 5 and 2 * 6, the last at index 5,
    // while the copied even slots must stay as they are.
    daxpy(3, 2.0, y.data(), 1, z.data() + 1, 2);
    EXPECT_EQ(z, (std::vector<double>{4, 8, 5, 10, 6, 12}));
}

TEST(Misc, MachineEpsilon) {
    // This is 2^-52, the gap between 1 and the next double; the 16-digit literal rounds to exactly
    // that value.
    EXPECT_EQ(r2mach(), 2.220446049250313e-16);
    EXPECT_EQ(r2mach(), DBL_EPSILON);
}

TEST(Misc, WritersPrintOneLinePerIndex) {
    double v[] = {0.0, 1.0, 3.5, -2.0, 7.0};
    int iv[] = {4, 5, 6, -7};
    testing::internal::CaptureStdout();
    // Both bounds are zero-based and inclusive, so 2, 3 prints v[2] and v[3].
    write_double(v, 2, 3, "x");
    write_int(iv, 1, 3, "k");
    // With the first index above the last, nothing is printed, not even the label, so "empty" is
    // absent from the expected text.
    write_double(v, 3, 2, "empty");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "x(2)= 3.500000e+00\nx(3)= -2.000000e+00\nk(1)= 5\nk(2)= 6\nk(3)= -7\n");
}
