/*
 * Ends the process through std::_Exit, which skips destructors and exit handlers, so each message
 * is flushed explicitly first. Both the terminate handler and escaped_exception check for an
 * in-flight std::bad_alloc before taking their general route.
 */
#include "core/invariant.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace qls {

void broken_invariant(std::string_view what) noexcept {
    std::fprintf(stderr, "quillstone: internal failure: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::fflush(stderr);
    std::_Exit(101);
}

void out_of_memory() noexcept {
    static constexpr char line[] = "quillstone: error: out of memory\n";
    // Writes a fixed array without formatting; the minus one leaves out the terminating zero.
    std::fwrite(line, 1, sizeof line - 1, stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

namespace {

std::terminate_handler previous_terminate = nullptr;

bool bad_alloc_in_flight() noexcept {
    try {
        // Terminate can run with no exception in flight, and rethrowing a null pointer is
        // undefined, hence the test; the answer is then false.
        if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
    }
    return false;
}

[[noreturn]] void on_terminate() noexcept {
    if (bad_alloc_in_flight()) out_of_memory();
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

}  // namespace

void report_out_of_memory_on_terminate() noexcept { previous_terminate = std::set_terminate(&on_terminate); }

void escaped_exception(std::string_view what) noexcept {
    if (bad_alloc_in_flight()) out_of_memory();
    broken_invariant(what);
}

}  // namespace qls
