#pragma once
// Progress of a download: entries finished, entries in the download, bytes received
// (over all attempts) and bytes expected (sum of the known sizes). Reports arrive on the
// calling thread from inside the running download, so a handler returns promptly and
// never starts another blocking library operation.
#include <cstdint>
#include <utility>

namespace qls::download {

class Handler {
public:
    virtual void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                             std::uint32_t total_size) = 0;

protected:
    ~Handler() = default;
};

// Ignores every report.
class NullProgress final : public Handler {
public:
    void on_progress(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
};

// Passes every report unchanged to another handler.
class ForwardProgress final : public Handler {
public:
    explicit ForwardProgress(Handler& inner) : inner_(inner) {}
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        inner_.on_progress(count, total_count, size, total_size);
    }

private:
    Handler& inner_;
};

// Turns each report into a call of `fn` with the four values; installer layers build
// their download-progress adapter from it (one event per report).
template <class F>
class ProgressFn final : public Handler {
public:
    explicit ProgressFn(F fn) : fn_(std::move(fn)) {}
    void on_progress(std::uint32_t count, std::uint32_t total_count, std::uint32_t size,
                     std::uint32_t total_size) override {
        fn_(count, total_count, size, total_size);
    }

private:
    F fn_;
};

template <class F>
ProgressFn<F> progress_fn(F fn) {
    return ProgressFn<F>(std::move(fn));
}

}  // namespace qls::download
