// What the two readers (MPS and native) take as their input file: a FIFO
// is read like a regular file, as both read forward only; a directory is
// refused with 24, naming the path, with no line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "format_files.h"

namespace {

using fmtest::INF;
using fmtest::read_file;
using fmtest::triplets;

// Two blocks N_b = [1 2] tied by one linking row [1 0] x_1 + [0 1] x_2 + s,
// general form, linear, with a constant.
struct SmallProblem {
    // P is declared after the matrices it is created on, so it is destroyed before them.
    MatrixQuorvex N[1], L[2];
    Quorvex P;
    SmallProblem() {
        // Triplets are row, column, value: {0, 1, 2} puts 2 in row 0, column 1.
        triplets(N[0], 1, 2, {{0, 0, 1}, {0, 1, 2}});
        triplets(L[0], 1, 2, {{0, 0, 1}});
        triplets(L[1], 1, 2, {{0, 1, 1}});
        double *c, *q, *l, *u, *lhs, *rhs;
        P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, true, N,
                         false, L);
        // Five columns: two for each block, then the slack of the linking row, with cost 0 and no
        // upper bound.
        const double cv[] = {1, 2, 3, 4, 0}, uv[] = {10, 10, INF, 5, INF};
        for (int j = 0; j < 5; ++j) c[j] = cv[j], l[j] = 0, u[j] = uv[j];
        // One row of each kind: the first block's is an equality at 4, the second's is at least 1,
        // and the linking row is at most 6.
        const double lo[] = {4, 1, -INF}, up[] = {4, INF, 6};
        for (int i = 0; i < 3; ++i) lhs[i] = lo[i], rhs[i] = up[i];
        P.constantFObj = 1.5;
    }
};

// The two calls take different names: write gets the name without suffix, while read needs the
// full path with it.
struct Reader {
    const char* label;
    const char* suffix;  // of the file the writer makes
    std::function<void(Quorvex&, const char*)> write;
    std::function<void(Quorvex&, const char*)> read;
};

const Reader kReaders[] = {
    {"MPS", ".mps", [](Quorvex& P, const char* n) { P.write_mps(n); },
     [](Quorvex& P, const char* p) { P.read_mps(p); }},
    {"native", ".dat", [](Quorvex& P, const char* n) { P.write_Quorvex_format(n); },
     [](Quorvex& P, const char* p) { P.read_Quorvex_format(p); }},
};

void expect_same_problem(const Quorvex& a, const Quorvex& b) {
    // A fatal failure here leaves only this function, before the loops could index past the
    // shorter arrays.
    ASSERT_EQ(a.numVars, b.numVars);
    ASSERT_EQ(a.numCons, b.numCons);
    EXPECT_EQ(a.numBlocks, b.numBlocks);
    EXPECT_EQ(a.numLinkCons, b.numLinkCons);
    EXPECT_EQ(a.constantFObj, b.constantFObj);
    // Exact equality is fair, since both problems were parsed from the same text and any rounding
    // by the writer affects both alike.
    for (int j = 0; j < a.numVars; ++j) {
        EXPECT_EQ(a.c[j], b.c[j]) << j;
        EXPECT_EQ(a.l[j], b.l[j]) << j;
        EXPECT_EQ(a.u[j], b.u[j]) << j;
    }
    for (int i = 0; i < a.numCons; ++i) {
        EXPECT_EQ(a.lhs[i], b.lhs[i]) << i;
        EXPECT_EQ(a.rhs[i], b.rhs[i]) << i;
    }
}

// A file written by the writer, read once from the file and once through a
// FIFO fed by a child process: the same problem.
TEST(InputFiles, FifoIsReadLikeTheFile) {
    for (const Reader& r : kReaders) {
        SCOPED_TRACE(r.label);
        const std::string name = fmtest::temp_name(r.label);
        const std::string file = name + r.suffix, fifo = name + ".fifo";
        {
            SmallProblem S;
            r.write(S.P, name.c_str());
        }
        const std::string text = read_file(file);
        ASSERT_FALSE(text.empty());
        Quorvex fromFile;
        r.read(fromFile, file.c_str());

        // mkfifo fails if the path exists, so a leftover from an earlier run is removed first.
        std::remove(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Opening a FIFO blocks until the other end is opened too, so writer and reader must run
        // in separate processes.
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(fifo.c_str(), O_WRONLY);
            const char* p = text.data();
            size_t left = text.size();
            // write may accept fewer bytes than asked, so the loop goes on from where the last
            // call stopped.
            while (fd >= 0 && left > 0) {
                const ssize_t n = write(fd, p, left);
                if (n <= 0) _exit(1);
                p += n;
                left -= static_cast<size_t>(n);
            }
            // _exit keeps the child from running the exit handlers and flushing the stdio buffers
            // it inherited from the test process.
            _exit(fd >= 0 ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        Quorvex fromFifo;
        // An exception is turned into a failure here so that the child is still reaped and both
        // files are removed.
        try {
            r.read(fromFifo, fifo.c_str());
            expect_same_problem(fromFile, fromFifo);
        } catch (const ExceptionQuorvex& e) {
            ADD_FAILURE() << e.what();
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Status 0 means the child handed over the whole text; if the reader closed with text
        // still unwritten, SIGPIPE would end the child and WIFEXITED would be false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::remove(fifo.c_str());
        std::remove(file.c_str());
    }
}

TEST(InputFiles, DirectoryRaisesCode24WithThePath) {
    std::string pattern = ::testing::TempDir() + "qvx_input_XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real directory name from here on.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    for (const std::string& path : {pattern, pattern + "/"}) {
        for (const Reader& r : kReaders) {
            SCOPED_TRACE(std::string(r.label) + " " + path);
            Quorvex P;
            try {
                r.read(P, path.c_str());
                ADD_FAILURE() << "no exception";
            } catch (const ExceptionQuorvex& e) {
                EXPECT_EQ(e.code, ERR_CANNOT_OPEN_FILE);
                EXPECT_EQ(e.file, path);
                EXPECT_EQ(e.line, -1);
            }
        }
    }
    rmdir(pattern.c_str());
}

}  // namespace
