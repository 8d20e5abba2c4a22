/*
 * Writes a version document through a temporary file: parent directories first, then the JSON,
 * flush, sync and finally the commit onto the target. Each step returns at once on failure, so the
 * commit is reached only with a complete document.
 */
#include "base/version_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "json/json.hpp"
#include "platform/replacement_file.hpp"

namespace qls::base {

expected<void, Error> write_version_metadata(const std::filesystem::path& file, const VersionMetadata& doc) {
    const std::filesystem::path parent = file.parent_path();
    // A bare file name has an empty parent, which leaves nothing to create.
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return qls::unexpected(Error::io_file(AnyError::from_errno(ec.value()), parent));
    }

    auto temp = platform::ReplacementFile::create(file);
    if (!temp) return qls::unexpected(Error::io_file(std::move(temp.error()), file));

    json::FdSink sink(temp->fd());
    json::Writer writer(sink);
    if (!json::Codec<VersionMetadata>::write(writer, doc))
        return qls::unexpected(Error::json_file(writer.take_error(), file));
    // Must come before the sync, which covers only bytes already handed to the descriptor.
    if (auto flushed = writer.finish(); !flushed) return qls::unexpected(Error::io_file(std::move(flushed.error()), file));
    // On disk before it replaces the old file, so a crash leaves one of the two whole.
    if (::fsync(temp->fd()) != 0) return qls::unexpected(Error::io_file(AnyError::from_errno(errno), file));
    if (auto placed = temp->commit(); !placed) return qls::unexpected(Error::io_file(std::move(placed.error()), file));
    return {};
}

}  // namespace qls::base
