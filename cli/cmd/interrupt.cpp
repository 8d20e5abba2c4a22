#include "cmd/interrupt.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/console.hpp"
#include "platform/child_process.hpp"
#include "platform/interrupt_thread.hpp"

namespace qls::cmd {
namespace {

std::atomic<InterruptHook> g_hook{nullptr};

void report_wait_failure(const AnyError& error) {
    const std::string text = "Critical system error while waiting for Ctrl-C: " + error.text() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void set_interrupt_hook(InterruptHook hook) { g_hook.store(hook); }

void ctrl_c_handler() {
    // First, and for good: the open progress line is ended and nothing is written after it.
    output::end_stdout_line_for_exit();
    if (InterruptHook hook = g_hook.load()) hook();
    // An installer's processors run in process groups of their own, which an interrupt sent
    // to this process alone does not reach.
    platform::end_group_children();
    // _Exit, not exit: the main thread may be anywhere, so no destructor or atexit
    // handler may run under it.
    std::_Exit(0);
}

expected<void, AnyError> start_ctrl_c_thread() {
    return platform::start_interrupt_thread({
        .on_signal = [](int) { ctrl_c_handler(); },
        .on_wait_failure = report_wait_failure,
    });
}

}  // namespace qls::cmd
