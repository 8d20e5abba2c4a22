#pragma once
// The named values that processor arguments refer to ({NAME}), built from the install
// profile's "data" and the run's own values.
#include <filesystem>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/expected.hpp"
#include "forge/error.hpp"
#include "forge/install_profile.hpp"
#include "maven/gav.hpp"
#include "zip/archive.hpp"

namespace qls::forge {

struct DataValue {
    struct Gav {  // a library: its file below the canonical libraries directory
        maven::Gav gav;
    };
    struct Literal {  // a text used unchanged
        std::string text;
    };
    struct Path {  // a file, shown in its display form
        std::filesystem::path path;
    };
    std::variant<Gav, Literal, Path> value;

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
};

using DataMap = std::unordered_map<std::string, DataValue>;

// Where the run's files are, for the data values.
struct DataPlaces {
    const zip::Archive& archive;
    const std::filesystem::path& installer_file;  // <tmp>/installer.jar
    const std::filesystem::path& tmp_dir;
    const std::filesystem::path& client_jar;      // versions/<game>/<game>.jar
    const std::filesystem::path& libraries_dir;   // canonical
    const std::string& game_version;
};

// The profile's client values ("[gav]", "'literal'", or an archive entry extracted into
// the temporary directory), then SIDE, MINECRAFT_JAR, MINECRAFT_VERSION, INSTALLER and
// LIBRARY_DIR replacing profile entries of the same name. A bracketed value that is no
// coordinate leaves its name out.
expected<DataMap, Error> build_data_map(const InstallData& data, const DataPlaces& places);

}  // namespace qls::forge
