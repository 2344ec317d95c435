// Test helpers shared by the file-format tests: the solver's infinity, file
// names unique to the running test, reading and writing whole files, the
// test data directory, a GENERAL block built from (row, col, value)
// triplets, and the check of a write that cannot open its file.
#ifndef QUORVEX_TESTS_FORMAT_FILES_H
#define QUORVEX_TESTS_FORMAT_FILES_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"

namespace fmtest {

const double INF = 1e128;  // the option's default infinity

// A file name in the test temporary directory, unique to the running test
// (suite and test name; '/' of parameterised names replaced).
inline std::string temp_name(const std::string& stem) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(t->test_suite_name()) + "_" + t->name();
    for (char& ch : id)
        if (ch == '/') ch = '_';
    return ::testing::TempDir() + "qvx_" + id + "_" + stem;
}

// A file of tests/data.
inline std::string data_path(const std::string& file) {
    std::string here = __FILE__;
    here = here.substr(0, here.find_last_of('/'));  // tests/formats
    here = here.substr(0, here.find_last_of('/'));  // tests
    return here + "/data/" + file;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// GENERAL m x n block in triplet form from (row, col, value) entries.
inline void triplets(MatrixQuorvex& M, int m, int n, const std::vector<std::vector<double>>& e) {
    int *ir, *ic;
    double* a;
    M.create_general_matrix_format_ija(m, n, static_cast<int>(e.size()), ir, ic, a);
    for (size_t k = 0; k < e.size(); ++k) {
        ir[k] = static_cast<int>(e[k][0]);
        ic[k] = static_cast<int>(e[k][1]);
        a[k] = e[k][2];
    }
}

// Expects write() to raise code 23 naming file, with no line.
template <class Write>
void expect_cannot_write(Write write, const std::string& file) {
    try {
        write();
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionQuorvex& e) {
        EXPECT_EQ(e.code, ERR_CANNOT_WRITE_FILE);
        EXPECT_EQ(e.file, file);
        EXPECT_EQ(e.line, -1);
    }
}

}  // namespace fmtest

#endif
