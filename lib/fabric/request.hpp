#pragma once
// The one shape of every meta-service request: a GET through the shared client with
// "Accept: application/json", an error status turned into a status error and the body
// read whole. Internal to this module.
#include <string>
#include <string_view>

#include "core/any_error.hpp"
#include "core/expected.hpp"
#include "runtime/task.hpp"

namespace qls::fabric::detail {

struct Body {
    std::string url;   // the URL that answered (the last of a redirect chain)
    std::string text;  // the whole body
};

// The answer to `url`. Failures are boxed client errors; a final status from 400 to 599 is
// the status error with that status and the URL that answered.
runtime::Task<expected<Body, AnyError>> get_text(std::string url);

}  // namespace qls::fabric::detail
