#pragma once
#include <string>

#include "core/any_error.hpp"
#include "core/expected.hpp"

namespace qls::platform {

// The machine's host name (gethostname).
expected<std::string, AnyError> host_name();

}  // namespace qls::platform
