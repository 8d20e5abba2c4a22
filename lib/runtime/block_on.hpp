#pragma once
// runtime::block_on: the one bridge from blocking library calls to asynchronous work.
// Each call builds a fresh event loop on the calling thread, drives the task to its end,
// and destroys the loop (dropping anything still registered on it) before returning.
// A call from inside a running block_on ends the process with code 101.
#include "runtime/loop.hpp"
#include "runtime/task.hpp"

#include <optional>
#include <type_traits>

namespace qls::runtime {
namespace detail {

struct Root {
    struct promise_type {
        Root get_return_object() noexcept {
            return Root{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { escaped_exception("exception escaped runtime::block_on"); }
    };
    std::coroutine_handle<promise_type> h;
    Root(Root&& o) noexcept : h(std::exchange(o.h, nullptr)) {}
    explicit Root(std::coroutine_handle<promise_type> handle) : h(handle) {}
    ~Root() {
        if (h) h.destroy();
    }
};

template <class T>
Root drive(Task<T> task, std::optional<T>* out, bool* done) {
    out->emplace(co_await std::move(task));
    *done = true;
}

inline Root drive_void(Task<void> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

}  // namespace detail

template <class T>
T block_on(Task<T> task) {
    Loop loop;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        detail::Root root = detail::drive_void(std::move(task), &done);
        loop.schedule(root.h);
        loop.run_until(done);
    } else {
        std::optional<T> out;
        {
            detail::Root root = detail::drive(std::move(task), &out, &done);
            loop.schedule(root.h);
            loop.run_until(done);
        }
        return std::move(*out);
    }
}

}  // namespace qls::runtime
