#pragma once
// The answer to one request: the final status and headers (after redirects) and the
// body, read chunk by chunk as it arrives. A slow reader pauses the transfer, so at most
// a bounded amount of body is buffered per transfer.
#include "core/expected.hpp"
#include "http/error.hpp"
#include "runtime/task.hpp"

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qls::http {

struct Transfer;

struct Header {
    std::string name;   // as sent
    std::string value;  // without surrounding spaces, tabs and the line end
};

class Response {
public:
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    std::uint16_t status() const;
    // The URL that answered (the last one of a redirect chain).
    const std::string& url() const;
    const std::vector<Header>& headers() const;
    // The first header of that name (case-insensitive).
    std::optional<std::string_view> header(std::string_view name) const;

    // Next body chunk; an empty optional at the end of the body. The view stays valid
    // until the next call.
    class ChunkAwaiter {
    public:
        explicit ChunkAwaiter(Transfer& t) : t_(t) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> h) noexcept;
        expected<std::optional<std::string_view>, Error> await_resume();

    private:
        Transfer& t_;
    };
    ChunkAwaiter next_chunk() { return ChunkAwaiter(*transfer_); }

    // Made by the client only (Transfer is internal).
    explicit Response(std::unique_ptr<Transfer> t);

private:
    std::unique_ptr<Transfer> transfer_;
};

// Far above any document or API answer read whole; an endless reply stops here.
inline constexpr std::size_t max_reply_size = 32 * 1024 * 1024;

// The whole body of a response (for small documents such as API answers). A body longer
// than `limit` is a body error, found as soon as the limit is passed.
runtime::Task<expected<std::string, Error>> read_body(Response response, std::size_t limit = max_reply_size);

// The body error of a reply that passed `limit` bytes.
Error body_too_large(std::size_t limit, const std::string& url);

}  // namespace qls::http
