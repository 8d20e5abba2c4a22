#pragma once
// The HTTP client on libcurl. A Client is a cheap handle to shared state: the connection
// pool, TLS sessions and DNS cache (a curl share) and the configuration. Requests run as
// tasks on the loop of the current runtime::block_on, so many transfers interleave on one
// thread; connections and TLS sessions are kept between blocking calls.
//
// Defaults: User-Agent "quillstone/5.0.6", Accept "*/*", redirects followed (at most
// 10), only http and https for requests and redirects, HTTP/2 over TLS when the server
// offers it, proxies from the environment, certificates verified against the system store
// (SSL_CERT_FILE / SSL_CERT_DIR when set, as OpenSSL reads them). A redirect from https
// to http is refused, and a request that carries a credential follows no redirect off its
// own scheme, host and port. Connecting (TCP and TLS) times out after `connect_timeout`
// alone; once connected, a transfer that receives nothing for `stall_timeout` times out too.
#include "core/expected.hpp"
#include "http/error.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "runtime/task.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qls::http {

inline constexpr const char* user_agent = "quillstone/5.0.6";

struct ClientState;

class Client {
public:
    // Starts a transfer on the current loop and completes with the response head (status
    // and headers); the body is read from the response. Redirects are followed first.
    runtime::Task<expected<Response, Error>> send(Request request) const;
    runtime::Task<expected<Response, Error>> get(std::string url) const {
        return send(Request::get(std::move(url)));
    }
    // Two handles share state when they come from the same build.
    bool same_as(const Client& other) const { return state_ == other.state_; }

private:
    friend class ClientConfig;
    explicit Client(std::shared_ptr<ClientState> state) : state_(std::move(state)) {}
    std::shared_ptr<ClientState> state_;
};

// A client configuration; `http_client_builder()` gives the program's one configuration.
class ClientConfig {
public:
    std::string user_agent;
    std::vector<std::string> default_headers;  // "Name: value" lines
    std::chrono::seconds connect_timeout{30};
    std::chrono::seconds stall_timeout{60};

    // Builds a client; fails when libcurl lacks TLS or no certificate store is found.
    expected<Client, Error> build() const;
};

// The program's configuration; the time-outs come from their environment variables.
ClientConfig http_client_builder();

// The process-wide client, built on first use from http_client_builder(). A failed build
// is returned and tried again on the next call; once built the client lives until exit.
expected<Client, Error> shared_http_client();

}  // namespace qls::http
