/*
 * Checks the rule that decides whether a relative path stays below a directory, the two checking
 * forms built on it, and the conversion of a path to displayable text. The rule judges the text
 * alone and treats the backslash as a separator and a leading letter with a colon as a drive,
 * although the tests also use forward slashes. One checking form hands back a reference to the
 * caller's path and the other returns a path of its own. Both must give the same error for a
 * refused path.
 */
#include "base/safe_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qls::base {
namespace {

// The path is a std::string and not a C string so that one row can hold a NUL followed by more
// text.
struct Case {
    std::string path;
    bool safe;
};

TEST(SafeRelativePath, AcceptsOnlyNamesBelowTheDirectory) {
    // Empty parts and single dots are skipped, but at least one real name must remain: "./a"
    // passes and "./." does not. A ".." is refused even where it would stay inside, as in
    // "a/../b".
    const Case cases[] = {
        {"natives/lib.dll", true},
        {"./a", true},
        {"a/./b", true},
        {"a//b", true},
        {"a\\b\\c.jar", true},
        {"a/b/", true},
        {"...", true},          // three dots are a name
        {"con", true},          // device names are not inspected
        {"ab:c", true},         // nor stream colons inside a name
        {"a:b", false},         // but a letter and a colon are a drive
        {"1:/x", true},         // a drive letter is a letter
        {"", false},            // names the directory itself
        {".", false},
        {"./.", false},
        {"..", false},
        {"../a", false},
        {"a/../b", false},
        {"a/..", false},
        {"a\\..\\b", false},
        {"/etc/passwd", false},
        {"\\windows", false},
        {"C:", false},
        {"c:file", false},
        {"C:\\x", false},
        {"z:/x", false},
        {"\\\\server\\share\\x", false},
        {"//server/share/x", false},
        {"\\\\?\\C:\\x", false},
        {"\\\\.\\device", false},
        {std::string("a\0/../b", 7), false},  // a NUL would cut the path short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_safe_relative_path(c.path), c.safe) << '"' << c.path << '"';
    }
}

TEST(SafeRelativePath, ChecksReturnThePathOrTheUnsafePathError) {
    const std::filesystem::path good = "libraries/a.jar";
    auto borrowed = check_relative_path(good);
    ASSERT_TRUE(borrowed);
    // Comparing addresses proves that no copy was made. The borrowed result therefore refers to
    // `good`, which has to outlive it.
    EXPECT_EQ(&borrowed->get(), &good);
    auto owned = check_relative_path_buf("x/y");
    ASSERT_TRUE(owned);
    EXPECT_EQ(*owned, "x/y");

    for (const char* bad : {"../evil.so", ""}) {
        // Both forms are run on the same bad path. The braces copy the two errors into a list that
        // lives as long as the loop, so the temporary results behind them may go away.
        for (const auto& result :
             {check_relative_path_buf(bad).error(), check_relative_path(std::filesystem::path(bad)).error()}) {
            const Internal* internal = result.get_if<Internal>();
            ASSERT_NE(internal, nullptr);
            EXPECT_EQ(internal->origin, bad);
            EXPECT_EQ(internal->error.kind(), qls::ErrorKind::io);
            EXPECT_EQ(internal->error.io_kind(), IoKind::invalid_input);
            EXPECT_EQ(internal->error.text(), "path is not relative or contains unsafe components");
        }
    }
}

TEST(DisplayPath, ReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(display_path("a/\xC3\xA9t\xC3\xA9"), "a/\xC3\xA9t\xC3\xA9");
    // The literal is split because a hex escape takes every hex digit that follows, so "\xFFb"
    // would be read as one oversized escape. The bad byte becomes U+FFFD, which is EF BF BD in
    // UTF-8.
    EXPECT_EQ(display_path("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(display_path("\xC3"), "\xEF\xBF\xBD");          // cut sequence
    // A surrogate is not valid UTF-8, and each of its three bytes is replaced separately, giving
    // three replacement characters.
    EXPECT_EQ(display_path("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

}  // namespace
}  // namespace qls::base
