#pragma once
// Shared by the account tests: one local server standing in for the identity platform,
// Xbox Live, XSTS and the game services, canned answers per path, and the request log read
// back as records.
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "msa/auth_error.hpp"
#include "platform/scratch.hpp"
#include "runtime/block_on.hpp"
#include "support/test_server.hpp"

namespace qls::msa::test {

struct Logged {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string conn;

    // The lookup is case-sensitive. A missing header and an empty one both give "", which is how
    // tests check that a header was not sent.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// A JSON string literal of `text`.
inline std::string quoted(std::string_view text) {
    auto q = json::to_string(std::string(text));
    return q ? *q : std::string();
}

// Base64 (URL-safe, no padding) of `bytes`.
inline std::string base64url(std::string_view bytes) {
    static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // Whole six-bit groups are emitted as soon as they are complete, so at most four bits wait
        // for the next byte. For "{}" the groups are 30, 55 and the leftover 1101 shifted to 52,
        // which gives "e30". Old high bits in acc are harmless because of the mask.
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) out += a[(acc >> (bits -= 6)) & 63];
    }
    if (bits > 0) out += a[(acc << (6 - bits)) & 63];
    return out;
}

// A game access token whose payload names `xuid`.
inline std::string game_token(std::string_view xuid) {
    return "eyJhbGciOiJIUzI1NiJ9." + base64url(std::string(R"({"xuid":)") + quoted(xuid) + "}") + ".c2lnbmF0dXJl";
}

class MsaServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new qls::test::TestServer();
        for (const char* v : {"QLS_MSA_LOGIN_URL", "QLS_XBL_USER_URL", "QLS_XSTS_URL", "QLS_GAME_SERVICES_URL"})
            set_env(v, server_->url());
    }
    static void TearDownTestSuite() {
        while (!env_.empty()) env_.pop_back();  // the variables as they were, last set first
        delete server_;
        server_ = nullptr;
    }
    // Sets `name` for the rest of the suite.
    static void set_env(const char* name, const std::string& value) { env_.emplace_back(name, value); }
    void SetUp() override {
        server_->reset();
        server_->control("/_ctl/log/clear");
    }

    // Answers the next `times` requests for `path` (all, when negative) with `status` and `body`.
    static void answer(std::string_view path, int status, std::string_view body, int times = -1) {
        // Path and body go through quoted(), so a JSON body full of quotes stays one string inside
        // the rule.
        std::string rule = "{\"path\":" + quoted(path) + ",\"status\":" + std::to_string(status) +
                           ",\"body\":" + quoted(body);
        if (times >= 0) rule += ",\"times\":" + std::to_string(times);
        rule += "}";
        server_->faults(rule);
    }

    static std::vector<Logged> requests() {
        std::vector<Logged> out;
        for (const std::string& line : server_->log_lines()) {
            auto r = json::from_text<Logged>(line);
            // An unreadable line fails the test but does not stop the loop, so the remaining
            // records are still returned.
            if (!r) ADD_FAILURE() << "log line: " << r.error().text();
            else out.push_back(std::move(*r));
        }
        return out;
    }
    static std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const Logged& r : requests()) out.push_back(r.path);
        return out;
    }

    static qls::test::TestServer* server_;
    static inline std::deque<platform::test::ScopedEnv> env_;
};
inline qls::test::TestServer* MsaServerTest::server_ = nullptr;

// A short name of an error's variant, with its payload, for table checks.
inline std::string describe(const AuthError& e) {
    // There is no catch-all overload, so a new error variant stops this from compiling until it
    // gets a name here.
    struct V {
        std::string operator()(const AuthError::Declined&) const { return "Declined"; }
        std::string operator()(const AuthError::TimedOut&) const { return "TimedOut"; }
        std::string operator()(const AuthError::OutdatedToken&) const { return "OutdatedToken"; }
        std::string operator()(const AuthError::DoesNotOwnGame&) const { return "DoesNotOwnGame"; }
        std::string operator()(const AuthError::InvalidStatus& s) const {
            return "InvalidStatus " + std::to_string(s.status);
        }
        std::string operator()(const AuthError::Unknown& u) const { return "Unknown " + u.text; }
        std::string operator()(const AuthError::Internal& i) const {
            std::string kind = i.error.kind() == ErrorKind::http ? "http" : i.error.kind() == ErrorKind::json ? "json" : "other";
            return "Internal " + kind;
        }
    };
    return std::visit(V{}, e.value);
}

}  // namespace qls::msa::test

template <>
struct qls::json::Record<qls::msa::test::Logged> {
    using T = qls::msa::test::Logged;
    static constexpr std::string_view name = "Logged";
    // A log line must carry all five keys to become a record; otherwise requests() reports it as a
    // failure.
    static constexpr auto members =
        std::make_tuple(json::required("method", &T::method), json::required("path", &T::path),
                        json::required("headers", &T::headers), json::required("body", &T::body),
                        json::required("conn", &T::conn));
};
