#pragma once
#include <cstdint>

namespace qls::base {

// No Java runtime satisfies the policy.
struct JvmNotFound {
    std::uint32_t major_version = 0;
    friend bool operator==(const JvmNotFound&, const JvmNotFound&) = default;
};

}  // namespace qls::base
