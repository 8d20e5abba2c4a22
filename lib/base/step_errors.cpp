#include "base/step_errors.hpp"

#include <string>
#include <utility>

namespace qls::base::step_error {
namespace {

Error internal(AnyError error, std::string origin) { return Error{Internal{std::move(error), std::move(origin)}}; }

}  // namespace

Error zip_file(const zip::ZipError& zip_error, const std::filesystem::path& archive) {
    return internal(zip::to_any_error(zip_error), display_path(archive));
}

Error create_dir(AnyError io_error, const std::filesystem::path& dir) {
    return internal(std::move(io_error), "create dir: " + display_path(dir));
}

Error canonicalize(AnyError io_error, const std::filesystem::path& path) {
    return internal(std::move(io_error), "canonicalize: " + display_path(path));
}

Error extract(AnyError io_error, const std::filesystem::path& entry, const std::filesystem::path& archive,
              const std::filesystem::path& file) {
    return internal(std::move(io_error), "extract: " + display_path(entry) + ", from: " + display_path(archive) +
                                             ", to: " + display_path(file));
}

Error copy(AnyError io_error, const std::filesystem::path& source, const std::filesystem::path& destination) {
    return internal(std::move(io_error), "copy: " + display_path(source) + ", to: " + display_path(destination));
}

Error hard_link(AnyError io_error, const std::filesystem::path& existing, const std::filesystem::path& link) {
    return internal(std::move(io_error), "hard link: " + display_path(existing) +
                                             ", to: " + display_path(link));
}

}  // namespace qls::base::step_error
