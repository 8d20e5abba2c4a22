#pragma once
// The HTTP client's failure, classified the way the download engine and the account
// flows decide on it: a time-out, a connection failure, a failure to send the request or
// get its answer, a refused or endless redirect, and a failure while reading the body.
#include "core/any_error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace qls::http {

enum class ErrorKind : std::uint8_t {
    builder,   // the client could not be built, or the request is unusable (bad URL or scheme)
    timeout,   // the operating system or the network stack reported a time-out
    connect,   // name resolution, TCP connect, TLS handshake or certificate verification
    request,   // sending the request or receiving the response head failed
    redirect,  // a redirect to a refused scheme, or too many redirects
    body,      // reading or decoding the response body failed
};

class Error {
public:
    Error(ErrorKind kind, std::string text, std::optional<std::string> url = std::nullopt)
        : kind_(kind), text_(std::move(text)), url_(std::move(url)) {}

    ErrorKind kind() const { return kind_; }
    bool is_timeout() const { return kind_ == ErrorKind::timeout; }
    bool is_connect() const { return kind_ == ErrorKind::connect; }
    bool is_request() const { return kind_ == ErrorKind::request; }
    bool is_body() const { return kind_ == ErrorKind::body; }
    const std::string& text() const { return text_; }
    const std::optional<std::string>& url() const { return url_; }

    // Boxed as the library's "any other failure" (kind http, with the URL).
    AnyError to_any() const;

private:
    ErrorKind kind_;
    std::string text_;
    std::optional<std::string> url_;
};

// An answer whose status the caller cannot use, boxed the same way: "HTTP status 404 for
// <url>", with the status and the URL.
AnyError status_error(std::uint16_t status, const std::string& url);

// A body that does not read as the document the caller expects: "error decoding response
// body", of the HTTP kind, with the URL that answered and the reader's error as its cause.
AnyError decode_error(const std::string& url, AnyError cause);

}  // namespace qls::http
