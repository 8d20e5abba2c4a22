#include "output/console.hpp"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace qls::output {

namespace {

class FdSink final : public Sink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override {
        std::lock_guard lock(stdout_lock());
        // Text that other code left in the C library's buffer goes out first, in order.
        if (fd_ == STDOUT_FILENO) std::fflush(stdout);
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            line_open_ = bytes[static_cast<std::size_t>(n) - 1] != '\n';
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Whether the last byte written was not a line feed; under stdout_lock.
    bool line_open() const { return line_open_; }

private:
    int fd_;
    bool line_open_ = false;
};

FdSink& process_stdout() {
    static FdSink sink(STDOUT_FILENO);
    return sink;
}

class FdInput final : public Input {
public:
    explicit FdInput(int fd) : fd_(fd) {}
    void skip_line() override {
        for (;;) {
            char c = 0;
            const ssize_t n = ::read(fd_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') return;
        }
    }

private:
    int fd_;
};

}  // namespace

std::recursive_mutex& stdout_lock() {
    static std::recursive_mutex lock;
    return lock;
}

Sink& stdout_sink() { return process_stdout(); }

void end_stdout_line_for_exit() {
    // Up to about a second for a writer that is drawing a line right now.
    for (int i = 0; i < 1000; ++i) {
        if (stdout_lock().try_lock()) {
            if (process_stdout().line_open()) process_stdout().write("\n");
            return;  // locked for good
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Input& stdin_input() {
    static FdInput input(STDIN_FILENO);
    return input;
}

std::unique_ptr<Sink> fd_sink(int fd) { return std::make_unique<FdSink>(fd); }

std::unique_ptr<Input> fd_input(int fd) { return std::make_unique<FdInput>(fd); }

}  // namespace qls::output
