// libarchive is opened on first use: a library that is missing, or is not libarchive, gives an
// error value naming it instead of a table with holes that a PPMd read would call through.
#include <gtest/gtest.h>

#include <string>

#include "zip/libarchive_loader.hpp"

namespace qls::zip {
namespace {

TEST(LibarchiveLoader, TheInstalledLibraryGivesEveryFunction) {
    auto la = load_libarchive(libarchive_soname);
    ASSERT_TRUE(la) << la.error().text();
    EXPECT_NE(la->read_new, nullptr);
    EXPECT_NE(la->read_support_format_zip_streamable, nullptr);
    EXPECT_NE(la->read_open, nullptr);
    EXPECT_NE(la->read_next_header, nullptr);
    EXPECT_NE(la->read_data, nullptr);
    EXPECT_NE(la->read_free, nullptr);
    EXPECT_NE(la->error_string, nullptr);
}

struct FailureCase {
    const char* soname;
    const char* loader_says;  // part of the dynamic loader's own text
};

TEST(LibarchiveLoader, AMissingLibraryOrFunctionIsAnErrorNamingIt) {
    const FailureCase cases[] = {
        {"libquillstone-absent.so.0", "cannot open shared object file"},
        // Loads, but holds none of the functions (zlib is linked into every test program).
        {"libz.so.1", "archive_read_new"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.soname);
        auto la = load_libarchive(c.soname);
        ASSERT_FALSE(la);
        EXPECT_EQ(la.error().kind, ZipErrorKind::corrupt_data);
        EXPECT_NE(la.error().message.find(std::string("cannot load ") + c.soname), std::string::npos)
            << la.error().message;
        EXPECT_NE(la.error().message.find(c.loader_says), std::string::npos) << la.error().message;
    }
}

}  // namespace
}  // namespace qls::zip
