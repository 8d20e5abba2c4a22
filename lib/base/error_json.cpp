#include "base/error.hpp"

namespace qls::base {

Error Error::json_file(json::JsonPathError json_error, const std::filesystem::path& file) {
    // A failure of the underlying file keeps the path of the value being read or written; the
    // I/O error itself follows as the cause.
    const AnyError* io = json_error.error().io_error();
    if (io && !json_error.path().is_blank())
        return Error{Internal{AnyError::json(io->text(), json_error.path().text()).with_cause(*io), display_path(file)}};
    return Error{Internal{json::to_any_error(json_error), display_path(file)}};
}

}  // namespace qls::base
