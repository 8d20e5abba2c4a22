#pragma once
// The event loop behind one runtime::block_on call: a curl multi handle driven on the
// calling thread, a queue of coroutines ready to run, timers, and a small pool of worker
// threads for blocking file work. One loop exists per blocking call; it is destroyed
// before the call returns, so nothing it ran survives the call.
#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qls::runtime {

// Receives the end of one curl transfer registered with the loop.
class TransferOwner {
public:
    // The transfer finished (its easy handle has already been removed from the multi).
    virtual void on_transfer_done(CURLcode code) = 0;
    // The loop is ending while the transfer still runs; the handle has been removed.
    virtual void on_transfer_abandoned() = 0;

protected:
    ~TransferOwner() = default;
};

class Loop {
public:
    using Clock = std::chrono::steady_clock;

    Loop();
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The loop of the running block_on on this thread, or null.
    static Loop* current() noexcept;
    // Same, but a use outside any block_on is a broken invariant.
    static Loop& require();

    void schedule(std::coroutine_handle<> h);

    // curl transfers. The owner must stay valid until one of its callbacks ran or it
    // removed the transfer itself.
    void add_transfer(CURL* easy, TransferOwner* owner);
    void remove_transfer(CURL* easy);
    // Lets a paused transfer deliver again.
    void resume_transfer(CURL* easy);

    // Timers: the handle is scheduled at (or after) the deadline.
    using TimerId = std::multimap<Clock::time_point, std::coroutine_handle<>>::iterator;
    TimerId add_timer(Clock::time_point deadline, std::coroutine_handle<> h);
    void cancel_timer(TimerId id);

    // Runs `job` on a worker thread, then `done` on the loop thread. The job must own
    // everything it touches; `done` is dropped unrun when the loop ends first.
    void post_blocking(std::move_only_function<void()> job, std::move_only_function<void()> done);

    // Drives everything until `done` becomes true.
    void run_until(const bool& done);

private:
    void drain_ready();
    void read_curl_messages();
    void drain_completions();
    void fire_timers();
    void worker_main();
    void shutdown();

    CURLM* multi_ = nullptr;
    std::deque<std::coroutine_handle<>> ready_;
    std::map<CURL*, TransferOwner*> transfers_;
    std::multimap<Clock::time_point, std::coroutine_handle<>> timers_;

    // Worker pool.
    std::mutex mutex_;
    std::condition_variable work_cv_;
    std::deque<std::move_only_function<void()>> jobs_;         // guarded
    std::deque<std::move_only_function<void()>> completions_;  // guarded
    std::vector<std::thread> workers_;
    std::size_t idle_workers_ = 0;  // guarded
    std::size_t blocking_in_flight_ = 0;
    bool stopping_ = false;  // guarded
};

}  // namespace qls::runtime
