#pragma once
// Opening an address in the user's web browser.
#include <string_view>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// Whether `url` is an absolute http or https address with a host and no space or
// control character: the only kind handed to the browser opener.
bool is_web_url(std::string_view url);

// Runs xdg-open (found on PATH, no shell) with `url` as its one argument. Success once
// it runs: its own failure when it ends within a second with a non-zero status, else
// it is left running (a browser may stay in the foreground). An address that is not
// a web URL is an invalid_input error and nothing is started; a missing xdg-open is
// not_found.
expected<void, AnyError> open_in_browser(std::string_view url);

}  // namespace qls::platform
