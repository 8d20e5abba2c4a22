/*
 * Sends HTTP and HTTPS requests through libcurl on the runtime loop and returns a response once
 * its head has arrived, while the body may still be coming in. A coroutine creates a Transfer,
 * configures its easy handle, adds it to the loop and sleeps; the callbacks then fill that
 * Transfer and wake the coroutine. The same callbacks judge redirects, pause a body that is read
 * too slowly and end a stalled transfer. Settings, connection pool and locks sit in one state
 * object shared by the client and its transfers.
 */
#include "http/client.hpp"

#include "core/endpoints.hpp"
#include "http/redirect_policy.hpp"
#include "http/silent_servers.hpp"
#include "http/transfer.hpp"
#include "runtime/loop.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace qls::http {

// Held through a shared_ptr by the client and by each transfer, so it outlives the last transfer
// that uses its share handle. Its address must not change after build(), because libcurl keeps a
// raw pointer to it for the lock callbacks.
struct ClientState {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
    std::string user_agent;
    std::vector<std::string> default_headers;
    std::chrono::seconds connect_timeout{};
    std::chrono::seconds stall_timeout{};
    std::string ca_file;  // empty: none
    std::string ca_dir;   // empty: none

    ~ClientState() {
        // The destructor body runs before the members are destroyed, so the mutexes still exist if
        // libcurl calls the lock callbacks during cleanup.
        if (share != nullptr) curl_share_cleanup(share);
    }
};

namespace {

// libcurl names the kind of shared data, which is the index of its mutex. The access mode is
// ignored: shared access also locks exclusively.
void share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ClientState*>(user)->locks[data].lock();
}
void share_unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<ClientState*>(user)->locks[data].unlock();
}

// Accepts only a regular file that the process may read, so a directory or a file without read
// permission counts as no certificate file.
bool is_readable_file(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}
bool is_dir(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

// Called by libcurl for each header line, including status lines and the blank line that ends a
// head. Returning len lets the transfer go on; returning 0 makes libcurl abort it, which is used
// on purpose for redirects that must not be followed.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    // Feeds the stall watch in on_progress.
    t->last_byte = std::chrono::steady_clock::now();
    t->heard = true;
    if (t->head_ready) return len;  // trailers
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // A status line begins a new head, after an interim answer or a redirect, so what was gathered
    // from the earlier one is dropped and only the last head reaches the response.
    if (line.starts_with("HTTP/")) {
        t->pending_headers.clear();
        t->pending_location.reset();
        return len;
    }
    if (line.empty()) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        // After a 1xx answer the real head is still to come; its status line clears the headers
        // gathered so far.
        if (code < 200) return len;  // interim answer
        if (code >= 300 && code < 400 && t->pending_location) {
            // libcurl follows it next, unless the policy says otherwise.
            char* here = nullptr;
            curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &here);
            // The Location is judged against the URL of the current hop, not the first one, since
            // a chain may already have moved to another host. Whether the request carries
            // credentials is part of the decision.
            RedirectCheck check = check_redirect(here != nullptr ? here : t->url, *t->pending_location,
                                                 t->carries_credentials);
            switch (check.verdict) {
                // Clearing heard makes the next hop count as unanswered until its own first header
                // line arrives.
                case RedirectVerdict::follow: t->heard = false; return len;  // the next hop's server
                // The abort surfaces as a failed transfer; the stored reason tells why.
                case RedirectVerdict::refuse: t->refused_redirect = std::move(check.reason); return 0;
                case RedirectVerdict::keep_answer:
                    // The redirect answer is the response; its body is not read.
                    t->finish_head();
                    // Marks the abort caused by returning 0 as intended, since the answer has
                    // already been delivered.
                    t->answer_kept = true;
                    t->wake();
                    return 0;
            }
        }
        t->finish_head();
        t->wake();
        return len;
    }
    const size_t colon = line.find(':');
    // A line with no colon or an empty name is skipped and does not fail the transfer.
    if (colon == std::string_view::npos || colon == 0) return len;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // With several Location headers the first one counts for the redirect check; all of them still
    // appear among the response headers.
    if (name.size() == 8 && strncasecmp(name.data(), "location", 8) == 0 && !t->pending_location)
        t->pending_location = std::string(value);
    t->pending_headers.push_back(Header{std::string(name), std::string(value)});
    return len;
}

