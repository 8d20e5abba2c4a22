#pragma once
// Notify: wakes one waiting coroutine of the current loop. A notification given while
// nobody waits is kept (one at most), so a wait after it returns at once.
#include "runtime/loop.hpp"

#include <coroutine>

namespace qls::runtime {

class Notify {
public:
    void notify() {
        if (waiter_) {
            Loop::require().schedule(std::exchange(waiter_, nullptr));
        } else {
            pending_ = true;
        }
    }

    struct Awaiter {
        Notify& n;
        bool await_ready() const noexcept { return n.pending_; }
        void await_suspend(std::coroutine_handle<> h) noexcept { n.waiter_ = h; }
        void await_resume() noexcept { n.pending_ = false; }
    };
    // Only one coroutine may wait at a time.
    Awaiter wait() noexcept { return Awaiter{*this}; }

private:
    std::coroutine_handle<> waiter_;
    bool pending_ = false;
};

}  // namespace qls::runtime
