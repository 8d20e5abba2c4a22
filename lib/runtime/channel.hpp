#pragma once
// Channel<T>: a bounded queue between tasks of one loop. A send waits while the queue
// holds `capacity` items; the receiver takes items without waiting and may be told of
// each new item through a Notify (so it can wait for this and other sources at once).
#include "core/invariant.hpp"
#include "runtime/loop.hpp"
#include "runtime/notify.hpp"

#include <coroutine>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace qls::runtime {

template <class T>
class Channel {
public:
    Channel(std::size_t capacity, Notify* on_item) : capacity_(capacity), on_item_(on_item) {
        if (capacity == 0) broken_invariant("Channel with capacity 0");
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    class SendAwaiter {
    public:
        SendAwaiter(Channel& ch, T value) : ch_(ch), value_(std::move(value)) {}
        SendAwaiter(const SendAwaiter&) = delete;
        SendAwaiter& operator=(const SendAwaiter&) = delete;
        ~SendAwaiter() {
            // A task destroyed while waiting leaves the queue of waiting senders.
            if (waiting_) std::erase(ch_.senders_, this);
        }
        bool await_ready() {
            if (ch_.items_.size() < ch_.capacity_ && ch_.senders_.empty()) {
                ch_.push(std::move(value_));
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> h) {
            handle_ = h;
            waiting_ = true;
            ch_.senders_.push_back(this);
        }
        void await_resume() noexcept {}

    private:
        friend class Channel;
        Channel& ch_;
        T value_;
        std::coroutine_handle<> handle_;
        bool waiting_ = false;
    };

    // Completes once the item is queued.
    SendAwaiter send(T value) { return SendAwaiter(*this, std::move(value)); }

    std::optional<T> try_recv() {
        if (items_.empty()) return std::nullopt;
        T v = std::move(items_.front());
        items_.pop_front();
        // The room goes to the longest waiting sender, whose item is queued now.
        if (!senders_.empty()) {
            SendAwaiter* s = senders_.front();
            senders_.pop_front();
            s->waiting_ = false;
            push(std::move(s->value_));
            Loop::require().schedule(s->handle_);
        }
        return v;
    }

    std::size_t size() const noexcept { return items_.size(); }

private:
    void push(T v) {
        items_.push_back(std::move(v));
        if (on_item_ != nullptr) on_item_->notify();
    }

    std::size_t capacity_;
    Notify* on_item_;
    std::deque<T> items_;
    std::deque<SendAwaiter*> senders_;
};

}  // namespace qls::runtime
