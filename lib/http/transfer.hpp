#pragma once
// Internal: one curl easy transfer and the state its callbacks share with the tasks
// awaiting its head and body. Only the loop thread touches it.
#include "http/error.hpp"
#include "http/response.hpp"
#include "runtime/loop.hpp"

#include <curl/curl.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qls::http {

struct ClientState;

struct Transfer final : runtime::TransferOwner {
    // Body bytes buffered before the transfer is paused for a slow reader.
    static constexpr std::size_t max_buffered = 64 * 1024;

    Transfer();
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void on_transfer_done(CURLcode result) override;
    void on_transfer_abandoned() override;

    void wake();
    void finish_head();
    Error error() const;
    // The server of the current hop gave no answer at all (see silent_servers.hpp).
    bool got_no_answer() const;
    // The URL of the current hop.
    std::string hop_url() const;

    std::shared_ptr<ClientState> client;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    std::string url;
    std::string body;
    bool carries_credentials = false;
    char errbuf[CURL_ERROR_SIZE] = {};
    runtime::Loop* loop = nullptr;  // set while registered with a loop

    // Head of the hop being received, then of the final response.
    std::vector<Header> pending_headers;
    std::optional<std::string> pending_location;  // the hop's first Location header
    std::string refused_redirect;  // why the policy refused a redirect (empty: it did not)
    bool answer_kept = false;      // a redirect answer became the response; it has no body
    bool heard = false;            // the current hop's server sent something

    // Stall watch, from the moment the connection (TCP and TLS) is made: the last time a byte
    // came in (or the reader resumed a paused transfer). Connecting has its own time-out.
    std::chrono::steady_clock::duration connect_timeout{};
    std::chrono::steady_clock::duration stall_timeout{};
    bool connected = false;
    std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
    bool stalled = false;
    std::vector<Header> headers;
    std::uint16_t status = 0;
    std::string effective_url;
    bool head_ready = false;

    // Body.
    std::string buffer;
    std::string current;
    bool paused = false;

    bool done = false;
    bool abandoned = false;
    CURLcode code = CURLE_OK;
    std::coroutine_handle<> waiter;
};

}  // namespace qls::http
