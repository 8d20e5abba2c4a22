/*
 * Checks that an error made from an errno value keeps its kind and text when it becomes the cause
 * of another error, that a JSON error puts its path before the message only in some cases, and
 * that expected yields either its value or its error.
 */
#include "core/any_error.hpp"
#include "core/expected.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace qls {
namespace {

TEST(AnyError, ErrnoKeepsKindTextAndCauseChain) {
    AnyError e = AnyError::other("download resources").with_cause(AnyError::from_errno(ENOENT));
    // The checks below dereference the cause, so the test has to stop here if there is none.
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(e.cause()->kind(), ErrorKind::io);
    EXPECT_EQ(e.cause()->io_kind(), IoKind::not_found);
    EXPECT_EQ(e.cause()->text(), "No such file or directory (os error 2)");
    // Not each errno value has a kind name: EROFS gives an empty one.
    EXPECT_EQ(io_kind_name(AnyError::from_errno(EROFS).io_kind()), "");
}

TEST(AnyError, JsonDisplayShowsPathOnlyWhenItNamesAValue) {
    EXPECT_EQ(AnyError::json("missing field `url`", "libraries[0]").display(),
              "libraries[0]: missing field `url`");
    EXPECT_EQ(AnyError::json("trailing characters", "").display(), "trailing characters");
    // The top of the document keeps its path text for the "At" line, but the display
    // leaves it out.
    const AnyError top = AnyError::json("missing field `id` at line 1 column 2", ".", false);
    EXPECT_EQ(top.display(), "missing field `id` at line 1 column 2");
    EXPECT_EQ(top.json_path(), ".");
}

TEST(Expected, HoldsValueOrError) {
    expected<int, std::string> ok = 4;
    expected<int, std::string> bad = unexpected(std::string("no"));
    EXPECT_EQ(*ok, 4);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), "no");
}

}  // namespace
}  // namespace qls
