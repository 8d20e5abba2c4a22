// The meta service's requests: the lists, the existence check and the loader's profile.
#include <utility>

#include "fabric/api.hpp"
#include "fabric/request.hpp"
#include "http/error.hpp"
#include "json/json.hpp"

namespace qls::fabric {

namespace {

// Fetches the text and parses it as T. A parse failure is reported against the URL that answered,
// which after a redirect differs from the one requested.
template <class T>
Reply<T> get_json(std::string url) {
    auto body = co_await detail::get_text(std::move(url));
    if (!body) co_return unexpected(std::move(body).error());
    auto value = json::from_text<T>(body->text);
    if (!value) co_return unexpected(http::decode_error(body->url, json::to_any_error(value.error())));
    co_return std::move(*value);
}

// Answers from the raw text without parsing: only a body of exactly "[]" means no entries, and a
// failed request stays an error instead of becoming false.
Reply<bool> get_has_entries(std::string url) {
    auto body = co_await detail::get_text(std::move(url));
    if (!body) co_return unexpected(std::move(body).error());
    co_return body->text != "[]";
}

// Same steps as get_json, but the text goes through the base installer's own metadata reader.
Reply<base::VersionMetadata> get_profile(std::string url) {
    auto body = co_await detail::get_text(std::move(url));
    if (!body) co_return unexpected(std::move(body).error());
    auto doc = base::deserialize_version_metadata_slice(body->text);
    if (!doc) co_return unexpected(http::decode_error(body->url, json::to_any_error(doc.error())));
    co_return std::move(*doc);
}

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Characters that may stand unencoded in one path segment. The slash, '?', '#' and '%' are absent,
// since each would end the segment, end the path or start an escape.
bool is_kept(unsigned char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
        case '=': case ':': case '@':
            return true;
        default:
            return is_unreserved(c);
    }
}

// Common start of the loader list, the existence check and the profile request, so all three
// encode the game version alike.
std::string loader_path(std::string_view game_version) {
    return "/versions/loader/" + path_segment(game_version);
}

}  // namespace

std::string path_segment(std::string_view text) {
    // Both dot names consist of kept characters, so the loop below would pass them through
    // unencoded; they are handled ahead of it.
    if (text == ".") return "%2E";
    if (text == "..") return "%2E%2E";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Made unsigned first: where char is signed, a byte above 0x7F would be negative and give
        // a negative index into hex.
        const auto c = static_cast<unsigned char>(ch);
        if (is_kept(c)) {
            out += ch;
        } else {
            out += '%';
            // High four bits, then low four: a space is 0x20 and becomes "%20", so "1.14
            // Pre-Release 5" turns into "1.14%20Pre-Release%205".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Each builds its URL before the task starts, so the task owns everything it uses.
Reply<std::vector<Game>> Api::request_game_versions() const {
    return get_json<std::vector<Game>>(url("/versions/game"));
}

Reply<std::vector<Loader>> Api::request_loader_versions() const {
    return get_json<std::vector<Loader>>(url("/versions/loader"));
}

Reply<std::vector<GameLoader>> Api::request_game_loader_versions(std::string_view game_version) const {
    return get_json<std::vector<GameLoader>>(url(loader_path(game_version)));
}

Reply<bool> Api::request_has_game_loader_versions(std::string_view game_version) const {
    return get_has_entries(url(loader_path(game_version)));
}

// Game 1.20.1 and loader 0.15.0 request "/versions/loader/1.20.1/0.15.0/profile/json" below the
// service's API root.
Reply<base::VersionMetadata> Api::request_version_metadata(std::string_view game_version,
                                                           std::string_view loader_version) const {
    return get_profile(url(loader_path(game_version) + "/" + path_segment(loader_version) + "/profile/json"));
}

}  // namespace qls::fabric
