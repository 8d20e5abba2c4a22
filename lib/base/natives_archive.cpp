// Extraction of native libraries from the jar and zip natives files.
#include <string>
#include <utility>
#include <vector>

#include "base/natives.hpp"
#include "platform/replacement_file.hpp"
#include "zip/archive.hpp"

namespace qls::base {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An I/O failure without an errno value has no system cause to report, so it is described as a zip
// error instead.
Error open_error(const zip::ZipError& error, const std::filesystem::path& archive) {
    if (error.kind == zip::ZipErrorKind::io && error.os_error != 0)
        return Error::io_file(AnyError::from_errno(error.os_error), archive);
    return Error::zip_file(error, archive);
}

}  // namespace

std::optional<NativesEntryTarget> natives_entry_target(std::string_view name) {
    // The archives are built for every platform, so names follow the strictest rules: a
    // leading separator is a root or a network share, and a letter with ":" a drive.
    if (name.empty() || is_separator(name.front())) return std::nullopt;
    // "C:foo.so" is refused even without a separator after the colon, since that form is still
    // relative to a drive.
    if (name.size() >= 2 && name[1] == ':' && is_ascii_letter(name[0])) return std::nullopt;
    // A directory entry is no file, whatever its name looks like.
    if (is_separator(name.back())) return std::nullopt;
    // System calls end a name at the first NUL, so the file made would differ from the name
    // checked here.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // For "a/./b/../libx.so" the list goes a, then a b, then a, then a libx.so, giving the entry
    // "a/libx.so" and the file name "libx.so".
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            // "a/../../x.so" empties the list at the first ".." and is refused at the second,
            // though only the last part would be used as a file name.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Versioned names such as "libfoo.so.1" are left out here; natives_copy_name shortens only
    // files that are not in an archive.
    if (parts.empty() || !is_native_library(parts.back())) return std::nullopt;

    NativesEntryTarget target;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) target.entry += '/';
        target.entry += parts[i];
    }
    target.file_name = std::string(parts.back());
    return target;
}

// Entries are handled in archive order and flattened into one directory, so of two entries with
// the same last part the later one stays. Libraries committed before a failure are kept.
expected<void, Error> extract_natives_archive(const std::filesystem::path& dir, int dir_fd,
                                              const std::filesystem::path& archive) {
    auto opened = zip::Archive::open(archive);
    if (!opened) return unexpected(open_error(opened.error(), archive));
    const zip::Archive& zip = *opened;

    static constexpr std::size_t chunk = 64 * 1024;
    // One buffer serves all entries, so memory use here does not grow with the size of a library.
    std::string buf(chunk, '\0');
    for (std::size_t i = 0; i < zip.size(); ++i) {
        // The entry is opened before its name is judged, so one that cannot be opened fails the
        // whole archive even if it would have been skipped.
        auto reader = zip.open_entry(i);
        if (!reader) return unexpected(Error::zip_file(reader.error(), archive));
        const auto target = natives_entry_target(zip.entries()[i].name);
        if (!target) continue;

        const std::filesystem::path file = dir / target->file_name;
        // The file is made relative to the descriptor; the joined path `file` serves only the
        // error texts.
        auto out = platform::ReplacementFile::create_in(dir_fd, target->file_name);
        if (!out) return unexpected(Error::io_file(std::move(out.error()), file));
        const auto failed = [&](AnyError error) {
            return unexpected(Error::extract(std::move(error), target->entry, archive, file));
        };
        while (true) {
            auto n = reader->read(buf.data(), buf.size());
            if (!n) return failed(zip::to_any_error(n.error()));
            if (*n == 0) break;
            auto written = out->write(buf.data(), *n);
            if (!written) return failed(std::move(written.error()));
        }
        // The new content takes the target's name only here, so a read or write failure above
        // leaves an earlier library in place.
        auto committed = out->commit();
        if (!committed) return failed(std::move(committed.error()));
    }
    return {};
}

}  // namespace qls::base
