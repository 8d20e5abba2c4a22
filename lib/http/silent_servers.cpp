#include "http/silent_servers.hpp"

#include "http/url_origin.hpp"

#include <map>
#include <mutex>
#include <set>

namespace qls::http {
namespace {

struct Memory {
    std::mutex lock;
    std::map<std::string, ErrorKind, std::less<>> silent;
    std::set<std::string, std::less<>> answered;
    // The URL texts up to their path ("http://Host:80") of servers in `answered`: every answer
    // records its server, and most come from a server already recorded, which this finds
    // without parsing the URL.
    std::set<std::string, std::less<>> answered_prefixes;
};

Memory& memory() {
    static Memory m;
    return m;
}

// "scheme://host:port" in lower case with the scheme's default port filled in; none for a
// URL without a host.
std::optional<std::string> server_of(const std::string& url) {
    Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto origin = origin_of(u.get());
    if (!origin || origin->host.empty()) return std::nullopt;
    std::string text = origin->scheme + "://" + origin->host + ":" + origin->port;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The URL's text before its path: the scheme, user information, host and port, as written.
std::string_view prefix_of(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return url;
    return url.substr(0, url.find_first_of("/?#", scheme_end + 3));
}

}  // namespace

void remember_silent(const std::string& url, ErrorKind kind) {
    auto server = server_of(url);
    if (!server) return;
    Memory& m = memory();
    std::lock_guard guard(m.lock);
    if (!m.answered.contains(*server)) m.silent.emplace(std::move(*server), kind);
}

void remember_answered(const std::string& url) {
    Memory& m = memory();
    const std::string_view prefix = prefix_of(url);
    {
        std::lock_guard guard(m.lock);
        if (m.answered_prefixes.contains(prefix)) return;
    }
    auto server = server_of(url);
    if (!server) return;
    std::lock_guard guard(m.lock);
    m.silent.erase(*server);
    m.answered.insert(std::move(*server));
    m.answered_prefixes.emplace(prefix);
}

std::optional<Error> silent_server_error(const std::string& url) {
    Memory& m = memory();
    {
        std::lock_guard guard(m.lock);
        if (m.silent.empty()) return std::nullopt;  // the usual case: no URL to read
    }
    auto server = server_of(url);
    if (!server) return std::nullopt;
    std::lock_guard guard(m.lock);
    const auto found = m.silent.find(*server);
    if (found == m.silent.end()) return std::nullopt;
    const char* prefix = found->second == ErrorKind::timeout ? "operation timed out: " : "connection failed: ";
    return Error(found->second, std::string(prefix) + "the server did not answer earlier in this run", url);
}

}  // namespace qls::http
