/*
 * Checks the in-place rewrites of a library list: replacing one authlib version, and moving LWJGL
 * jars to a chosen version with Linux natives. Entries come from lib(), and texts() reduces a list
 * to its coordinates so that content and order are compared together. The repository roots are
 * read from environment variables, which each test sets before calling the fix.
 */
#include "moj/library_fixes.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "json/sha1.hpp"
#include "platform/scratch.hpp"

namespace qls::moj {
namespace {

base::LoadedLibrary lib(const std::string& text, bool natives = false) {
    auto gav = maven::Gav::parse(text);
    // A throw fails only this test, where using the missing value would crash the program.
    if (!gav) throw std::invalid_argument("not a coordinate: " + text);
    // Each entry gets a path and a sized download of its own, so a rewrite that forgets to replace
    // either one is noticed.
    return base::LoadedLibrary{*gav, std::filesystem::path("explicit/" + text + ".jar"),
                               base::FileDownload{"http://vendor/" + text, 10, std::nullopt}, natives};
}

std::vector<std::string> texts(const std::vector<base::LoadedLibrary>& libs) {
    std::vector<std::string> out;
    for (const auto& l : libs) out.push_back(l.gav.text());
    return out;
}

TEST(AuthlibFix, OnlyTheFirstExactMatchIsReplaced) {
    platform::test::ScopedEnv libs_url("QLS_LIBRARIES_URL", "http://repo.test/libs/");
    // Two near misses come before the match: another version and the right version with a
    // classifier. The fourth entry equals the third in its coordinates and shows that replacing
    // stops after the first hit.
    std::vector<base::LoadedLibrary> list = {lib("com.mojang:authlib:2.1.27"), lib("com.mojang:authlib:2.1.28:x"),
                                             lib("com.mojang:authlib:2.1.28", true), lib("com.mojang:authlib:2.1.28")};
    const auto untouched = list[3];
    ASSERT_TRUE(fix_broken_authlib(list));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"com.mojang:authlib:2.1.27", "com.mojang:authlib:2.1.28:x",
                                                     "com.mojang:authlib:2.2.30", "com.mojang:authlib:2.1.28"}));
    const base::LoadedLibrary& fixed = list[2];
    // The old explicit path belonged to the replaced version; keeping it would put the new jar
    // under the old name.
    EXPECT_FALSE(fixed.path);
    EXPECT_TRUE(fixed.natives);  // kept as it was
    ASSERT_TRUE(fixed.download);
    EXPECT_EQ(fixed.download->url, "http://repo.test/libs/com/mojang/authlib/2.2.30/authlib-2.2.30.jar");
    EXPECT_EQ(fixed.download->size, 87497u);
    ASSERT_TRUE(fixed.download->sha1);
    EXPECT_EQ(json::sha1_hex(*fixed.download->sha1), "d6e677199aa6b19c4a9a2e725034149eb3e746f8");
    EXPECT_EQ(list[3], untouched);

    std::vector<base::LoadedLibrary> none = {lib("com.mojang:authlib:2.1.27")};
    EXPECT_FALSE(fix_broken_authlib(none));
}

TEST(LwjglFix, AcceptedVersions) {
    // 3.2.3 is the lowest version accepted. The patch part may be absent, a single plus sign
    // before a number is allowed, and 4294967295 is the largest value of an unsigned 32-bit part.
    for (const char* v : {"3.2.3", "3.3.1", "3.4", "3.10.0", "3.3", "3.+3.1", "3.4294967295"})
        EXPECT_TRUE(lwjgl_version_accepted(v)) << v;
    // "3.2" is refused although "3.3" passes, because without a patch part it falls below 3.2.3. A
    // fourth part, an empty part, a space or a letter is refused, and 4294967296 no longer fits 32
    // bits.
    for (const char* v : {"3.2.2", "3.1.6", "2.9.4", "3.", "3.x", "3", "3.2", "3.2.3.1", "3.+", "3.-4", "3.++4",
                          "3.4294967296", " 3.3.1", "3.3a", ""})
        EXPECT_FALSE(lwjgl_version_accepted(v)) << v;
}

TEST(LwjglFix, RewritesLwjglJarsToMavenCentral) {
    platform::test::ScopedEnv central("QLS_MAVEN_CENTRAL_URL", "http://central.test");
    std::vector<base::LoadedLibrary> list = {
        lib("org.lwjgl:lwjgl:3.2.2"),
        lib("com.example:other:1.0"),
        lib("org.lwjgl:lwjgl:3.2.2:natives-windows", true),
        lib("org.lwjgl:lwjgl-glfw:3.2.2"),
        lib("org.lwjgl:lwjgl-pom:3.2.2@pom"),  // not a jar: left alone
        lib("org.lwjgl.lwjgl:lwjgl:2.9.4"),    // another group
    };
    const auto pom = list[4];
    const auto other_group = list[5];
    force_lwjgl(list, "3.3.1");
    // Six entries become seven: the old Windows natives entry is dropped, and each of the two
    // remaining jars gains a Linux natives entry. These are appended at the end in the order of
    // their jars, so the other entries keep their relative order.
    EXPECT_EQ(texts(list), (std::vector<std::string>{
                               "org.lwjgl:lwjgl:3.3.1", "com.example:other:1.0", "org.lwjgl:lwjgl-glfw:3.3.1",
                               "org.lwjgl:lwjgl-pom:3.2.2@pom", "org.lwjgl.lwjgl:lwjgl:2.9.4",
                               "org.lwjgl:lwjgl:3.3.1:natives-linux", "org.lwjgl:lwjgl-glfw:3.3.1:natives-linux"}));
    // Positions 0 and 2 are the rewritten jars, 5 and 6 the appended natives.
    for (std::size_t i : {0u, 2u, 5u, 6u}) {
        const auto& l = list[i];
        EXPECT_FALSE(l.path) << l.gav.text();
        // False even for the natives-linux entries: they are told apart by their classifier and
        // not by this flag.
        EXPECT_FALSE(l.natives) << l.gav.text();
        ASSERT_TRUE(l.download) << l.gav.text();
        EXPECT_EQ(l.download->url, "http://central.test/maven2/" + l.gav.url_path());
        // The old size and SHA-1 describe another version's jar and would make a correct download
        // fail, so both are cleared.
        EXPECT_FALSE(l.download->size);
        EXPECT_FALSE(l.download->sha1);
    }
    EXPECT_EQ(list[1], lib("com.example:other:1.0"));
    EXPECT_EQ(list[3], pom);
    EXPECT_EQ(list[4], other_group);
}

}  // namespace
}  // namespace qls::moj
