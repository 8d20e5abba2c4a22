// A version document's JSON error as the front end shows it, read by each reader kind: the
// path-tracking readers always name the path ("." at the top of the document), the text
// reader has none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version_metadata.hpp"
#include "cli_fixture.hpp"
#include "cmd/log_error.hpp"
#include "forge/install_profile.hpp"
#include "json/kinds.hpp"

namespace qls::cmd {
namespace {

using kinds::Kind;
using output::Mode;
using testing::CliCapture;

AnyError read_error(Kind kind, const std::string& doc) {
    switch (kind) {
        case Kind::file: {
            kinds::TempFile f(doc);
            auto r = base::deserialize_version_metadata_file(f.fd());
            return r ? AnyError::other("read") : json::to_any_error(r.error());
        }
        case Kind::stream: {
            kinds::OneByteStream s(doc);
            auto r = base::deserialize_version_metadata_zip(s);
            return r ? AnyError::other("read") : json::to_any_error(r.error());
        }
        case Kind::text: break;
    }
    auto r = base::deserialize_version_metadata_slice(doc);
    return r ? AnyError::other("read") : json::to_any_error(r.error());
}

TEST(LogJsonError, PathOfEveryReaderKindInBothForms) {
    struct Case {
        std::string doc;
        std::string message;  // the JSON error's text
        std::string path;     // the tracking readers' path text
    };
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value at line 1 column 0", "."},
        {"{}", "missing field `id` at line 1 column 2", "."},
        {"{\"id\":\"t1\",\"id\":\"x\"}", "duplicate field `id` at line 1 column 15", "."},
        {"[5]", "invalid type: integer `5`, expected a string at line 1 column 2", "[0]"},
        {"{\"id\":5}", "invalid type: integer `5`, expected a string at line 1 column 7", "id"},
    };
    for (const Case& c : cases) {
        for (Kind kind : kinds::all) {
            const AnyError error = read_error(kind, c.doc);
            const bool tracked = kind != Kind::text;
            const std::string at = kinds::name(kind) + std::string(" ") + kinds::printable(c.doc);
            // The path's own text is dropped from the error line only at the top.
            const std::string shown = !tracked || c.path == "." ? c.message : c.path + ": " + c.message;

            CliCapture machine(Mode::Machine);
            log_error(machine.cli, error, false, false);
            EXPECT_EQ(machine.bytes(), "error_json\t" + c.message + "\t" + (tracked ? c.path : "") + "\n") << at;

            CliCapture human(Mode::Human);
            log_error(human.cli, error, false, false);
            EXPECT_EQ(human.bytes(),
                      "\r[ ERRO ] JSON error: " + shown + "\n" + (tracked ? "\r         At " + c.path + "\n" : ""))
                << at;
        }
    }
}

TEST(LogJsonError, AModernProfileReadAsALegacyOneFailsAtTheTop) {
    // An installer archive whose loader number says legacy, holding a modern profile.
    kinds::OneByteStream s(R"({"spec":1,"profile":"forge"})");
    auto r = json::from_stream<forge::LegacyInstallProfile>(s);
    ASSERT_FALSE(r);
    const AnyError error = json::to_any_error(r.error());

    CliCapture machine(Mode::Machine);
    log_error(machine.cli, error, false, false);
    EXPECT_EQ(machine.bytes(), "error_json\tmissing field `install` at line 1 column 28\t.\n");
    CliCapture human(Mode::Human);
    log_error(human.cli, error, false, false);
    EXPECT_EQ(human.bytes(), "\r[ ERRO ] JSON error: missing field `install` at line 1 column 28\n\r         At .\n");
}

}  // namespace
}  // namespace qls::cmd
