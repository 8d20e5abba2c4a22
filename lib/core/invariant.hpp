#pragma once
// A broken internal invariant ends the process with code 101, after one line on
// standard error naming what broke (with the out-of-memory line, the only text the library
// itself writes).
#include <string_view>

namespace qls {

[[noreturn]] void broken_invariant(std::string_view what) noexcept;

// Memory ran out: one line on standard error and code 1, like any failed command. Nothing
// is allocated on the way out.
[[noreturn]] void out_of_memory() noexcept;

// For the handlers of exceptions that leave a coroutine: out of memory when the exception
// in flight is std::bad_alloc, else a broken invariant naming `what`.
[[noreturn]] void escaped_exception(std::string_view what) noexcept;

// Makes std::terminate report an uncaught std::bad_alloc (on any thread) as out of memory;
// every other cause goes on to the handler that was in place.
void report_out_of_memory_on_terminate() noexcept;

}  // namespace qls
