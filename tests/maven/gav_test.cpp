/*
 * Pins down how a Maven coordinate is parsed, rebuilt and turned into a repository path. Parsing
 * and building from parts must agree on the same rules: one stored text without "@jar", no empty
 * parts, and a total length limit. Changed coordinates are checked against those rules again. The
 * path tests then make sure that dots in a coordinate cannot lead a file out of the directory it
 * is placed in.
 */
#include "maven/gav.hpp"

#include <gtest/gtest.h>

namespace {

using qls::maven::Gav;

TEST(Gav, ParsesPartsAndDropsTheJarExtension) {
    struct Case {
        const char* text;
        const char* stored;
        const char* group;
        const char* artifact;
        const char* version;
        const char* classifier;  // nullptr: none
        const char* extension;
    };
    // The stored text differs from the input only for "@jar". The extension still reads as "jar"
    // there, just as when none was written. The "*" rows show that wildcards count as ordinary
    // parts.
    for (const Case& c : {
             Case{"g:a:v", "g:a:v", "g", "a", "v", nullptr, "jar"},
             Case{"g:a:v@jar", "g:a:v", "g", "a", "v", nullptr, "jar"},
             Case{"g:a:v@zip", "g:a:v@zip", "g", "a", "v", nullptr, "zip"},
             Case{"org.lwjgl:lwjgl:3.3.1:natives-windows", "org.lwjgl:lwjgl:3.3.1:natives-windows", "org.lwjgl",
                  "lwjgl", "3.3.1", "natives-windows", "jar"},
             Case{"g:a:1:natives@zip", "g:a:1:natives@zip", "g", "a", "1", "natives", "zip"},
             Case{"g:a:1.2+build_3", "g:a:1.2+build_3", "g", "a", "1.2+build_3", nullptr, "jar"},
             Case{"org.lwjgl:*:*", "org.lwjgl:*:*", "org.lwjgl", "*", "*", nullptr, "jar"},
         }) {
        auto gav = Gav::parse(c.text);
        ASSERT_TRUE(gav) << c.text;
        EXPECT_EQ(gav->text(), c.stored);
        EXPECT_EQ(gav->group(), c.group);
        EXPECT_EQ(gav->artifact(), c.artifact);
        EXPECT_EQ(gav->version(), c.version);
        // A missing classifier has to be an empty optional and not an empty string, so the two
        // cases are checked separately.
        if (c.classifier) {
            ASSERT_TRUE(gav->classifier()) << c.text;
            EXPECT_EQ(*gav->classifier(), c.classifier);
        } else {
            EXPECT_FALSE(gav->classifier()) << c.text;
        }
        EXPECT_EQ(gav->extension(), c.extension);
    }
    EXPECT_EQ(*Gav::parse("g:a:v"), *Gav::parse("g:a:v@jar"));
}

TEST(Gav, RefusesMalformedTexts) {
    // The texts have too few or too many parts, an empty part, a second "@", two dots in a row, or
    // a character that is not allowed, such as a space, a slash, a backslash or a non-ASCII
    // letter.
    for (const char* text : {"g:a", "g:a:v:c:x", "g::v", ":a:v", "g:a:v:", "g:a:v@", "g:a:v@x@y", "g:a:1..2",
                             "g:a:v w", "g/x:a:v", "g:a:v\\x", "", "@zip", "g:a:v:@zip", "g:a:\xc3\xa9"}) {
        EXPECT_FALSE(Gav::parse(text)) << text;
    }
}

TEST(Gav, LengthLimitIsInclusiveOf65535) {
    std::string ok = "g:a:" + std::string(65535 - 4, '1');
    ASSERT_EQ(ok.size(), 65535u);
    auto gav = Gav::parse(ok);
    ASSERT_TRUE(gav);
    EXPECT_EQ(gav->version().size(), 65531u);
    EXPECT_FALSE(Gav::parse(ok + "1"));
    // The limit covers the joined text and not the single part: "g:a:" adds 4 bytes, so 65532
    // digits give 65536 and are refused, while 65531 just fit.
    EXPECT_FALSE(Gav::make("g", "a", std::string(65532, '1')));
    EXPECT_TRUE(Gav::make("g", "a", std::string(65531, '1')));
}

TEST(Gav, MakeAndDerivedCoordinates) {
    auto gav = Gav::make("g", "a", "1", "natives", "zip");
    ASSERT_TRUE(gav);
    EXPECT_EQ(gav->text(), "g:a:1:natives@zip");
    EXPECT_EQ(Gav::make("g", "a", "1", std::nullopt, "jar")->text(), "g:a:1");
    // Leaving out a classifier is written as nullopt. An empty string is an error, and the same
    // goes for the extension.
    EXPECT_FALSE(Gav::make("g", "a", "1", ""));
    EXPECT_FALSE(Gav::make("g", "a", "1", std::nullopt, ""));
    EXPECT_FALSE(Gav::make("", "a", "1"));
    EXPECT_FALSE(Gav::make("g", "a", "1 2"));

    // The version is replaced while the classifier and extension carry over. The result is a new
    // coordinate: gav still has version 1 when with_classifier is called on it below.
    auto dashed = gav->with_version("-");
    ASSERT_TRUE(dashed);
    EXPECT_EQ(dashed->text(), "g:a:-:natives@zip");
    EXPECT_EQ(dashed->classifier().value_or(""), "natives");
    EXPECT_EQ(dashed->extension(), "zip");
    EXPECT_FALSE(gav->with_classifier(""));
    EXPECT_EQ(gav->with_classifier("natives-linux")->text(), "g:a:1:natives-linux@zip");
    EXPECT_FALSE(gav->with_version("1..2"));
}

TEST(Gav, RepositoryPaths) {
    auto gav = Gav::parse("org.lwjgl:lwjgl:3.3.1:natives-windows");
    ASSERT_TRUE(gav);
    // Dots become slashes in the group only, so the version 3.3.1 stays one directory. The file
    // name joins artifact, version and classifier with dashes.
    EXPECT_EQ(gav->url_path(), "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar");
    EXPECT_EQ(gav->file(), std::filesystem::path("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"));
    EXPECT_EQ(Gav::parse("g:a:v@zip")->url_path(), "g/a/v/a-v.zip");
    EXPECT_EQ(Gav::parse("g:a:v@zip")->file_in("/libs"), std::filesystem::path("/libs/g/a/v/a-v.zip"));
}

TEST(Gav, FilePathNeverLeavesItsDirectory) {
    // A group starting or ending with a dot must not turn into an absolute or escaping path.
    for (const char* text : {".x:a:v", "x.:a:v", ".:a:v", "g:.:.", "g.:.a:v."}) {
        auto gav = Gav::parse(text);
        ASSERT_TRUE(gav) << text;
        std::filesystem::path p = gav->file();
        EXPECT_TRUE(p.is_relative()) << text << " -> " << p;
        for (const auto& part : p) EXPECT_NE(part, "..") << text;
        std::filesystem::path under = gav->file_in("/libs");
        // Normalizing resolves "." and ".." without touching the disk, so a path like /libs/../x
        // would become /x and fail. The trailing slash in the prefix also keeps a sibling such as
        // /libsx from passing.
        EXPECT_TRUE(under.lexically_normal().string().starts_with("/libs/")) << text << " -> " << under;
    }
    // Plainly swapping dots for slashes would turn ".x" into "/x", and joining an absolute path to
    // /libs discards /libs. The leading dot therefore has to vanish.
    EXPECT_EQ(Gav::parse(".x:a:v")->file(), std::filesystem::path("x/a/v/a-v.jar"));
}

}  // namespace
