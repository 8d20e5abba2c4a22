/*
 * Builds errors through the named constructors of Error and checks that each one is an Internal
 * whose origin text names the operation or file, and whose inner error keeps the kind of its
 * cause.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

#include <string>

#include "zip/zip_error.hpp"

namespace qls::base {
namespace {

TEST(BaseError, ConstructorsNameTheFailedOperation) {
    const AnyError io = AnyError::io(IoKind::permission_denied, "Permission denied (os error 13)");
    struct Case {
        Error error;
        std::string origin;
        ErrorKind kind;
    };
    // The byte 0xFF is not valid UTF-8, so origins carry the replacement character, bytes EF BF
    // BD, in its place.
    Case cases[] = {
        {Error::io_file(io, "v/a\xFF.json"), "v/a\xEF\xBF\xBD.json", ErrorKind::io},
        {Error::zip_file(zip::invalid_archive("no end record"), "libraries/n.jar"), "libraries/n.jar",
         ErrorKind::zip},
        {Error::create_dir(io, "bin/x"), "create dir: bin/x", ErrorKind::io},
        {Error::canonicalize(io, "mc"), "canonicalize: mc", ErrorKind::io},
        {Error::extract(io, "lib/\xFF.so", "n.jar", "bin/x/\xFF.so"),
         "extract: lib/\xEF\xBF\xBD.so, from: n.jar, to: bin/x/\xEF\xBF\xBD.so", ErrorKind::io},
        {Error::download_resources(http::Error(http::ErrorKind::builder, "no TLS backend")), "download resources",
         ErrorKind::http},
    };
    for (const Case& c : cases) {
        const Internal* internal = c.error.get_if<Internal>();
        ASSERT_NE(internal, nullptr) << c.origin;
        EXPECT_EQ(internal->origin, c.origin);
        EXPECT_EQ(internal->error.kind(), c.kind) << c.origin;
    }
    // Index 1 is the zip row, so this check depends on the table's order.
    EXPECT_EQ(cases[1].error.get_if<Internal>()->error.text(), "invalid ZIP archive: no end record");
}

}  // namespace
}  // namespace qls::base
