#pragma once
// Internal: sending one request of an account flow and reading its reply, with every failure
// of the HTTP client boxed as AuthError::Internal. A body that does not read as the expected
// record is a decoding error of the HTTP kind that carries the URL that answered and has the
// JSON reader's error as its source.
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "http/client.hpp"
#include "json/json.hpp"
#include "msa/auth_error.hpp"
#include "runtime/task.hpp"

namespace qls::msa::detail {

runtime::Task<expected<http::Response, AuthError>> send(const http::Client& client, http::Request request);

struct Body {
    std::string url;  // the URL that answered
    std::string text;
};
// Receives the whole body.
runtime::Task<expected<Body, AuthError>> receive(http::Response response);

template <class T>
expected<T, AuthError> decode(const Body& body) {
    auto value = json::from_text<T>(body.text);
    if (!value) return unexpected(AuthError::internal(http::decode_error(body.url, json::to_any_error(value.error()))));
    return std::move(*value);
}

// A POST with a body of the given content type.
http::Request post(std::string url, std::string content_type, std::string body);

// The host of a base URL ("https://host:port/prefix" gives "host").
std::string url_host(std::string_view url);

}  // namespace qls::msa::detail
