#include "platform/interrupt_thread.hpp"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace qls::platform {
namespace {

bool ignored(int sig) {
    struct sigaction current {};
    return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Ctrl-C and termination requests always; the terminal's hang-up and Ctrl-\ unless this process
// was started with them ignored (nohup, a shell's background job), which it then keeps doing.
sigset_t interrupt_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    for (int sig : {SIGHUP, SIGQUIT})
        if (!ignored(sig)) sigaddset(&set, sig);
    return set;
}

void wait_loop(const InterruptHandlers& handlers, const sigset_t& set) {
    pthread_setname_np(pthread_self(), "ctrl-c");
    while (true) {
        int sig = 0;
        if (int rc = sigwait(&set, &sig); rc != 0) {
            if (rc == EINTR) continue;
            if (handlers.on_wait_failure) handlers.on_wait_failure(AnyError::from_errno(rc));
            return;
        }
        if (handlers.on_signal) handlers.on_signal(sig);
    }
}

}  // namespace

expected<void, AnyError> start_interrupt_thread(InterruptHandlers handlers) {
    const sigset_t set = interrupt_signals();
    if (int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr)) return unexpected(AnyError::from_errno(rc));
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) return unexpected(AnyError::from_errno(errno));
    // std::thread reports failure by throwing; keep it inside this module.
    try {
        std::thread(wait_loop, std::move(handlers), set).detach();
    } catch (const std::system_error& e) {
        return unexpected(AnyError::from_errno(e.code().value()));
    }
    return {};
}

}  // namespace qls::platform
