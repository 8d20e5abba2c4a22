#pragma once
// Shared by the Fabric-family tests: a meta service on the local test server, answering
// what each test sets, and the pieces of a fabric::Error the tests look at.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "fabric/error.hpp"
#include "moj/error.hpp"
#include "support/test_server.hpp"

namespace qls::fabric::test {

// The body or the status one path answers with (every request while the rule stands).
inline std::string rule(std::string_view path, std::string_view body, int status = 200) {
    std::string escaped;
    for (char c : body) {
        if (c == '"' || c == '\\') escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return "{\"path\":\"" + std::string(path) + "\",\"body\":\"" + escaped + "\",\"status\":" +
           std::to_string(status) + "}";
}

inline std::string status_rule(std::string_view path, int status) {
    return "{\"path\":\"" + std::string(path) + "\",\"status\":" + std::to_string(status) + "}";
}

inline const base::Error* base_of(const Error& e) {
    const auto* m = e.get_if<moj::Error>();
    return m ? m->get_if<base::Error>() : nullptr;
}

inline const base::Internal* internal_of(const Error& e) {
    const auto* b = base_of(e);
    return b ? b->get_if<base::Internal>() : nullptr;
}

// The raw request paths of the server's log, in order.
inline std::vector<std::string> paths(const qls::test::TestServer& server) {
    std::vector<std::string> out;
    for (const std::string& line : server.log_lines()) out.push_back(qls::test::TestServer::field(line, "path"));
    return out;
}

}  // namespace qls::fabric::test
