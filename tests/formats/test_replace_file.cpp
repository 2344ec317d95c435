// The five writers (general and standard-form MPS, native, MATLAB, dump)
// replace their file only once it is complete: a write that fails on the
// way (a file-size limit, a full device) raises 23 and leaves an existing
// file byte for byte as it was, with no temporary file left beside it; a
// write that succeeds replaces the content, keeps the file's permissions and
// writes through a symbolic link. An object that holds no problem is
// refused before any file is made.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "Quorvex.h"
#include "format_files.h"

namespace {

using fmtest::INF;
using fmtest::read_file;
using fmtest::triplets;
using fmtest::write_file;

// Two blocks N_b = [1 1] tied by one linking row, general form, linear:
// every writer takes it (the standard-form writer converts it first).
struct SmallProblem {
    MatrixQuorvex N[1], L[2];
    Quorvex P;
    SmallProblem() {
        triplets(N[0], 1, 2, {{0, 0, 1}, {0, 1, 1}});
        triplets(L[0], 1, 2, {{0, 0, 1}});
        triplets(L[1], 1, 2, {{0, 1, 1}});
        double *c, *q, *l, *u, *lhs, *rhs;
        P.create_problem(Quorvex::LINEAR, c, q, nullptr, nullptr, l, u, lhs, rhs, 2, true, N,
                         false, L);
        for (int j = 0; j < P.numVars; ++j) c[j] = 1.0 + j, l[j] = 0.0, u[j] = 10.0;
        c[P.numVars - 1] = 0.0;  // the linking slack
        for (int i = 0; i < P.numCons; ++i) lhs[i] = -INF, rhs[i] = 1.0;
    }
};

struct Writer {
    const char* label;
    const char* suffix;  // added to the name by the writer
    std::function<void(Quorvex&, const char*)> write;
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"general MPS", ".mps", [](Quorvex& P, const char* n) { P.write_mps(n); }},
        {"standard-form MPS", ".mps",
         [](Quorvex& P, const char* n) { P.convert_to_std_and_write_mps(n); }},
        {"native", ".dat", [](Quorvex& P, const char* n) { P.write_Quorvex_format(n); }},
        {"matlab", ".m", [](Quorvex& P, const char* n) { P.write_matlab_format(n); }},
        {"dump", "", [](Quorvex& P, const char* n) { P.write_problem(n); }},
    };
    return all;
}

// A new empty directory for one case, removed with what it holds.
struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = ::testing::TempDir() + "qvx_replace_XXXXXX";
        path = mkdtemp(&pattern[0]) != nullptr ? pattern : "";
    }
    ~TempDir() {
        for (const std::string& f : entries()) std::remove((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.insert(n);
            }
            closedir(d);
        }
        return names;
    }
};

unsigned mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs write(name) in a child process limited to files of `limit` bytes (a
// longer write fails with EFBIG instead of a signal). The child's exit
// status: 0 for no exception, 23 for code 23 naming `file` with no line, 1
// for anything else.
int write_under_size_limit(const Writer& w, const std::string& name, const std::string& file,
                           rlim_t limit) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim;
        getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
        int status = 1;
        try {
            SmallProblem S;
            w.write(S.P, name.c_str());
            status = 0;
        } catch (const ExceptionQuorvex& e) {
            if (e.code == ERR_CANNOT_WRITE_FILE && e.file == file && e.line == -1) status = 23;
        } catch (...) {
        }
        _exit(status);
    }
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

const std::string kOld = "old content, kept when a write fails\n";

TEST(ReplaceFile, FailedWriteKeepsTheOldFileByteForByte) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.label);
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        const std::string name = dir.path + "/ex";
        const std::string file = name + w.suffix;
        write_file(file, kOld);
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        // Every writer's text of this problem is longer than 60 bytes.
        EXPECT_EQ(write_under_size_limit(w, name, file, 60), 23);
        EXPECT_EQ(read_file(file), kOld);
        EXPECT_EQ(mode_of(file), 0640u);
        EXPECT_EQ(dir.entries(), std::set<std::string>{"ex" + std::string(w.suffix)})
            << "a temporary file is left";
        // Without the limit the same write succeeds.
        EXPECT_EQ(write_under_size_limit(w, name, file, RLIM_INFINITY), 0);
        EXPECT_NE(read_file(file), kOld);
    }
}

// A file that is no regular file is written in place, so a full device
// still raises 23; the link to it is left alone.
TEST(ReplaceFile, FullDeviceRaisesCode23AndKeepsTheLink) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full on this machine";
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.label);
        TempDir dir;
        const std::string name = dir.path + "/full";
        const std::string file = name + w.suffix;
        ASSERT_EQ(symlink("/dev/full", file.c_str()), 0);
        SmallProblem S;
        fmtest::expect_cannot_write([&] { w.write(S.P, name.c_str()); }, file);
        EXPECT_TRUE(is_link(file));
        EXPECT_EQ(dir.entries().size(), 1u);
    }
}

