// While an object of this kind lives, standard output and standard error
// go to /dev/null (the solver's log stays out of a benchmark's table);
// both are flushed and given back when it ends, also by an exception.
#ifndef QUORVEX_BENCH_QUIET_OUTPUT_H
#define QUORVEX_BENCH_QUIET_OUTPUT_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace bench {

class QuietOutput {
public:
    QuietOutput() {
        flush();
        out_ = dup(1);
        err_ = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    ~QuietOutput() {
        flush();
        dup2(out_, 1);
        dup2(err_, 2);
        close(out_);
        close(err_);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    static void flush() {
        std::fflush(stdout);
        std::fflush(stderr);
        std::cout.flush();
        std::cerr.flush();
    }
    int out_ = -1, err_ = -1;
};

}  // namespace bench

#endif
