#pragma once
// Internal: what to do with one redirect before libcurl follows it. Only http and https are
// followed, https never leads to http, and a request that carries a credential keeps to the
// scheme, host and port it was sent to (a token must reach no other server).
#include <string>
#include <string_view>

namespace qls::http {

enum class RedirectVerdict {
    follow,
    refuse,       // a refused redirect: the request fails
    keep_answer,  // the redirect answer itself is the final response
};

struct RedirectCheck {
    RedirectVerdict verdict;
    std::string reason;  // for a refusal: why, with the target
};

// `from`: the URL that answered with the redirect; `location`: its Location header.
RedirectCheck check_redirect(std::string_view from, std::string_view location, bool keep_origin);

}  // namespace qls::http
