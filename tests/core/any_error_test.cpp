#include "core/any_error.hpp"
#include "core/expected.hpp"

#include <cerrno>
#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// Every path given is kept for the "At" line, whether or not the display names it, and a
// cause added afterwards keeps it too.
TEST(AnyError, AJsonErrorKeepsEveryPathItIsGiven) {
    const struct {
        std::string path;
        bool named;
    } cases[] = {{"libraries[0]", true}, {".", false}, {"?", false}, {"", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"" + (c.named ? ", named" : ""));
        const AnyError e = AnyError::json("expected value at line 1 column 1", c.path, c.named);
        EXPECT_EQ(e.json_path(), c.path);
        const AnyError caused = AnyError::json("expected value at line 1 column 1", c.path, c.named)
                                    .with_cause(AnyError::from_errno(EIO));
        EXPECT_EQ(caused.json_path(), c.path);
        EXPECT_EQ(caused.display(), e.display());
        ASSERT_NE(caused.cause(), nullptr);
    }
    EXPECT_EQ(AnyError::json("expected value").json_path(), std::nullopt);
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
