/*
 * Checks that an address is plain http or https, then hands it to xdg-open as a single argument
 * and watches that helper for up to a second. The check comes before the lookup and the spawn, so
 * a refused address starts nothing. A helper still running after the second is detached, which
 * keeps the Child destructor from killing it.
 */
#include "platform/browser.hpp"

#include <chrono>
#include <string>

#include "platform/child_process.hpp"
#include "platform/path_list.hpp"

namespace qls::platform {
namespace {

// Only `s` is folded to lower case, so `prefix` must be given in lower case. ASCII letters alone
// are folded, whatever the locale.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool is_web_url(std::string_view url) {
    std::size_t rest;
    if (starts_with_nocase(url, "https://"))
        rest = 8;
    else if (starts_with_nocase(url, "http://"))
        rest = 7;
    else
        return false;
    // An authority must follow; "http:///x" has none.
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#')
        return false;
    // Bytes are compared as unsigned, so those of 0x80 and above pass instead of reading as
    // negative and falling below 0x20.
    for (char c : url) {
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7f) return false;
    }
    return true;
}

expected<void, AnyError> open_in_browser(std::string_view url) {
    if (!is_web_url(url))
        return unexpected(AnyError::io(IoKind::invalid_input,
                                       "not an absolute http(s) address: " + std::string(url)));
    std::filesystem::path opener = find_in_path("xdg-open");
    if (opener.empty())
        return unexpected(AnyError::io(IoKind::not_found, "xdg-open was not found on PATH"));

    Command cmd;
    cmd.program = opener;
    cmd.args.emplace_back(url);
    auto child = Child::spawn(cmd);
    if (!child) return unexpected(std::move(child.error()));
    auto status = child->wait_for(std::chrono::seconds(1));
    if (!status) return unexpected(std::move(status.error()));
    if (!*status) {
        child->detach();
        return {};
    }
    if (!(*status)->success())
        return unexpected(AnyError::other("xdg-open ended with status " +
                                          std::to_string((*status)->code)));
    return {};
}

}  // namespace qls::platform
