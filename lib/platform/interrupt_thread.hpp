#pragma once
// The console signals, handled on one dedicated thread: Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), the
// terminal closed (SIGHUP) and termination requests such as a log-off or shut-down (SIGTERM).
#include <functional>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

struct InterruptHandlers {
    // Runs on the "ctrl-c" thread for each console signal sent to the process, with
    // the signal number. It normally ends the process; when it returns, the thread
    // waits for the next signal.
    std::function<void(int signal)> on_signal;
    // Runs on that thread when waiting for a signal fails; the thread then ends and the
    // program goes on without interrupt handling.
    std::function<void(const AnyError& error)> on_wait_failure;
};

// Blocks the console signals in the calling thread (threads started later inherit that,
// so call this before any other thread starts), ignores SIGPIPE (a closed pipe then
// shows as an EPIPE error), and starts the detached thread "ctrl-c" that waits for them
// in sigwait and runs the handlers. SIGHUP or SIGQUIT ignored when this is called (nohup)
// stays ignored, for this process and its children. Call it once per process.
expected<void, AnyError> start_interrupt_thread(InterruptHandlers handlers);

}  // namespace qls::platform
