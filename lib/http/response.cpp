/*
 * Carries a transfer from its completion callbacks to the coroutine that reads the response.
 * finish_head fixes the status, URL and headers; after that, body bytes pass from `buffer` to
 * `current`, and a reader that finds none is parked in `waiter`. Both ways a transfer ends set
 * `done`, and error() then turns the flags and the curl code into one Error. Bytes still buffered
 * are handed out before the end or the failure is reported.
 */
#include "http/response.hpp"

#include "http/transfer.hpp"

#include <strings.h>

namespace qls::http {
namespace {

// Uses MiB for exact multiples only: 33554432 gives "32 MiB", while 1572864 stays "1572864 bytes".
std::string size_text(std::size_t bytes) {
    constexpr std::size_t mib = 1024 * 1024;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string seconds(std::chrono::steady_clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

Transfer::Transfer() = default;

// The easy handle must leave the loop before it is cleaned up, and the header list is freed last
// because libcurl uses the caller's list without copying it.
Transfer::~Transfer() {
    if (loop != nullptr && loop == runtime::Loop::current()) loop->remove_transfer(easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(header_list);
}

// The exchange empties `waiter` before scheduling, so one suspension is resumed at most once; with
// nobody waiting this does nothing.
void Transfer::wake() {
    if (waiter && loop != nullptr) loop->schedule(std::exchange(waiter, nullptr));
}

void Transfer::finish_head() {
    long code_value = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code_value);
    status = static_cast<std::uint16_t>(code_value);
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    effective_url = effective != nullptr ? effective : url;
    headers = std::move(pending_headers);
    pending_headers.clear();
    head_ready = true;
}

// The result is stored before wake() so that the resumed reader sees it. `loop` is cleared only
// afterwards because wake() schedules through it; the null then keeps the destructor from removing
// the transfer again.
void Transfer::on_transfer_done(CURLcode result) {
    code = result;
    done = true;
    if (!head_ready && result == CURLE_OK) finish_head();
    wake();
    loop = nullptr;
}

void Transfer::on_transfer_abandoned() {
    done = true;
    abandoned = true;
    loop = nullptr;
}

// The transfer's own flags are tested before the curl code, since they name the cause more
// exactly. A refused redirect, for example, is reported as such whatever code curl ended with.
Error Transfer::error() const {
    if (abandoned) return Error(ErrorKind::request, "the transfer was cancelled: its runtime ended", url);
    if (!refused_redirect.empty()) return Error(ErrorKind::redirect, "redirect refused: " + refused_redirect, url);
    if (stalled) return Error(ErrorKind::timeout, "operation timed out: nothing received for " + seconds(stall_timeout), url);
    if (code == CURLE_OPERATION_TIMEDOUT && !connected)
        return Error(ErrorKind::timeout,
                     "operation timed out: not connected within the connect time-out of " + seconds(connect_timeout),
                     url);
    std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(code));
    // Codes not listed below are sorted by progress: a receive error before the head is ready is a
    // request error, and the same code afterwards is a body error.
    ErrorKind kind = head_ready ? ErrorKind::body : ErrorKind::request;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: kind = ErrorKind::timeout; break;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE: kind = ErrorKind::connect; break;
        // Redirect targets are judged before libcurl follows them, so an unsupported protocol
        // here is an answer that is not HTTP (HTTP/0.9, a TLS port): a request failure.
        case CURLE_TOO_MANY_REDIRECTS: kind = ErrorKind::redirect; break;
        case CURLE_URL_MALFORMAT: kind = ErrorKind::builder; break;
        default: break;
    }
    const char* prefix = "";
    switch (kind) {
        case ErrorKind::builder: prefix = "invalid request: "; break;
        case ErrorKind::timeout: prefix = "operation timed out: "; break;
        case ErrorKind::connect: prefix = "connection failed: "; break;
        case ErrorKind::request: prefix = "error sending request: "; break;
        case ErrorKind::redirect: prefix = "redirect refused: "; break;
        case ErrorKind::body: prefix = "error reading response body: "; break;
    }
    return Error(kind, prefix + detail, url);
}

// Narrower than error(): a failed certificate check is a connect error there but gives false here.
bool Transfer::got_no_answer() const {
    if (head_ready || heard || abandoned) return false;
    if (stalled) return true;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT: return true;
        default: return false;
    }
}

std::string Transfer::hop_url() const {
    char* here = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &here);
    return here != nullptr ? std::string(here) : url;
}

// The special members are defined here because destroying the unique_ptr needs the complete
// Transfer, which the header only declares.
Response::Response(std::unique_ptr<Transfer> t) : transfer_(std::move(t)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::uint16_t Response::status() const { return transfer_->status; }
const std::string& Response::url() const { return transfer_->effective_url; }
const std::vector<Header>& Response::headers() const { return transfer_->headers; }

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const Header& h : transfer_->headers) {
        if (h.name.size() == name.size() && strncasecmp(h.name.data(), name.data(), name.size()) == 0) {
            return std::string_view(h.value);
        }
    }
    return std::nullopt;
}

// A finished transfer counts as ready, since suspending after its last wake would leave the reader
// parked.
bool Response::ChunkAwaiter::await_ready() const noexcept { return !t_.buffer.empty() || t_.done; }

void Response::ChunkAwaiter::await_suspend(std::coroutine_handle<> h) noexcept { t_.waiter = h; }

expected<std::optional<std::string_view>, Error> Response::ChunkAwaiter::await_resume() {
    if (!t_.buffer.empty()) {
        // The swap keeps the returned view's bytes in `current` while new data goes to `buffer`;
        // the next chunk replaces them.
        t_.current.swap(t_.buffer);
        t_.buffer.clear();
        if (t_.paused && !t_.done) {
            // Cleared before curl_easy_pause, which may run the write callback inside the call;
            // clearing it later could erase a new pause. Resetting `last_byte` keeps the reader's
            // own delay out of the stall time.
            t_.paused = false;
            t_.last_byte = std::chrono::steady_clock::now();
            // May deliver more data at once, into the now empty buffer.
            curl_easy_pause(t_.easy, CURLPAUSE_CONT);
        }
        return std::optional<std::string_view>(std::string_view(t_.current));
    }
    // A kept redirect answer ends as an empty body whatever the curl code. Further calls after the
    // end give the empty optional again.
    if (t_.done && (t_.code == CURLE_OK || t_.answer_kept) && !t_.abandoned) return std::optional<std::string_view>();
    if (t_.done) return unexpected(t_.error());
    broken_invariant("http response body awaited without data");
}

runtime::Task<expected<std::string, Error>> read_body(Response response, std::size_t limit) {
    std::string out;
    for (;;) {
        auto chunk = co_await response.next_chunk();
        if (!chunk) co_return unexpected(std::move(chunk).error());
        if (!*chunk) co_return out;
        // `out` never exceeds `limit`, so the subtraction cannot wrap. With a limit of 10 and 8
        // bytes held, a chunk of 2 fits and a chunk of 3 fails before it is appended.
        if ((*chunk)->size() > limit - out.size()) co_return unexpected(body_too_large(limit, response.url()));
        out.append(**chunk);
    }
}

Error body_too_large(std::size_t limit, const std::string& url) {
    return Error(ErrorKind::body, "error reading response body: larger than the " + size_text(limit) + " a reply may have",
                 url);
}

}  // namespace qls::http
