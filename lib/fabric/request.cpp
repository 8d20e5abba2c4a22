/*
 * Performs one GET as a coroutine that yields the body text with the URL that answered, or the
 * first failure met on the way as a boxed error.
 */
#include "fabric/request.hpp"

#include <cstdint>
#include <utility>

#include "http/client.hpp"
#include "http/error.hpp"
#include "http/request.hpp"
#include "http/response.hpp"

namespace qls::fabric::detail {

runtime::Task<expected<Body, AnyError>> get_text(std::string url) {
    auto client = http::shared_http_client();
    if (!client) co_return unexpected(client.error().to_any());
    http::Request request = http::Request::get(std::move(url)).header("Accept", "application/json");
    auto response = co_await client->send(std::move(request));
    if (!response) co_return unexpected(response.error().to_any());
    const std::uint16_t status = response->status();
    // Checked before the body is read, so an error page is never handed on as an answer.
    if (status >= 400 && status <= 599) co_return unexpected(http::status_error(status, response->url()));
    // Taken now because the next line moves the response away.
    std::string answered = response->url();
    auto body = co_await http::read_body(std::move(*response));
    if (!body) co_return unexpected(body.error().to_any());
    co_return Body{std::move(answered), std::move(*body)};
}

}  // namespace qls::fabric::detail
