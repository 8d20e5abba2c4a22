#pragma once
// Waiting on several children and pipes at once, so a caller can run many short-lived
// children side by side and wake as soon as any of them has something to say.
#include <chrono>
#include <span>
#include <vector>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "platform/child_process.hpp"
#include "platform/unique_fd.hpp"

namespace qls::platform {

// A descriptor that turns readable once `child`'s process has ended (a process
// descriptor). Empty when the kernel offers none; the caller then looks again after a
// short wait. Take it before the child is waited for.
UniqueFd exit_descriptor(const Child& child);

// Waits up to `timeout` until at least one of `fds` is readable, at its end or failed;
// element i of the result tells whether fds[i] is (all false when the time ran out). An
// interrupted wait resumes with the time left.
expected<std::vector<bool>, AnyError> wait_any_readable(std::span<const int> fds,
                                                        std::chrono::milliseconds timeout);

}  // namespace qls::platform
