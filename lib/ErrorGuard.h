// Error guards of the solver.
//
// ParallelErrors: an exception must not leave an OpenMP parallel region (the
// run time would end the process). Work inside a region runs through run(),
// which catches everything and keeps the first error; the calling thread
// rethrows it with rethrow() after the region. Once an error is kept,
// failed() lets the remaining iterations be skipped.
//
// OnUnwind: calls its action when the scope it lives in is left by an
// exception (not on a normal exit), e.g. to release work storage.
#ifndef QUORVEX_ERRORGUARD_H
#define QUORVEX_ERRORGUARD_H

#include <atomic>
#include <exception>
#include <utility>

namespace quorvex {

class ParallelErrors {
public:
    ParallelErrors() = default;
    ParallelErrors(const ParallelErrors&) = delete;
    ParallelErrors& operator=(const ParallelErrors&) = delete;

    template <class Work>
    void run(Work&& work) noexcept {
        try {
            work();
        } catch (...) {
            keep(std::current_exception());
        }
    }

    bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }

    // Called by the thread that opened the region, after it.
    void rethrow() {
        if (first_) std::rethrow_exception(first_);
    }

private:
    void keep(std::exception_ptr error) noexcept {
#pragma omp critical(quorvex_parallel_errors)
        {
            if (!first_) first_ = std::move(error);
        }
        failed_.store(true, std::memory_order_relaxed);
    }

    std::exception_ptr first_;
    std::atomic<bool> failed_{false};
};

template <class Action>
class OnUnwind {
public:
    explicit OnUnwind(Action action) : action_(std::move(action)), pending_(std::uncaught_exceptions()) {}
    OnUnwind(const OnUnwind&) = delete;
    OnUnwind& operator=(const OnUnwind&) = delete;
    ~OnUnwind() {
        if (std::uncaught_exceptions() > pending_) action_();
    }

private:
    Action action_;
    int pending_;
};

}  // namespace quorvex

#endif
