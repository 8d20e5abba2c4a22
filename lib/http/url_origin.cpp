/*
 * Copies parts of a parsed URL into owned strings and combines them into an origin.
 */
#include "http/url_origin.hpp"

namespace qls::http {

std::optional<std::string> url_part(CURLU* u, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    // Copied first, because the text is libcurl's allocation and must be released with curl_free.
    std::string out(text);
    curl_free(text);
    return out;
}

std::optional<Origin> origin_of(CURLU* u) {
    auto scheme = url_part(u, CURLUPART_SCHEME);
    auto host = url_part(u, CURLUPART_HOST);
    auto port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host) return std::nullopt;
    // A scheme without a known default port yields an empty port.
    return Origin{std::move(*scheme), std::move(*host), port.value_or("")};
}

}  // namespace qls::http
