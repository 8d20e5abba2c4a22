#pragma once
// base::Error: the base installer's failure. This file starts it with the variant every
// file check needs, `Internal` (a boxed source error plus a short text naming the failed
// operation); the installer's other variants join it in the same variant, in tag order.
#include "core/any_error.hpp"

#include <filesystem>
#include <string>
#include "json/error.hpp"
#include <variant>

namespace qls::base {

struct Internal {
    AnyError error;      // the source error, whole
    std::string origin;  // what failed: a path, or "create dir: " + path, ...
};

struct Error {
    std::variant<Internal> value;

    // `Internal` with the I/O error and the path's display text as origin.
    static Error io_file(AnyError io_error, const std::filesystem::path& file);

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }

    // `Internal` with the JSON error (and the path of the offending value) boxed and the
    // file path's display text as origin.
    static Error json_file(json::JsonPathError json_error, const std::filesystem::path& file);
};

// A path as shown to people: its bytes, with anything that is not UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace qls::base
