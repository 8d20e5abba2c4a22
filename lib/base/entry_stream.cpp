/*
 * Passes reads through to an archive entry, translating zip errors into AnyError.
 */
#include "base/entry_stream.hpp"

namespace qls::base {

expected<std::size_t, AnyError> EntryStream::read(char* buf, std::size_t n) {
    auto got = entry_.read(buf, n);
    if (!got) return qls::unexpected(zip::to_any_error(got.error()));
    return *got;
}

}  // namespace qls::base
