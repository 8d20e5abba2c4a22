#include "core/endpoints.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/scratch.hpp"

namespace qls {
namespace {

TEST(Endpoints, DefaultsAndOverrides) {
    // Collects the names so that a variable used by two rows lowers the count checked after the
    // loop.
    std::set<std::string_view> variables;
    for (const auto& s : endpoint_settings()) {
        // The enum value doubles as the row's index, so a row out of order shows up as a different
        // variable name here.
        EXPECT_EQ(endpoint_settings()[static_cast<std::size_t>(s.endpoint)].variable, s.variable);
        EXPECT_TRUE(s.default_url.starts_with("https://"));
        // Defaults carry no final slash, the same form an override gets below after its slash is
        // removed.
        EXPECT_FALSE(s.default_url.ends_with("/"));
        variables.insert(s.variable);
    }
    EXPECT_EQ(variables.size(), 14u);

    using platform::test::ScopedEnv;
    {
        // Each guard has its own block, so it is destroyed before the next one sets the same
        // variable.
        const ScopedEnv unset("QLS_META_URL", std::nullopt);
        EXPECT_EQ(endpoint_url(Endpoint::meta), "https://piston-meta.mojang.com");
    }
    {
        const ScopedEnv local("QLS_META_URL", "http://127.0.0.1:8080/world/");
        EXPECT_EQ(endpoint_url(Endpoint::meta), "http://127.0.0.1:8080/world");
    }
    {
        // A variable that is set but empty counts as not set, so the default applies.
        const ScopedEnv empty("QLS_META_URL", "");
        EXPECT_EQ(endpoint_url(Endpoint::meta), "https://piston-meta.mojang.com");
    }
    EXPECT_EQ(endpoint_url(Endpoint::neoforge_maven), "https://maven.neoforged.net/releases");
}

// The real services, written out once more by hand: a typo in the program's table or in the
// README's breaks real use, and no test against the local world would notice.
const std::vector<std::pair<std::string, std::string>> kRealDefaults = {
    {"QLS_META_URL", "https://piston-meta.mojang.com"},
    {"QLS_RESOURCES_URL", "https://resources.download.minecraft.net"},
    {"QLS_LIBRARIES_URL", "https://libraries.minecraft.net"},
    {"QLS_MAVEN_CENTRAL_URL", "https://repo1.maven.org"},
    {"QLS_FABRIC_META_URL", "https://meta.fabricmc.net"},
    {"QLS_QUILT_META_URL", "https://meta.quiltmc.org"},
    {"QLS_LEGACYFABRIC_META_URL", "https://meta.legacyfabric.net"},
    {"QLS_BABRIC_META_URL", "https://meta.babric.glass-launcher.net"},
    {"QLS_FORGE_MAVEN_URL", "https://maven.minecraftforge.net"},
    {"QLS_NEOFORGE_MAVEN_URL", "https://maven.neoforged.net/releases"},
    {"QLS_MSA_LOGIN_URL", "https://login.microsoftonline.com"},
    {"QLS_XBL_USER_URL", "https://user.auth.xboxlive.com"},
    {"QLS_XSTS_URL", "https://xsts.auth.xboxlive.com"},
    {"QLS_GAME_SERVICES_URL", "https://api.minecraftservices.com"},
};

// The rows of the README's Settings table: variable (without its note) -> default.
std::map<std::string, std::string> readme_settings() {
    // If the file cannot be opened, the loop reads nothing and the empty map makes the caller fail
    // on its first lookup.
    std::ifstream in(std::string(QLS_SOURCE_DIR) + "/README.md");
    std::map<std::string, std::string> rows;
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        // Any other second-level heading ends the section. A "### " heading does not, because its
        // third character is not a space.
        if (line.starts_with("## ")) in_section = line == "## Settings";
        if (!in_section || !line.starts_with("| `")) continue;
        // Position 3 is just after the opening "| `", so this finds the closing backtick. A note
        // between it and the next cell is skipped by the search for " | ".
        const std::size_t name_end = line.find('`', 3);
        const std::size_t cell = line.find(" | ", name_end);
        // Searching from npos finds nothing, so testing both positions only now is enough.
        if (name_end == std::string::npos || cell == std::string::npos) continue;
        std::string value = line.substr(cell + 3);
        while (!value.empty() && (value.back() == '|' || value.back() == ' ')) value.pop_back();
        // If a variable appears twice, the later row replaces the earlier one.
        rows[line.substr(3, name_end - 3)] = value;
    }
    return rows;
}

TEST(Endpoints, RealDefaultsInTheProgramAndTheReadme) {
    const auto settings = endpoint_settings();
    ASSERT_EQ(settings.size(), kRealDefaults.size());
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const auto& [variable, address] = kRealDefaults[i];
        EXPECT_EQ(settings[i].variable, variable);
        EXPECT_EQ(settings[i].default_url, address) << variable;
        const platform::test::ScopedEnv unset(variable.c_str(), std::nullopt);
        EXPECT_EQ(endpoint_url(settings[i].endpoint), address) << variable;
    }

    const auto readme = readme_settings();
    for (const auto& [variable, address] : kRealDefaults) {
        const auto row = readme.find(variable);
        ASSERT_NE(row, readme.end()) << variable << " is missing from the README's Settings table";
        EXPECT_EQ(row->second, address) << variable;
    }
    // Other settings may share the table; another service address may not.
    for (const auto& [variable, value] : readme) {
        if (variable.ends_with("_URL")) {
            EXPECT_NE(std::find_if(kRealDefaults.begin(), kRealDefaults.end(),
                                   [&](const auto& d) { return d.first == variable; }),
                      kRealDefaults.end())
                << variable << " (" << value << ") is in the README but not in the program";
        }
    }
}

}  // namespace
}  // namespace qls