// Appends body bytes to the transfer's buffer and wakes its reader. When the buffer is full it
// pauses the transfer, so a slow reader bounds the memory used.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    t->last_byte = std::chrono::steady_clock::now();
    // Body bytes mean that the head is over, even if no blank line completed it, so it is finished
    // before the waiting coroutine is woken.
    if (!t->head_ready) {
        t->finish_head();
    }
    // Nothing is appended here because libcurl delivers the same bytes again once the transfer is
    // resumed. The size is tested before appending, so the buffer can exceed the limit by up to
    // one chunk.
    if (t->buffer.size() >= Transfer::max_buffered) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->buffer.append(data, len);
    t->wake();
    return len;
}

// Called by libcurl once the connection is made or reused, before the request is sent.
int on_connected(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    // The stall clock starts now, so time spent connecting does not count as silence.
    t->last_byte = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

// Called by libcurl at least once a second (the low-speed check keeps a timer running).
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->connected) return 0;  // bounded by the connect time-out alone
    const auto now = std::chrono::steady_clock::now();
    if (t->paused) t->last_byte = now;  // the reader is behind, not the server
    // With a stall time-out of 30 seconds, 29 seconds of silence passes and exactly 30 ends the
    // transfer.
    if (now - t->last_byte < t->stall_timeout) return 0;
    // Any abort from this callback looks the same to libcurl; the flag records that a stall was
    // the cause. The nonzero return is what aborts.
    t->stalled = true;
    return 1;
}

// Header names are compared without regard to case and in full length, so "accept" matches
// "Accept" but not "Accept-Language".
bool sets_header(const Request& req, std::string_view name) {
    for (const auto& header : req.headers) {
        if (header.first.size() == name.size() && strncasecmp(header.first.data(), name.data(), name.size()) == 0)
            return true;
    }
    return false;
}

// Sets up the easy handle of one request; false when libcurl refuses an option.
bool configure(Transfer& t, const ClientState& st, const Request& req) {
    CURL* e = t.easy;
    bool ok = true;
    // One refused option makes the whole result false, and a later success cannot reset it.
    auto set = [&ok](CURLcode c) { ok = ok && c == CURLE_OK; };
    // A header the request sets itself replaces the default of that name (curl would send both).
    for (const std::string& h : st.default_headers) {
        if (!sets_header(req, std::string_view(h).substr(0, h.find(':'))))
            t.header_list = curl_slist_append(t.header_list, h.c_str());
    }
    for (const auto& [name, value] : req.headers) {
        // In libcurl's header list "Name;" sends a header with an empty value, whereas "Name:"
        // would remove the header.
        std::string line = name + (value.empty() ? ";" : ": " + value);
        t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    const bool has_body = req.method == "POST" || !req.body.empty();
    // An empty Expect entry stops libcurl from sending "Expect: 100-continue" and waiting for the
    // interim answer before the body.
    if (has_body) t.header_list = curl_slist_append(t.header_list, "Expect:");
    set(curl_easy_setopt(e, CURLOPT_URL, t.url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, st.user_agent.c_str()));
    set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)));
    set(curl_easy_setopt(e, CURLOPT_SHARE, st.share));
    set(curl_easy_setopt(e, CURLOPT_CAINFO, st.ca_file.empty() ? nullptr : st.ca_file.c_str()));
    set(curl_easy_setopt(e, CURLOPT_CAPATH, st.ca_dir.empty() ? nullptr : st.ca_dir.c_str()));
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    // Connecting includes the TLS handshake. The stall watch runs in the progress callback
    // once connected; a low-speed check that can never trip makes libcurl call it every
    // second, also while nothing arrives.
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(st.connect_timeout.count())));
    set(curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(max_http_timeout.count())));
    set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress));
    set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t));
    set(curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &on_connected));
    set(curl_easy_setopt(e, CURLOPT_PREREQDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    // Waiting for a connection that may multiplex only pays over TLS, where HTTP/2 can be
    // agreed on; over plain HTTP (HTTP/1.1) it would queue every request of a host behind
    // the first one until that one is answered.
    set(curl_easy_setopt(e, CURLOPT_PIPEWAIT, strncasecmp(t.url.c_str(), "https://", 8) == 0 ? 1L : 0L));
    set(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024));
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    if (req.method == "GET") {
        set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    } else if (req.method == "HEAD") {
        set(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
    } else {
        if (req.method != "POST") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str()));
    }
    // libcurl does not copy the data given as CURLOPT_POSTFIELDS, so t.body must stay unchanged
    // until the transfer ends. The explicit size allows zero bytes within the body.
    if (has_body) {
        set(curl_easy_setopt(e, CURLOPT_POST, 1L));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size())));
        set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data()));
        if (req.method != "POST") set(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str()));
    }
    return ok;
}

