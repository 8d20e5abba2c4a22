// Processor arguments with data values, and the main class of a processor jar.
#include "forge/processors.hpp"

#include <gtest/gtest.h>

#include <string>

#include "forge_support.hpp"

namespace qls::forge {
namespace {

// A nullopt result means the argument has no expansion. A {NAME} is looked up in the map, text in
// single quotes is taken as it stands, a backslash takes the next character literally, and an
// argument wholly in square brackets is a coordinate that becomes a path under the library
// directory. An open quote does not fail and simply ends with the text: abc'def gives abc. An open
// brace drops its own text, so x{SIDE gives x, while a backslash with nothing after it gives
// nullopt.
TEST(ForgeProcessorArgs, Expansion) {
    const std::filesystem::path lib = "/libs";
    DataMap data;
    data.insert_or_assign("MINECRAFT_VERSION", DataValue{DataValue::Literal{"1.20.1"}});
    data.insert_or_assign("SIDE", DataValue{DataValue::Literal{"client"}});
    // A coordinate value becomes a file path under the library directory, here
    // /libs/a/b/c/1/c-1-map.txt with the extension taken from after the @. A path value such as
    // INSTALLER is put in unchanged. The parse result is dereferenced without a check, so the text
    // must stay a valid coordinate.
    data.insert_or_assign("MAPPINGS", DataValue{DataValue::Gav{*maven::Gav::parse("a.b:c:1:map@txt")}});
    data.insert_or_assign("INSTALLER", DataValue{DataValue::Path{"/tmp/x/installer.jar"}});
    struct Case {
        std::string arg;
        std::optional<std::string> expanded;
    };
    for (const Case& c : {
             Case{"{MINECRAFT_VERSION}", "1.20.1"},
             Case{"--side={SIDE}", "--side=client"},
             Case{"'{SIDE}'", "{SIDE}"},
             Case{"abc'def", "abc"},
             Case{"x{SIDE", "x"},
             Case{"x{", "x"},
             Case{"{NOPE}", std::nullopt},
             Case{"{}", std::nullopt},
             Case{"a\\{b\\}", "a{b}"},
             Case{"a\\", std::nullopt},
             Case{"a\\\\", "a\\"},
             Case{"'a\\'b'", "a'b"},
             Case{"}{SIDE}}", "}client}"},
             Case{"{MAPPINGS}", "/libs/a/b/c/1/c-1-map.txt"},
             Case{"{INSTALLER}", "/tmp/x/installer.jar"},
             Case{"[net.minecraft:client:1.20.1:slim]", "/libs/net/minecraft/client/1.20.1/client-1.20.1-slim.jar"},
             Case{"[a:b]", std::nullopt},
             Case{"[{SIDE}]", std::nullopt},
             Case{"[", "["},
             Case{"é{SIDE}\\é", "éclienté"},
         }) {
        EXPECT_EQ(expand_processor_arg(c.arg, lib, data), c.expanded) << c.arg;
    }
    // The argument that gives "client" above has no expansion against an empty map, so an unknown
    // name is a failure and not empty text.
    EXPECT_EQ(expand_processor_arg("{SIDE}", lib, {}), std::nullopt);
}

// The line must start with exactly "Main-Class: ", in that case and with one space; a second space
// stays in the value. A value that is only blanks counts as none, a continuation line is not
// joined on, and a byte that is not UTF-8 anywhere in the manifest leaves it without a main class.
TEST(ForgeProcessorJar, MainClassOfTheManifest) {
    test::Scratch scratch;
    struct Case {
        std::string manifest;
        std::optional<std::string> main_class;
    };
    for (const Case& c : {
             Case{"Manifest-Version: 1.0\r\nMain-Class: net.example.Main\r\n\r\n", "net.example.Main"},
             Case{"Main-Class:net.example.Main\n", std::nullopt},
             Case{"main-class: net.example.Main\n", std::nullopt},
             Case{"Main-Class:    \n", std::nullopt},
             Case{"Main-Class:  net.example.Main\n", " net.example.Main"},
             Case{"Main-Class: net.example.Main", "net.example.Main"},
             Case{"A: b\nMain-Class: first\nMain-Class: second\n", "first"},
             // The first matching line decides, even when its value is empty.
             Case{"Main-Class: \nMain-Class: second\n", std::nullopt},
             Case{"Main-Class: net.example.\n Main\n", "net.example."},
             Case{"X: \xff\nMain-Class: a.B\n", std::nullopt},
             Case{"", std::nullopt},
         }) {
        const auto jar = scratch / "p.jar";
        // Each case overwrites the same path, so the answer has to come from the file as it is
        // now.
        test::write_file(jar, test::archive_bytes({{"META-INF/MANIFEST.MF", c.manifest}}));
        auto main_class = jar_main_class(jar);
        // There are two levels here: the outer result says whether the jar could be read, the
        // inner optional whether it names a main class.
        ASSERT_TRUE(main_class);
        EXPECT_EQ(*main_class, c.main_class) << c.manifest;
    }
    // A readable archive without a manifest is a success with an empty optional, not an error.
    test::write_file(scratch / "none.jar", test::archive_bytes({{"a.class", "x"}}));
    auto none = jar_main_class(scratch / "none.jar");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(ForgeProcessorJar, UnreadableJarsAreInternalErrors) {
    test::Scratch scratch;
    test::write_file(scratch / "bad.jar", "not an archive");
    // An absent file and a file that is no archive end in the same kind of error, with the jar's
    // path as its origin.
    for (const auto& jar : {scratch / "missing.jar", scratch / "bad.jar"}) {
        auto main_class = jar_main_class(jar);
        ASSERT_FALSE(main_class);
        const base::Error* base = main_class.error().base_error();
        ASSERT_TRUE(base);
        const auto* internal = base->get_if<base::Internal>();
        ASSERT_TRUE(internal);
        EXPECT_EQ(internal->origin, jar.string());
    }
}

}  // namespace
}  // namespace qls::forge
