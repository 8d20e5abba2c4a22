#pragma once
// Internal: a URL's parts as libcurl reads them, and its origin (scheme, host and port).
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace qls::http {

struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;  // the scheme's default when the URL names none
};

std::optional<std::string> url_part(CURLU* u, CURLUPart which, unsigned flags = 0);
std::optional<Origin> origin_of(CURLU* u);

}  // namespace qls::http
