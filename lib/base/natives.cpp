/*
 * Gives an install its directory of native libraries. extract_natives canonicalizes both file
 * lists, derives a directory name from the resulting paths, creates that directory under bin_dir
 * and passes its open descriptor to fill_natives_dir. There each natives file is either unpacked
 * as an archive or copied under a shortened name. The name depends on the path texts, so
 * canonicalization has to come first. The first failure ends the step, and files already placed
 * stay where they are.
 */
#include "base/natives.hpp"

#include <utility>

#include "base/canonical.hpp"
#include "base/confined_dir.hpp"
#include "base/step_errors.hpp"
#include "platform/replacement_file.hpp"

namespace qls::base {
namespace {

// The text after the last ".", unless that dot starts the name (".so" has no extension).
std::optional<std::string_view> extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    // Only the last dot counts: "libfoo.so.1" has the extension "1", and "foo." has an empty one
    // rather than none.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return file_name.substr(dot + 1);
}

}  // namespace

std::string natives_dir_name(std::string_view version, std::span<const std::filesystem::path> class_files,
                             std::span<const std::filesystem::path> natives_files) {
    // List order is part of the name, so reordering either list gives another directory. File
    // contents are not, so a file changed in place maps to the same directory, which is filled
    // again.
    std::string name;
    for (const auto& f : class_files) name += f.native();
    for (const auto& f : natives_files) name += f.native();
    std::string dir(version);
    dir += '-';
    dir += Uuid::v5(natives_namespace, name).hyphenated();
    return dir;
}

expected<void, Error> canonicalize_files(std::vector<std::filesystem::path>& files, platform::CanonicalPaths& paths) {
    for (auto& f : files) {
        // On failure the paths before this one are already replaced, while `f` still holds the
        // original text for the error.
        auto canonical = paths.resolve(f);
        if (!canonical) return unexpected(Error::canonicalize(std::move(canonical.error()), f));
        f = std::move(*canonical);
    }
    return {};
}

bool is_natives_archive(std::string_view file_name) {
    const auto ext = extension(file_name);
    return ext && (*ext == "jar" || *ext == "zip");
}

bool is_native_library(std::string_view file_name) {
    const auto ext = extension(file_name);
    return ext && (*ext == "dll" || *ext == "so" || *ext == "dylib");
}

std::string natives_copy_name(std::string_view file_name) {
    std::size_t end = std::string_view::npos;  // end of the last "so" part
    std::size_t start = 0;
    // For "libfoo.so.1.2" the part "so" ends at index 9, and the later parts "1" and "2" leave
    // that alone, so the first 9 characters remain.
    while (start <= file_name.size()) {
        std::size_t dot = file_name.find('.', start);
        if (dot == std::string_view::npos) dot = file_name.size();
        if (file_name.substr(start, dot - start) == "so") end = dot;
        start = dot + 1;
    }
    return std::string(end == std::string_view::npos ? file_name : file_name.substr(0, end));
}

expected<void, Error> fill_natives_dir(const std::filesystem::path& dir, int dir_fd,
                                       std::span<const std::filesystem::path> natives_files) {
    for (const auto& file : natives_files) {
        const std::string file_name = file.filename().native();
        // A path such as "/" has no last part; it is skipped without an error.
        if (file_name.empty()) continue;
        if (is_natives_archive(file_name)) {
            auto extracted = extract_natives_archive(dir, dir_fd, file);
            if (!extracted) return extracted;
            continue;
        }
        const std::string name = natives_copy_name(file_name);
        // Shortened names can collide: libfoo.so.1 and libfoo.so.2 both become libfoo.so, and the
        // later one in the list wins.
        auto copied = platform::copy_replacing_in(file, dir_fd, name);
        const std::filesystem::path target = dir / name;
        if (!copied) return unexpected(step_error::copy(std::move(copied.error()), file, target));
    }
    return {};
}

expected<std::filesystem::path, Error> extract_natives(const std::filesystem::path& bin_dir, std::string_view version,
                                                       std::vector<std::filesystem::path>& class_files,
                                                       std::vector<std::filesystem::path>& natives_files) {
    platform::CanonicalPaths paths;
    auto done = canonicalize_files(class_files, paths);
    // The second list is touched only when the first succeeded, and it reuses the folders already
    // resolved in `paths`.
    if (done) done = canonicalize_files(natives_files, paths);
    if (!done) return unexpected(std::move(done.error()));
    const std::string name = natives_dir_name(version, class_files, natives_files);
    std::filesystem::path dir = bin_dir / name;
    ConfinedDir bin(bin_dir);
    auto created = bin.make_dirs(name);
    if (!created) return unexpected(std::move(created.error()));
    // `created` owns the descriptor and has to stay alive until the directory is filled.
    auto filled = fill_natives_dir(dir, created->get(), natives_files);
    if (!filled) return unexpected(std::move(filled.error()));
    return dir;
}

}  // namespace qls::base
