#include "forge/extract.hpp"

#include <string>
#include <system_error>

#include "base/error.hpp"
#include "platform/replacement_file.hpp"

namespace qls::forge {

namespace fs = std::filesystem;

expected<void, Error> extract_installer_entry(const zip::Archive& archive, const fs::path& installer_file,
                                              std::string_view entry, const fs::path& destination) {
    const zip::Entry* found = archive.find(entry);
    if (!found) return unexpected(Error(InstallerFileNotFound{std::string(entry)}));
    auto reader = archive.open_entry(*found);
    if (!reader) return unexpected(Error(InstallerFileNotFound{std::string(entry)}));

    const fs::path parent = destination.parent_path();
    std::error_code ec;
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) return unexpected(Error(base::Error::io_file(AnyError::from_errno(ec.value()), parent)));
    auto file = platform::ReplacementFile::create(destination);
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
        if (auto written = file->write(buf, *n); !written) return copy_failed(std::move(written).error());
    }
    if (auto done = file->commit(); !done) return copy_failed(std::move(done).error());
    return {};
}

expected<void, Error> extract_installer_library(const zip::Archive& archive, const fs::path& installer_file,
                                                const maven::Gav& gav, const fs::path& destination) {
    return extract_installer_entry(archive, installer_file, "maven/" + gav.url_path(), destination);
}

}  // namespace qls::forge
