#pragma once
// Reading a child's output pipes.
#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// One read(2) into `buf`: the byte count, 0 at the end of the output. Interrupted reads
// are retried.
expected<std::size_t, AnyError> read_some(int fd, std::span<char> buf);

// Waits up to `timeout` for `fd` to have data or reach its end (true) or not (false).
expected<bool, AnyError> wait_readable(int fd, std::chrono::milliseconds timeout);

// Everything left in `fd` up to its end, appended to `out`.
expected<void, AnyError> read_to_end(int fd, std::string& out);

}  // namespace qls::platform
