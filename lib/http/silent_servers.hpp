#pragma once
// The servers (scheme, host and port) that gave no answer in this run: their name did not
// resolve, the connection was refused or not made in time, or a request got no answer
// before the stall time-out. Later requests to such a server fail at once the same way, so a
// dead server is waited for once per run, not once per document. A server that answered any
// request of the run is never counted: one slow connection among many answered ones does not
// cut a server off. An error status is an answer.
#include "http/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qls::http {

void remember_silent(const std::string& url, ErrorKind kind);
void remember_answered(const std::string& url);

// The failure a request to `url` gets at once, when its server gave no answer earlier.
std::optional<Error> silent_server_error(const std::string& url);

}  // namespace qls::http