// A write over an existing file gives the same text as a write to a new
// one, keeps the file's permissions, and through a symbolic link replaces
// the file it names while the link stays.
TEST(ReplaceFile, SuccessfulWriteReplacesContentKeepsModeAndLinks) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.label);
        TempDir dir;
        const std::string fresh = dir.path + "/fresh", over = dir.path + "/over",
                          viaLink = dir.path + "/link";
        {
            SmallProblem S;
            w.write(S.P, fresh.c_str());
        }
        const std::string text = read_file(fresh + w.suffix);
        ASSERT_FALSE(text.empty());
        const std::string overFile = over + w.suffix, linkFile = viaLink + w.suffix;
        write_file(overFile, kOld);
        ASSERT_EQ(chmod(overFile.c_str(), 0604), 0);
        ASSERT_EQ(symlink(overFile.c_str(), linkFile.c_str()), 0);

        // Each file starts with the name it was written under: compare the
        // rest.
        auto rest = [](const std::string& s) { return s.substr(s.find('\n')); };
        {
            SmallProblem S;
            w.write(S.P, over.c_str());
        }
        EXPECT_EQ(rest(read_file(overFile)), rest(text));
        EXPECT_EQ(mode_of(overFile), 0604u);
        write_file(overFile, kOld);
        {
            SmallProblem S;
            w.write(S.P, viaLink.c_str());
        }
        EXPECT_TRUE(is_link(linkFile));
        EXPECT_EQ(rest(read_file(overFile)), rest(text));
        EXPECT_EQ(mode_of(overFile), 0604u);
        EXPECT_EQ(dir.entries().size(), 3u) << "a temporary file is left";
    }
}

// A write into a directory that does not exist raises 23 and makes nothing.
TEST(ReplaceFile, MissingDirectoryRaisesCode23) {
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.label);
        TempDir dir;
        const std::string name = dir.path + "/absent/ex";
        SmallProblem S;
        fmtest::expect_cannot_write([&] { w.write(S.P, name.c_str()); }, name + w.suffix);
        EXPECT_TRUE(dir.entries().empty());
    }
}

// A new object and one whose read failed part way hold no problem: every
// writer refuses them (15, no blocks or vectors missing) before a file is
// made, and an existing file stays.
TEST(ReplaceFile, ObjectWithoutProblemIsRefused) {
    TempDir dir;
    // A native file that fails at its first bound line: blocks and costs are
    // read, the sides are not.
    const std::string partial = dir.path + "/partial.dat";
    write_file(partial,
               "1\n0\n1\n1\n1 2 2\n1 1 1\n1 2 2\n1\n1 2 1\n1 1 1\n0\n1\n2\n0\nten\n");
    for (const Writer& w : writers()) {
        for (bool readFailed : {false, true}) {
            SCOPED_TRACE(std::string(w.label) + (readFailed ? ", failed read" : ", new object"));
            Quorvex P;
            if (readFailed) {
                EXPECT_THROW(P.read_Quorvex_format(partial.c_str()), ExceptionQuorvex);
                ASSERT_GE(P.numBlocks, 1);
                ASSERT_NE(P.N, nullptr);
            }
            const std::string name = dir.path + "/none";
            const std::string file = name + w.suffix;
            try {
                w.write(P, name.c_str());
                ADD_FAILURE() << "no exception";
            } catch (const ExceptionQuorvex& e) {
                EXPECT_EQ(e.code, ERR_NUM_BLOCKS);
                EXPECT_NE(std::string(e.what()).find("holds no problem to write"),
                          std::string::npos)
                    << e.what();
            }
            EXPECT_FALSE(fmtest::file_exists(file));
            write_file(file, kOld);
            EXPECT_THROW(w.write(P, name.c_str()), ExceptionQuorvex);
            EXPECT_EQ(read_file(file), kOld);
            std::remove(file.c_str());
        }
    }
    // The general writer called with no block or no block matrices.
    Quorvex P;
    double v[1] = {0};
    MatrixQuorvex N;
    const std::string name = dir.path + "/args";
    struct {
        int numBlocks;
        MatrixQuorvex* N;
        TYPE_ERROR code;
    } args[] = {{0, &N, ERR_NUM_BLOCKS}, {1, nullptr, ERR_N_NULL}};
    for (const auto& a : args) {
        try {
            P.write_mps(name.c_str(), Quorvex::LINEAR, v, nullptr, v, v, v, v, a.numBlocks, false,
                        a.N, false, nullptr, nullptr, nullptr, nullptr, 0.0);
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionQuorvex& e) {
            EXPECT_EQ(e.code, a.code);
        }
    }
    EXPECT_FALSE(fmtest::file_exists(name + ".mps"));
}

}  // namespace
