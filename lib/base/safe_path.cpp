/*
 * Pure text checks that never look at the disk. The path check walks the text component by
 * component, while the id check demands a single component. The check_ functions wrap these
 * predicates and turn a refusal into the one error built by unsafe_path_error.
 */
#include "base/safe_path.hpp"

#include "platform/beneath.hpp"

#include <string_view>

namespace qls::base {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Error unsafe_path_error(const std::filesystem::path& path) {
    return Error::io_file(platform::unsafe_path_io_error(), path);
}

bool is_safe_relative_path(const std::filesystem::path& path) {
    const std::string_view s = path.native();
    if (s.find('\0') != std::string_view::npos) return false;
    // A root, and with it every UNC (\\server\share), device (\\.\) and verbatim (\\?\) prefix.
    if (!s.empty() && is_separator(s.front())) return false;
    // A drive designator, with or without a separator after the colon.
    if (s.size() >= 2 && is_ascii_letter(s[0]) && s[1] == ':') return false;
    bool has_name = false;
    std::size_t i = 0;
    // Splits by hand so that both separators count: "a//b" gives "a", "" and "b", and the empty
    // one is skipped. After the last component i becomes size + 1, which ends the loop.
    while (i < s.size()) {
        std::size_t end = i;
        while (end < s.size() && !is_separator(s[end])) ++end;
        const std::string_view component = s.substr(i, end - i);
        // Refused even where it would cancel out, as in "a/../b".
        if (component == "..") return false;
        if (!component.empty() && component != ".") has_name = true;
        i = end + 1;
    }
    return has_name;
}

expected<std::reference_wrapper<const std::filesystem::path>, Error> check_relative_path(const std::filesystem::path& path) {
    if (!is_safe_relative_path(path)) return unexpected(unsafe_path_error(path));
    // Refers to the caller's object, which must outlive the result; check_relative_path_buf hands
    // back its own path instead.
    return std::cref(path);
}

expected<std::filesystem::path, Error> check_relative_path_buf(std::filesystem::path path) {
    if (!is_safe_relative_path(path)) return unexpected(unsafe_path_error(path));
    return path;
}

bool is_path_component(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    // The explicit length keeps the NUL in the set; a plain literal would end before it.
    return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

expected<void, Error> check_path_component(std::string_view id) {
    if (!is_path_component(id)) return unexpected(unsafe_path_error(std::filesystem::path(id)));
    return {};
}

}  // namespace qls::base
