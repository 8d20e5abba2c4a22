#pragma once
// Test helpers: one request in its own blocking call, body read whole, and the shared client.
#include "http/client.hpp"
#include "runtime/block_on.hpp"

#include <gtest/gtest.h>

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

inline Client shared() {
    auto c = shared_http_client();
    if (!c) ADD_FAILURE() << c.error().text();
    return *c;
}

}  // namespace qls::http
