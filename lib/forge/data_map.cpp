/*
 * Builds the table of values that processor arguments refer to. Each profile entry is sorted by
 * its enclosing characters into a coordinate, a literal or an archive entry, and the last kind is
 * extracted at once, so its path names a file already on disk. The run's own values go in last. A
 * path that fails its check or an extraction that fails ends the build without a map.
 */
#include <string_view>

#include "base/safe_path.hpp"
#include "forge/data_value.hpp"
#include "forge/extract.hpp"

namespace qls::forge {

namespace {

// The length test keeps a lone quote or bracket from counting as its own closing mark.
bool enclosed(std::string_view text, char open, char close) {
    return text.size() >= 2 && text.front() == open && text.back() == close;
}

}  // namespace

expected<DataMap, Error> build_data_map(const InstallData& data, const DataPlaces& places) {
    DataMap map;
    base::ConfinedDir tmp_dir(places.tmp_dir);
    for (const auto& [name, entry] : data) {
        std::string_view value = entry.client;
        if (enclosed(value, '[', ']')) {
            if (auto gav = maven::Gav::parse(std::string(value.substr(1, value.size() - 2))))
                map.insert_or_assign(name, DataValue{DataValue::Gav{std::move(*gav)}});
            continue;
        }
        if (enclosed(value, '\'', '\'')) {
            map.insert_or_assign(name, DataValue{DataValue::Literal{std::string(value.substr(1, value.size() - 2))}});
            continue;
        }
        // "/data/client.lzma" becomes "data/client.lzma", which serves both as the entry's name in
        // the archive and as the path below the temporary directory.
        if (!value.empty() && value.front() == '/') value.remove_prefix(1);
        const std::filesystem::path relative{std::string(value)};
        // Must precede the join: appending an absolute path with operator/ would discard tmp_dir.
        if (auto safe = base::check_relative_path(relative); !safe) return unexpected(Error(std::move(safe).error()));
        std::filesystem::path file = places.tmp_dir / relative;
        if (auto done = extract_installer_entry(places.archive, places.installer_file, value, tmp_dir, relative); !done)
            return unexpected(std::move(done).error());
        map.insert_or_assign(name, DataValue{DataValue::Path{std::move(file)}});
    }
    map.insert_or_assign("SIDE", DataValue{DataValue::Literal{"client"}});
    map.insert_or_assign("MINECRAFT_JAR", DataValue{DataValue::Path{places.client_jar}});
    map.insert_or_assign("MINECRAFT_VERSION", DataValue{DataValue::Literal{places.game_version}});
    map.insert_or_assign("INSTALLER", DataValue{DataValue::Path{places.installer_file}});
    map.insert_or_assign("LIBRARY_DIR", DataValue{DataValue::Path{places.libraries_dir}});
    return map;
}

}  // namespace qls::forge
