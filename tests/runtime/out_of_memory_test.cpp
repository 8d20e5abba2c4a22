/*
 * Checks how the process ends when an exception escapes: running out of memory exits with 1 and an
 * error message, another exception with 101. The cases run in a death test's child process.
 */
#include "core/invariant.hpp"
#include "runtime/block_on.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <exception>
#include <string>
#include <thread>

namespace qls::runtime {
namespace {

template <class E>
Task<int> throws() {
    throw E();  // NOLINT: the exception is the point
    // Never reached, but it makes this a coroutine, so the throw happens inside the task and not
    // at the call.
    co_return 0;
}

struct Case {
    const char* name;
    std::function<void()> run;
    int code;
    const char* text;
};

TEST(OutOfMemory, IsAnErrorWhereverItIsThrown) {
    // Has to precede the death tests, whose children need it in place; the thread case ends in
    // std::terminate.
    report_out_of_memory_on_terminate();
    const Case cases[] = {
        {"awaited task", [] { (void)block_on(throws<std::bad_alloc>()); }, 1, "quillstone: error: out of memory"},
        {"thread", [] { std::thread([] { throw std::bad_alloc(); }).join(); }, 1, "out of memory"},
        // Any other escape stays a broken invariant.
        {"other exception", [] { (void)block_on(throws<std::bad_exception>()); }, 101, "internal failure"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(c.code), c.text) << c.name;
    }
}

}  // namespace
}  // namespace qls::runtime
