#pragma once
// libarchive is opened at the first PPMd entry rather than linked: it drags in libxml2, ICU, acl
// and lz4, whose loading and relocation every start of the program would pay, while nothing but
// the rare PPMd method uses it. The header still gives the types and declarations.
#include <archive.h>

#include "core/expected.hpp"
#include "zip/zip_error.hpp"

namespace qls::zip {

// The libarchive functions the PPMd decoder calls.
struct Libarchive {
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_support_format_zip_streamable) read_support_format_zip_streamable = nullptr;
    decltype(&archive_read_open) read_open = nullptr;
    decltype(&archive_read_next_header) read_next_header = nullptr;
    decltype(&archive_read_data) read_data = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
};

// The library the header describes, by soname.
inline constexpr const char* libarchive_soname = "libarchive.so.13";

// Opens `soname` and looks up every function of the table; the error names the library (and the
// missing function) with the loader's text. On success the library stays loaded for good.
expected<Libarchive, ZipError> load_libarchive(const char* soname);

// The process's table, loaded once on first call (thread-safe); a failure is kept as well.
const expected<Libarchive, ZipError>& libarchive();

}  // namespace qls::zip