// Suspends the coroutine until the head is ready or the transfer has ended, whichever comes first.
// It stores a single handle in the transfer, so only one coroutine may wait at a time, and the
// transfer must outlive the wait.
struct HeadAwaiter {
    Transfer& t;
    bool await_ready() const noexcept { return t.head_ready || t.done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { t.waiter = h; }
    void await_resume() const noexcept {}
};

// Runs one request up to its response head. The state is taken by value, so it stays alive in the
// coroutine frame and then in the transfer, even if the Client is gone by the time the task runs.
runtime::Task<expected<Response, Error>> start(std::shared_ptr<ClientState> st, Request req) {
    if (!is_allowed_url(req.url)) {
        co_return unexpected(Error(ErrorKind::builder, "URL scheme is not allowed (only http and https)", req.url));
    }
    // A server remembered as silent is answered with an error at once, which spares the caller
    // another full time-out.
    if (auto silent = silent_server_error(req.url)) co_return unexpected(std::move(*silent));
    auto t = std::make_unique<Transfer>();
    t->client = std::move(st);
    // The URL and body move into the transfer because libcurl and the callbacks work on them after
    // this request object has been used.
    t->url = std::move(req.url);
    t->body = std::move(req.body);
    t->carries_credentials = req.carries_credentials;
    t->connect_timeout = t->client->connect_timeout;
    t->stall_timeout = t->client->stall_timeout;
    t->easy = curl_easy_init();
    if (t->easy == nullptr || !configure(*t, *t->client, req)) {
        co_return unexpected(Error(ErrorKind::builder, "cannot set up the transfer", t->url));
    }
    runtime::Loop& loop = runtime::Loop::require();
    t->loop = &loop;
    // The loop gets a raw pointer; the unique_ptr in this frame, and later the Response, keeps the
    // transfer alive.
    loop.add_transfer(t->easy, t.get());
    co_await HeadAwaiter{*t};
    // The head is tested first: a transfer that ended after its head, such as a redirect kept as
    // the answer, still yields a response.
    if (t->head_ready) {
        remember_answered(t->effective_url);
        co_return Response(std::move(t));
    }
    Error failed = t->error();
    // Only a hop that gave no answer is remembered, and under the URL of that hop, so a redirect's
    // target is not confused with the server that sent the redirect.
    if (t->got_no_answer()) remember_silent(t->hop_url(), failed.kind());
    co_return unexpected(std::move(failed));
}

}  // namespace

