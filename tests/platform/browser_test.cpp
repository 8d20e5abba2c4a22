#include "platform/browser.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "scratch.hpp"

namespace qls::platform {
namespace {

using test::ScopedEnv;
using test::ScratchDir;

TEST(Browser, OnlyAbsoluteWebAddresses) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://www.microsoft.com/link", true},
        {"http://localhost:8080/x?a=1&b=2", true},
        {"HTTPS://example.com", true},
        {"https://", false},
        {"https:///path", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"example.com", false},
        {"https://a.com/x y", false},
        {"https://a.com/\n--x", false},
        {"ftp://a.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_web_url(c.url), c.ok) << c.url;
}

class BrowserOpener : public testing::Test {
protected:
    // A stand-in xdg-open that records its arguments and exits with `code`.
    void install_opener(int code) {
        auto script = bin_ / "xdg-open";
        // The script writes its argument count, then each argument on its own line. The stream is
        // a temporary, so the file is closed before anything tries to run it.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '"
                              << (dir_ / "args").string() << "'\nexit " << code << "\n";
        ::chmod(script.c_str(), 0755);
    }
    std::string recorded() {
        // If the opener never ran there is no file, nothing is copied and the result is "". That
        // is how a test sees that nothing was started.
        std::ifstream in(dir_ / "args");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Declaration order matters: bin_ is made inside dir_, and path_ is built from bin_.
    ScratchDir dir_;
    std::filesystem::path bin_ = [this] {
        std::filesystem::create_directory(dir_ / "bin");
        return dir_ / "bin";
    }();
    ScopedEnv path_{"PATH", bin_.string() + ":/usr/bin:/bin"};
};

TEST_F(BrowserOpener, PassesTheAddressAsOneArgument) {
    install_opener(0);
    const char* url = "https://login.example/device?code=A B;$(touch x)&n=1";
    // A space is not a web URL, so take the parts that shells would split on.
    EXPECT_FALSE(open_in_browser(url));
    const char* safe = "https://login.example/device?code=AB;$(touch%20x)&n=1|x`y`";
    auto r = open_in_browser(safe);
    ASSERT_TRUE(r) << r.error().text();
    // The leading 1 is the argument count: a shell in between would have split the address at ; &
    // or |.
    EXPECT_EQ(recorded(), std::string("1\n") + safe + "\n");
}

TEST_F(BrowserOpener, RefusedAddressStartsNothing) {
    install_opener(0);
    auto r = open_in_browser("file:///etc/passwd");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().io_kind(), IoKind::invalid_input);
    EXPECT_EQ(recorded(), "");
}

TEST_F(BrowserOpener, OpenerFailureAndAbsenceAreErrors) {
    install_opener(3);
    EXPECT_FALSE(open_in_browser("https://example.com"));
    // The opener did run, so the error above comes from its exit code 3.
    EXPECT_EQ(recorded(), "1\nhttps://example.com\n");

    // This folder is never created, so the search finds no opener at all.
    ScopedEnv no_path("PATH", (dir_ / "empty").string());
    auto r = open_in_browser("https://example.com");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().io_kind(), IoKind::not_found);
}

}  // namespace
}  // namespace qls::platform
