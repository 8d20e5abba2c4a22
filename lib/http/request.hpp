#pragma once
// One HTTP request: method, URL, extra headers and an optional body.
#include <string>
#include <utility>
#include <vector>

namespace qls::http {

struct Request {
    std::string method = "GET";  // GET, HEAD, POST, or any other verb
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // added to the client's defaults
    std::string body;                                          // sent when not empty or method is POST
    // The request carries a token or ticket (in its body or headers): a redirect to another
    // scheme, host or port is not followed, its answer is the response.
    bool carries_credentials = false;

    static Request get(std::string url) {
        Request r;
        r.url = std::move(url);
        return r;
    }
    Request&& header(std::string name, std::string value) && {
        headers.emplace_back(std::move(name), std::move(value));
        return std::move(*this);
    }
};

// Only http and https are fetched, for requests and redirects alike.
bool is_allowed_url(const std::string& url);

}  // namespace qls::http
