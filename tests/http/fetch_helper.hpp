#pragma once
// Test helpers: one request in its own blocking call, body read whole, and the shared client.
#include "http/client.hpp"
#include "runtime/block_on.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qls::http {

struct Fetched {
    std::uint16_t status = 0;
    std::string url;
    std::string body;
};

// Sends one request on `client` in its own blocking call and reads the whole body.
inline expected<Fetched, Error> fetch(const Client& client, Request request) {
    auto op = [](Client c, Request r) -> runtime::Task<expected<Fetched, Error>> {
        auto response = co_await c.send(std::move(r));
        if (!response) co_return unexpected(response.error());
        Fetched out{response->status(), response->url(), {}};
        auto body = co_await read_body(std::move(*response));
        if (!body) co_return unexpected(body.error());
        out.body = std::move(*body);
        co_return out;
    };
    return runtime::block_on(op(client, std::move(request)));
}

// A client that could not be built fails the test that needs it: the test framework reports
// the exception as that test's failure and goes on with the next test.
inline Client built_or_fail(expected<Client, Error> client) {
    if (!client) throw std::runtime_error("the HTTP client cannot be built: " + client.error().text());
    return std::move(*client);
}

inline Client shared() { return built_or_fail(shared_http_client()); }

}  // namespace qls::http
