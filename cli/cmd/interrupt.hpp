#pragma once
// Ctrl-C and the other console signals (Ctrl-\, the terminal closed, termination requests):
// handled on the "ctrl-c" thread, which ends the process with 0 at once, whatever the main
// thread is doing, and with it the child processes that would otherwise outlive it.
#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::cmd {

// Run on the "ctrl-c" thread before the process ends; the game launch registers the
// stopping of a running game here. It must not block for long and must not print.
using InterruptHook = void (*)();

// Replaces the hook (nullptr: none). Safe to call from any thread at any time.
void set_interrupt_hook(InterruptHook hook);

// The body run after an interrupt: an open progress line is ended, the hook runs, if any,
// the installer's running processors are ended, and the process ends with 0. Nothing else is
// printed and nothing is cleaned up.
[[noreturn]] void ctrl_c_handler();

// Blocks the interrupt signals for the process and starts the "ctrl-c" thread running
// `ctrl_c_handler`. Call once, before any other thread starts.
expected<void, AnyError> start_ctrl_c_thread();

}  // namespace qls::cmd
