#pragma once
// forge::InstallTarget: a chosen loader version as the install and the installer run see
// it: the game version it is built for, its coordinate and repository, and the style of
// its installer (profile format, output checks, which generated files prove it complete).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "forge/error.hpp"
#include "forge/selectors.hpp"
#include "maven/gav.hpp"

namespace qls::forge {

// The generated files whose presence proves an earlier install complete.
enum class FileCheck : std::uint8_t {
    None = 255,
    ExtraByGame = 0,    // srg and extra client jars named by the game version
    ExtraByMcp = 1,     // srg and extra client jars named by game and MCP versions
    PatchedClient = 2,  // the patched client of newer NeoForge versions
};

struct InstallTarget {
    std::string game_version;
    std::string_view prefix;  // "forge" or "neoforge"
    maven::Gav gav;           // the loader artifact at the loader version
    std::string repo_url;     // base URL of the loader's Maven repository, no trailing "/"
    bool legacy = false;         // the archive holds a legacy install profile
    bool check_outputs = false;  // processor outputs are checked against their SHA-1
    FileCheck file_check = FileCheck::None;
};

// Everything the install derives from a loader version; `InstallerNotFound` when the
// version cannot be read as one of the kind's.
expected<InstallTarget, Error> install_target(LoaderKind kind, std::string_view loader_version);

// The version id of the install: the prefix, "-" and the loader version.
std::string version_id(const InstallTarget& target);

}  // namespace qls::forge
