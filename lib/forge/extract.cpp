/*
 * Streams one archive entry into a replacement file beneath a confined folder and publishes it
 * with a final commit; the library variant only builds the entry name and delegates. The entry is
 * looked up and opened before any folder is made, so a missing one leaves the disk untouched.
 * Every later failure returns before the commit succeeds.
 */
#include "forge/extract.hpp"

#include <string>

#include "base/error.hpp"
#include "platform/replacement_file.hpp"

namespace qls::forge {

namespace fs = std::filesystem;

expected<void, Error> extract_installer_entry(const zip::Archive& archive, const fs::path& installer_file,
                                              std::string_view entry, base::ConfinedDir& dir,
                                              const fs::path& relative) {
    const zip::Entry* found = archive.find(entry);
    if (!found) return unexpected(Error(InstallerFileNotFound{std::string(entry)}));
    auto reader = archive.open_entry(*found);
    if (!reader) return unexpected(Error(InstallerFileNotFound{std::string(entry)}));

    const fs::path destination = dir.path() / relative;
    // The folder as it is on disk, beneath `dir`: a link planted there cannot move the file out.
    auto parent = dir.make_dirs(relative.parent_path());
    if (!parent) return unexpected(Error(std::move(parent).error()));
    // Created inside the parent just obtained; `destination` serves only the error text.
    auto file = platform::ReplacementFile::create_in(parent->get(), relative.filename());
    if (!file) return unexpected(Error(base::Error::io_file(std::move(file).error(), destination)));

    auto copy_failed = [&](AnyError error) {
        return unexpected(Error::internal(std::move(error), "extract: " + std::string(entry) +
                                                                ", from: " + base::display_path(installer_file)));
    };
    char buf[8192];
    for (;;) {
        auto n = reader->read(buf, sizeof buf);
        if (!n) return copy_failed(zip::to_any_error(n.error()));
        if (*n == 0) break;
        // Only the first *n bytes of the buffer belong to this read, and the last read is usually
        // shorter.
        if (auto written = file->write(buf, *n); !written) return copy_failed(std::move(written).error());
    }
    if (auto done = file->commit(); !done) return copy_failed(std::move(done).error());
    return {};
}

expected<void, Error> extract_installer_library(const zip::Archive& archive, const fs::path& installer_file,
                                                const maven::Gav& gav, base::ConfinedDir& libraries_dir,
                                                const fs::path& relative) {
    // Entry names use forward slashes on every platform, hence the URL path: g.h:a:1 gives
    // "maven/g/h/a/1/a-1.jar".
    return extract_installer_entry(archive, installer_file, "maven/" + gav.url_path(), libraries_dir, relative);
}

}  // namespace qls::forge
