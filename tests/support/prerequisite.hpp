#pragma once
// A test that needs something of the machine (a JDK) skips without it and says what is
// missing. On a machine prepared for the whole suite the run sets QLS_REQUIRE_NO_SKIP, and the
// same test fails instead: a check that quietly skips there has stopped checking anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace qls::test {

inline bool skips_are_failures() {
    const char* v = std::getenv("QLS_REQUIRE_NO_SKIP");
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

inline bool have_jdk() {
    return std::filesystem::exists("/usr/bin/java") && std::filesystem::exists("/usr/bin/javac");
}

}  // namespace qls::test

// Ends the test: skipped with `reason`, or failed with it when skips are failures.
#define QLS_SKIP_FOR(reason)                                                               \
    do {                                                                                   \
        if (::qls::test::skips_are_failures()) GTEST_FAIL() << "not on this machine: " << (reason); \
        GTEST_SKIP() << (reason);                                                          \
    } while (false)
