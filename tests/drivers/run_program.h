// Helpers of the driver tests: running a program or a function in a child
// process with its standard output and error captured in files, in a
// scratch directory of its own.
#ifndef QUORVEX_TESTS_DRIVERS_RUN_PROGRAM_H
#define QUORVEX_TESTS_DRIVERS_RUN_PROGRAM_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace drivertest {

// A scratch directory, removed with its files when the object goes.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvex-driver-XXXXXX").string();
        const char* made = mkdtemp(&pattern[0]);
        path = made != nullptr ? made : "";
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool file_exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

struct RunResult {
    int status = -1;  // exit status; -1 when the child did not exit normally
    std::string out, err;
};

// Runs body in a child process whose working directory is dir and whose
// standard output and error go to files; body's return value is the exit
// status unless it exits by itself.
inline RunResult run_child(const ScratchDir& dir, const std::function<int()>& body) {
    const std::string out_name = dir.file("stdout.txt"), err_name = dir.file("stderr.txt");
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dir.path.c_str()) != 0)
            _exit(127);
        std::exit(body());
    }
    RunResult result;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    result.out = read_file(out_name);
    result.err = read_file(err_name);
    return result;
}

// Runs the program with the given words 1 .. n in dir.
inline RunResult run_program(const ScratchDir& dir, const std::string& program,
                             const std::vector<std::string>& args) {
    return run_child(dir, [&]() {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return 126;
    });
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Label of the result line whose value varies from run to run.
const std::string CPU_LABEL = "Optimization CPU time: ";

// The output with the value of the CPU-time line cut off (the label kept),
// once its form "<label><number> seconds" is checked.
inline std::string without_cpu_time(const std::string& out) {
    std::ostringstream kept;
    for (const std::string& line : split_lines(out)) {
        if (line.compare(0, CPU_LABEL.size(), CPU_LABEL) == 0) {
            const char* value = line.c_str() + CPU_LABEL.size();
            char* end = nullptr;
            const double seconds = std::strtod(value, &end);
            EXPECT_TRUE(end != value && seconds >= 0.0 && std::string(end) == " seconds")
                << line;
            kept << CPU_LABEL << "\n";
        } else {
            kept << line << "\n";
        }
    }
    return kept.str();
}

}  // namespace drivertest

#endif
