/*
 * Runs coroutines, curl transfers, timers and blocking jobs for one thread's event loop.
 * Coroutines are resumed only from the ready queue, which run_until empties before it polls curl,
 * collects finished jobs and moves due timers onto that queue. Workers share just the job and
 * completion queues and their flags, under one mutex, and wake the loop through curl. Teardown
 * joins the workers before the multi handle they use is freed.
 */
#include "runtime/loop.hpp"

#include "core/invariant.hpp"

#include <algorithm>

namespace qls::runtime {
namespace {

thread_local Loop* t_current = nullptr;
constexpr std::size_t kMaxWorkers = 8;

void init_curl_once() {
    // A function-local static is initialised once per process, even when loops start on several
    // threads together.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ok) broken_invariant("cannot initialise libcurl");
}

}  // namespace

Loop::Loop() {
    if (t_current != nullptr) broken_invariant("runtime::block_on called inside a running block_on");
    init_curl_once();
    multi_ = curl_multi_init();
    if (multi_ == nullptr) broken_invariant("cannot create the event loop (curl multi handle)");
    t_current = this;
}

Loop::~Loop() {
    shutdown();
    curl_multi_cleanup(multi_);
    t_current = nullptr;
}

Loop* Loop::current() noexcept { return t_current; }

Loop& Loop::require() {
    if (t_current == nullptr) broken_invariant("asynchronous operation used outside runtime::block_on");
    return *t_current;
}

void Loop::schedule(std::coroutine_handle<> h) { ready_.push_back(h); }

void Loop::add_transfer(CURL* easy, TransferOwner* owner) {
    transfers_[easy] = owner;
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) broken_invariant("curl_multi_add_handle failed");
}

void Loop::remove_transfer(CURL* easy) {
    // A finished or abandoned transfer has already left the map, so a late call from its owner
    // does nothing.
    if (transfers_.erase(easy) != 0) curl_multi_remove_handle(multi_, easy);
}

void Loop::resume_transfer(CURL* easy) { curl_easy_pause(easy, CURLPAUSE_CONT); }

Loop::TimerId Loop::add_timer(Clock::time_point deadline, std::coroutine_handle<> h) {
    return timers_.emplace(deadline, h);
}

void Loop::cancel_timer(TimerId id) { timers_.erase(id); }

void Loop::post_blocking(std::move_only_function<void()> job, std::move_only_function<void()> done) {
    // Counted and uncounted on the loop thread alone, hence outside the lock; it keeps run_until
    // waiting while a job is out.
    ++blocking_in_flight_;
    std::lock_guard lock(mutex_);
    jobs_.push_back([this, job = std::move(job), done = std::move(done)]() mutable {
        job();
        {
            std::lock_guard inner(mutex_);
            completions_.push_back(std::move(done));
        }
        // Ends a poll in progress, which could otherwise sleep for up to a second before noticing
        // the completion.
        curl_multi_wakeup(multi_);
    });
    // A new worker needs no notification: its wait predicate sees the queued job at once.
    if (idle_workers_ == 0 && workers_.size() < kMaxWorkers) {
        workers_.emplace_back([this] { worker_main(); });
    } else {
        work_cv_.notify_one();
    }
}

void Loop::worker_main() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_workers_;
        work_cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_workers_;
        if (stopping_) return;
        std::move_only_function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // The job locks the same non-recursive mutex to queue its completion, so holding it here
        // would deadlock.
        lock.unlock();
        job();
        lock.lock();
    }
}

void Loop::drain_ready() {
    while (!ready_.empty()) {
        std::coroutine_handle<> h = ready_.front();
        ready_.pop_front();
        h.resume();
    }
}

void Loop::read_curl_messages() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        auto it = transfers_.find(easy);
        if (it == transfers_.end()) continue;
        TransferOwner* owner = it->second;
        // Unregistering comes before the callback, which may then reuse the handle; the result was
        // copied because removing the handle invalidates the message.
        transfers_.erase(it);
        curl_multi_remove_handle(multi_, easy);
        owner->on_transfer_done(code);
    }
}

void Loop::drain_completions() {
    std::deque<std::move_only_function<void()>> done;
    {
        std::lock_guard lock(mutex_);
        // Swapping the queue out lets callbacks run unlocked, so workers can go on adding
        // completions.
        done.swap(completions_);
    }
    for (auto& f : done) {
        --blocking_in_flight_;
        f();
    }
}

void Loop::fire_timers() {
    const auto now = Clock::now();
    while (!timers_.empty() && timers_.begin()->first <= now) {
        ready_.push_back(timers_.begin()->second);
        timers_.erase(timers_.begin());
    }
}

void Loop::run_until(const bool& done) {
    for (;;) {
        drain_ready();
        if (done) return;
        int running = 0;
        curl_multi_perform(multi_, &running);
        read_curl_messages();
        drain_completions();
        fire_timers();
        if (!ready_.empty()) continue;
        // With nothing ready and no transfer, timer or job outstanding, no event could ever set
        // `done`, so this stops instead of hanging.
        if (transfers_.empty() && timers_.empty() && blocking_in_flight_ == 0) {
            broken_invariant("runtime::block_on: the operation waits for something that never comes");
        }
        long curl_timeout = -1;
        curl_multi_timeout(multi_, &curl_timeout);
        long wait = curl_timeout < 0 ? 1000 : curl_timeout;
        if (!timers_.empty()) {
            auto until = std::chrono::duration_cast<std::chrono::milliseconds>(timers_.begin()->first -
                                                                               Clock::now());
            // The cast truncates, so 2.7 ms left becomes 2 and the added 1 makes it 3, which
            // avoids waking just before the deadline; an overdue timer gives 0.
            wait = std::min<long>(wait, std::max<long>(0, static_cast<long>(until.count()) + 1));
        }
        if (wait > 0) curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<long>(wait, 1000)), nullptr);
    }
}

void Loop::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Jobs not yet started are dropped, while running ones finish before the join below
        // returns.
        jobs_.clear();
    }
    work_cv_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
    completions_.clear();
    while (!transfers_.empty()) {
        // Starting from begin() each time stays valid even if a callback removes other transfers.
        auto it = transfers_.begin();
        CURL* easy = it->first;
        TransferOwner* owner = it->second;
        transfers_.erase(it);
        curl_multi_remove_handle(multi_, easy);
        owner->on_transfer_abandoned();
    }
    timers_.clear();
    ready_.clear();
}

}  // namespace qls::runtime
