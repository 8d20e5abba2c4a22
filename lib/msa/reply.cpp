/*
 * Holds the steps shared by the requests of an account flow: post builds a request, send gets the
 * response, receive reads its whole body. Sending and reading are separate so that a caller can
 * look at the status in between.
 */
#include "msa/reply.hpp"

#include <utility>

namespace qls::msa::detail {

runtime::Task<expected<http::Response, AuthError>> send(const http::Client& client, http::Request request) {
    auto response = co_await client.send(std::move(request));
    if (!response) co_return unexpected(AuthError::internal(response.error().to_any()));
    co_return std::move(*response);
}

runtime::Task<expected<Body, AuthError>> receive(http::Response response) {
    // Copied first, because the response is moved into read_body on the next line.
    std::string url = response.url();
    auto text = co_await http::read_body(std::move(response));
    if (!text) co_return unexpected(AuthError::internal(text.error().to_any()));
    co_return Body{std::move(url), std::move(*text)};
}

http::Request post(std::string url, std::string content_type, std::string body) {
    http::Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.headers.emplace_back("Content-Type", std::move(content_type));
    r.body = std::move(body);
    return r;
}

std::string url_host(std::string_view url) {
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    // The path goes before the search for "@", so "host/a@b" gives "host" and not "b".
    if (const auto at = url.find_first_of("/?#"); at != std::string_view::npos) url = url.substr(0, at);
    if (const auto user = url.rfind('@'); user != std::string_view::npos) url.remove_prefix(user + 1);
    // An IPv6 literal has colons of its own, so it is cut after its bracket: "[::1]:443" gives
    // "[::1]".
    if (!url.empty() && url.front() == '[') {
        const auto close = url.find(']');
        return std::string(url.substr(0, close == std::string_view::npos ? url.size() : close + 1));
    }
    return std::string(url.substr(0, url.find(':')));
}

}  // namespace qls::msa::detail
