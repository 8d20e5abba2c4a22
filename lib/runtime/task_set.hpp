#pragma once
// TaskSet<T>: tasks spawned onto the current loop that run interleaved; results are
// taken in the order the tasks finish. Dropping the set destroys the tasks that still
// run (their transfers are cancelled).
#include "runtime/loop.hpp"
#include "runtime/notify.hpp"
#include "runtime/task.hpp"

#include <coroutine>
#include <deque>
#include <list>
#include <optional>

namespace qls::runtime {

template <class T>
class TaskSet {
public:
    // `on_finish`, when given, is notified each time a task finishes.
    explicit TaskSet(Notify* on_finish = nullptr) : on_finish_(on_finish) {}
    TaskSet(const TaskSet&) = delete;
    TaskSet& operator=(const TaskSet&) = delete;
    ~TaskSet() {
        for (auto h : running_) h.destroy();
        reap();
    }

    void spawn(Task<T> task) {
        Runner r = run(std::move(task), this);
        running_.push_back(r.h);
        r.h.promise().self = std::prev(running_.end());
        Loop::require().schedule(r.h);
    }

    // Tasks running plus results not yet taken.
    std::size_t size() const noexcept { return running_.size() + results_.size(); }
    std::size_t running() const noexcept { return running_.size(); }
    bool empty() const noexcept { return size() == 0; }

    std::optional<T> try_take() {
        reap();
        if (results_.empty()) return std::nullopt;
        T v = std::move(results_.front());
        results_.pop_front();
        return v;
    }

    struct NextAwaiter {
        TaskSet& set;
        bool await_ready() {
            if (set.empty()) broken_invariant("TaskSet::next on an empty set");
            return !set.results_.empty();
        }
        void await_suspend(std::coroutine_handle<> h) noexcept { set.waiter_ = h; }
        T await_resume() { return *set.try_take(); }
    };
    // The next finished task's result.
    NextAwaiter next() { return NextAwaiter{*this}; }

private:
    struct Runner {
        struct promise_type {
            typename std::list<std::coroutine_handle<promise_type>>::iterator self;
            Runner get_return_object() noexcept {
                return Runner{std::coroutine_handle<promise_type>::from_promise(*this)};
            }
            std::suspend_always initial_suspend() noexcept { return {}; }
            std::suspend_always final_suspend() noexcept { return {}; }
            void return_void() noexcept {}
            void unhandled_exception() noexcept { escaped_exception("exception escaped a spawned task"); }
        };
        std::coroutine_handle<promise_type> h;
    };
    using RunnerHandle = std::coroutine_handle<typename Runner::promise_type>;

    struct SelfAwaiter {
        RunnerHandle h;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(RunnerHandle self) noexcept {
            h = self;
            return false;
        }
        RunnerHandle await_resume() const noexcept { return h; }
    };

    static Runner run(Task<T> task, TaskSet* set) {
        RunnerHandle self = co_await SelfAwaiter{};
        T v = co_await std::move(task);
        set->finished(self, std::move(v));
    }

    void finished(RunnerHandle h, T v) {
        results_.push_back(std::move(v));
        running_.erase(h.promise().self);
        // The frame is at its last statement; it is destroyed later, never from inside.
        zombies_.push_back(h);
        if (waiter_) Loop::require().schedule(std::exchange(waiter_, nullptr));
        if (on_finish_) on_finish_->notify();
    }

    void reap() {
        std::deque<RunnerHandle> keep;
        for (auto h : zombies_) {
            if (h.done()) {
                h.destroy();
            } else {
                keep.push_back(h);
            }
        }
        zombies_.swap(keep);
    }

    std::list<RunnerHandle> running_;
    std::deque<RunnerHandle> zombies_;
    std::deque<T> results_;
    std::coroutine_handle<> waiter_;
    Notify* on_finish_;
};

}  // namespace qls::runtime
