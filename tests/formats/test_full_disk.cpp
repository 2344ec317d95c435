// Writers on a full file system: the native, MATLAB and dump writers write
// into /dev/full through a symbolic link, must raise code 23 naming the file
// and must leave no file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "format_files.h"

namespace {

using fmtest::expect_cannot_write;
using fmtest::temp_name;
using fmtest::triplets;

// Two blocks N_b = [1 1] tied by one linking row [1 0] x_1 + [0 1] x_2 + s = 1,
// standard form, linear.
struct SmallProblem {
    MatrixQuorvex N[1], L[2];
    Quorvex P;
    SmallProblem() {
        triplets(N[0], 1, 2, {{0, 0, 1}, {0, 1, 1}});
        triplets(L[0], 1, 2, {{0, 0, 1}});
        triplets(L[1], 1, 2, {{0, 1, 1}});
        double *c, *q, *u, *rhs;
        P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, u, rhs, 2, true, N, false, L);
        for (int j = 0; j < P.numVars; ++j) c[j] = 1.0 + j, u[j] = 10.0;
        for (int i = 0; i < P.numCons; ++i) rhs[i] = 1.0;
    }
};

bool is_link(const std::string& path) {
    char target[64];
    return readlink(path.c_str(), target, sizeof target) > 0;
}

TEST(FullDisk, WritersRaiseCode23AndLeaveNoFile) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full on this machine";
    struct Writer {
        const char* label;
        const char* suffix;
        std::function<void(Quorvex&, const char*)> write;
    } writers[] = {
        {"native", ".dat", [](Quorvex& P, const char* n) { P.write_Quorvex_format(n); }},
        {"matlab", ".m", [](Quorvex& P, const char* n) { P.write_matlab_format(n); }},
        {"dump", "", [](Quorvex& P, const char* n) { P.write_problem(n); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.label);
        SmallProblem S;
        const std::string stem = temp_name(w.label);
        const std::string file = stem + w.suffix;
        std::remove(file.c_str());
        ASSERT_EQ(symlink("/dev/full", file.c_str()), 0);
        expect_cannot_write([&] { w.write(S.P, stem.c_str()); }, file);
        EXPECT_FALSE(is_link(file)) << "the partial file stays";
        std::remove(file.c_str());
    }
}

}  // namespace