bool is_allowed_url(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

runtime::Task<expected<Response, Error>> Client::send(Request request) const {
    return start(state_, std::move(request));
}

ClientConfig http_client_builder() {
    ClientConfig c;
    c.user_agent = user_agent;
    c.default_headers = {"Accept: */*"};
    c.connect_timeout = http_timeout(HttpTimeout::connect);
    c.stall_timeout = http_timeout(HttpTimeout::stall);
    return c;
}

expected<Client, Error> ClientConfig::build() const {
    // Initialised once per process, with later callers waiting for the first. A failure is kept as
    // well, so each later build() reports it again.
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) {
        return unexpected(Error(ErrorKind::builder, std::string("cannot initialise libcurl: ") +
                                                        curl_easy_strerror(global)));
    }
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if ((info->features & CURL_VERSION_SSL) == 0) {
        return unexpected(Error(ErrorKind::builder, "libcurl was built without TLS support"));
    }
    auto st = std::make_shared<ClientState>();
    st->user_agent = user_agent;
    st->default_headers = default_headers;
    // The lower bound matters for both: libcurl takes a connect time-out of 0 as its own default,
    // and a stall time-out of 0 would end a transfer at its first progress call after connecting.
    st->connect_timeout = std::clamp(connect_timeout, std::chrono::seconds(1), max_http_timeout);
    st->stall_timeout = std::clamp(stall_timeout, std::chrono::seconds(1), max_http_timeout);
    // The certificate store: the OpenSSL variables when set, else libcurl's default.
    const std::string cert_file = env("SSL_CERT_FILE");
    const std::string cert_dir = env("SSL_CERT_DIR");
    // Setting either variable replaces libcurl's defaults entirely: with only SSL_CERT_FILE set,
    // ca_dir stays empty. A path that does not exist is an error and not a reason to fall back.
    if (!cert_file.empty() || !cert_dir.empty()) {
        if (!cert_file.empty() && !is_readable_file(cert_file)) {
            return unexpected(Error(ErrorKind::builder, "certificate store not found: " + cert_file));
        }
        if (!cert_dir.empty() && !is_dir(cert_dir)) {
            return unexpected(Error(ErrorKind::builder, "certificate store not found: " + cert_dir));
        }
        st->ca_file = cert_file;
        st->ca_dir = cert_dir;
    } else {
        // The built-in paths of libcurl may not exist on this system, so each is used only after a
        // check on disk.
        if (info->cainfo != nullptr && is_readable_file(info->cainfo)) st->ca_file = info->cainfo;
        if (info->capath != nullptr && is_dir(info->capath)) st->ca_dir = info->capath;
        // Failing here gives one clear message instead of a certificate error on every HTTPS
        // request.
        if (st->ca_file.empty() && st->ca_dir.empty()) {
            return unexpected(Error(ErrorKind::builder, "no system certificate store found"));
        }
    }
    st->share = curl_share_init();
    if (st->share == nullptr) return unexpected(Error(ErrorKind::builder, "cannot create the connection pool"));
    // The lock callbacks and their user pointer are installed before any data is shared.
    // Connections, TLS sessions and DNS results are then common to all transfers of this client.
    bool ok = curl_share_setopt(st->share, CURLSHOPT_LOCKFUNC, &share_lock) == CURLSHE_OK &&
              curl_share_setopt(st->share, CURLSHOPT_UNLOCKFUNC, &share_unlock) == CURLSHE_OK &&
              curl_share_setopt(st->share, CURLSHOPT_USERDATA, st.get()) == CURLSHE_OK &&
              curl_share_setopt(st->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
              curl_share_setopt(st->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
              curl_share_setopt(st->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    // Returning drops the last reference to the state, whose destructor frees the share handle.
    if (!ok) return unexpected(Error(ErrorKind::builder, "cannot set up the connection pool"));
    return Client(std::move(st));
}

// Builds the process-wide client on first use and returns a copy of it.
expected<Client, Error> shared_http_client() {
    static std::atomic<const Client*> slot{nullptr};
    static std::mutex init;
    if (const Client* c = slot.load(std::memory_order_acquire)) return *c;
    std::lock_guard lock(init);
    // Another thread may have built the client while this one waited for the lock. Relaxed order
    // is enough because the mutex already orders the two.
    if (const Client* c = slot.load(std::memory_order_relaxed)) return *c;
    expected<Client, Error> built = http_client_builder().build();
    // A failure is not stored, so the next call tries to build again.
    if (!built) return unexpected(std::move(built).error());
    // Never freed: the slot lives until the process ends.
    const Client* c = new Client(std::move(*built));
    // The release store pairs with the acquire load above, so a thread that sees the pointer also
    // sees the finished Client.
    slot.store(c, std::memory_order_release);
    return *c;
}

}  // namespace qls::http
