#pragma once
// run_blocking: runs a function on the loop's worker threads (blocking file work) and
// resumes the awaiting task with its result on the loop thread. The function must own
// what it touches: it may still run while a cancelled task is being destroyed, and its
// result is then dropped.
#include "runtime/loop.hpp"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qls::runtime {

template <class R>
class BlockingAwaiter {
public:
    explicit BlockingAwaiter(std::move_only_function<R()> fn) : fn_(std::move(fn)), state_(std::make_shared<State>()) {}
    BlockingAwaiter(const BlockingAwaiter&) = delete;
    BlockingAwaiter& operator=(const BlockingAwaiter&) = delete;
    ~BlockingAwaiter() { state_->waiter = nullptr; }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        state_->waiter = h;
        Loop& loop = Loop::require();
        auto state = state_;
        loop.post_blocking([state, fn = std::move(fn_)]() mutable { state->result.emplace(fn()); },
                           [state, &loop] {
                               if (state->waiter) loop.schedule(std::exchange(state->waiter, nullptr));
                           });
    }
    R await_resume() { return std::move(*state_->result); }

private:
    struct State {
        std::optional<R> result;
        std::coroutine_handle<> waiter;
    };
    std::move_only_function<R()> fn_;
    std::shared_ptr<State> state_;
};

template <class F>
auto run_blocking(F fn) -> BlockingAwaiter<std::invoke_result_t<F>> {
    static_assert(!std::is_void_v<std::invoke_result_t<F>>, "return a value (e.g. an error code)");
    return BlockingAwaiter<std::invoke_result_t<F>>(std::move_only_function<std::invoke_result_t<F>()>(std::move(fn)));
}

}  // namespace qls::runtime
