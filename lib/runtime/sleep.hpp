#pragma once
// sleep_for: suspends the current task on the loop's timer for at least `d`.
#include "runtime/loop.hpp"

#include <chrono>
#include <coroutine>
#include <optional>

namespace qls::runtime {

class SleepAwaiter {
public:
    explicit SleepAwaiter(Loop::Clock::duration d) : deadline_(Loop::Clock::now() + d) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter() {
        // A task destroyed while sleeping takes its timer with it.
        if (id_ && loop_ == Loop::current()) loop_->cancel_timer(*id_);
    }
    bool await_ready() const noexcept { return deadline_ <= Loop::Clock::now(); }
    void await_suspend(std::coroutine_handle<> h) {
        loop_ = &Loop::require();
        id_ = loop_->add_timer(deadline_, h);
    }
    void await_resume() noexcept { id_.reset(); }

private:
    Loop::Clock::time_point deadline_;
    Loop* loop_ = nullptr;
    std::optional<Loop::TimerId> id_;
};

inline SleepAwaiter sleep_for(Loop::Clock::duration d) { return SleepAwaiter(d); }

}  // namespace qls::runtime
