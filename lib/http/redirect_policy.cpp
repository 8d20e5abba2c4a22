/*
 * Resolves a Location value against the URL that sent it, then compares the two origins. The tests
 * run from refusal to keep_answer: unreadable URLs, other schemes and a step from https to http
 * are refused before the origin rule is tried. A credentialed request therefore fails on those
 * instead of receiving the redirect answer.
 */
#include "http/redirect_policy.hpp"

#include "http/url_origin.hpp"

#include <strings.h>

namespace qls::http {
namespace {

// Ignores ASCII case, as host names do; equal sizes are required first, so a host that is a prefix
// of another does not match.
bool same(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

RedirectCheck check_redirect(std::string_view from, std::string_view location, bool keep_origin) {
    Url base(curl_url());
    if (!base || curl_url_set(base.get(), CURLUPART_URL, std::string(from).c_str(), 0) != CURLUE_OK)
        return {RedirectVerdict::refuse, "the redirecting URL cannot be read: " + std::string(from)};
    // Resolved the way libcurl resolves it when it follows, other schemes included so
    // that they can be named.
    Url target(curl_url_dup(base.get()));
    const std::string where(location);
    if (!target || curl_url_set(target.get(), CURLUPART_URL, where.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return {RedirectVerdict::refuse, "the redirect target cannot be read: " + where};
    const std::optional<Origin> to = origin_of(target.get());
    const std::optional<Origin> at = origin_of(base.get());
    const std::string shown = url_part(target.get(), CURLUPART_URL).value_or(where);
    if (!to || (to->scheme != "http" && to->scheme != "https"))
        return {RedirectVerdict::refuse, "only http and https are followed: " + shown};
    if (!at) return {RedirectVerdict::refuse, "the redirecting URL cannot be read: " + std::string(from)};
    if (at->scheme == "https" && to->scheme == "http")
        return {RedirectVerdict::refuse, "https is never followed to http: " + shown};
    // An https URL naming port 443 matches one with no port, because origin_of fills in the
    // default; port 8443 gives keep_answer.
    if (keep_origin && (at->scheme != to->scheme || !same(at->host, to->host) || at->port != to->port))
        return {RedirectVerdict::keep_answer, {}};
    return {RedirectVerdict::follow, {}};
}

}  // namespace qls::http
