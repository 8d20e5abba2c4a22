#include "http/error.hpp"

namespace qls::http {

AnyError Error::to_any() const {
    AnyError e = AnyError::http(text_, std::nullopt, url_);
    if (kind_ == ErrorKind::timeout) {
        // Readers that look for a timed-out I/O error anywhere in the chain find one.
        e = std::move(e).with_cause(AnyError::io(IoKind::timed_out, "operation timed out"));
    }
    return e;
}

AnyError status_error(std::uint16_t status, const std::string& url) {
    return AnyError::http("HTTP status " + std::to_string(status) + " for " + url, status, url);
}

AnyError decode_error(const std::string& url, AnyError cause) {
    return AnyError::http("error decoding response body", std::nullopt, url).with_cause(std::move(cause));
}

}  // namespace qls::http
