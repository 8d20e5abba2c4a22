/*
 * Opens libarchive at run time and fills a table of function pointers from it, all or nothing.
 * load_libarchive binds name after name until one is missing, load_failure words the error, and
 * libarchive keeps the outcome of the one attempt.
 */
#include "zip/libarchive_loader.hpp"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace qls::zip {
namespace {

// soname 13 is the ABI of libarchive 3; a header of another major version would not match it.
static_assert(ARCHIVE_VERSION_NUMBER >= 3000000 && ARCHIVE_VERSION_NUMBER < 4000000);

// Carries the dynamic loader's own text, which says what was not found.
ZipError load_failure(const char* soname, std::string fallback) {
    // dlerror returns null when no error is pending; fallback then gives the reason.
    const char* text = dlerror();
    return corrupt_data(std::string("ppmd: cannot load ") + soname + ": " + (text ? text : fallback));
}

}  // namespace

expected<Libarchive, ZipError> load_libarchive(const char* soname) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return unexpected(load_failure(soname, "not found"));

    Libarchive table;
    const char* missing = nullptr;
    auto bind = [&](auto& slot, const char* name) {
        // After the first missing name nothing more is looked up, so its loader text is still
        // pending for load_failure.
        if (missing) return;
        dlerror();
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        if (slot == nullptr) missing = name;
    };
    bind(table.read_new, "archive_read_new");
    bind(table.read_support_format_zip_streamable, "archive_read_support_format_zip_streamable");
    bind(table.read_open, "archive_read_open");
    bind(table.read_next_header, "archive_read_next_header");
    bind(table.read_data, "archive_read_data");
    bind(table.read_free, "archive_read_free");
    bind(table.error_string, "archive_error_string");
    if (missing) {
        // Built before dlclose, which could replace the pending text.
        ZipError error = load_failure(soname, std::string("no symbol ") + missing);
        dlclose(handle);
        return unexpected(std::move(error));
    }
    // The handle stays open, since the pointers are valid only while the library is loaded.
    return table;
}

const expected<Libarchive, ZipError>& libarchive() {
    static const expected<Libarchive, ZipError> loaded = load_libarchive(libarchive_soname);
    return loaded;
}

}  // namespace qls::zip
