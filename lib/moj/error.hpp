#pragma once
// moj::Error: a failure of the Mojang installer. Most are the base installer's (its
// manifest and metadata downloads fail as base errors too); one is its own.
#include "base/error.hpp"

#include <string>
#include <utility>
#include <variant>

namespace qls::moj {

// The LWJGL version asked for with the fix cannot be applied.
struct LwjglFixNotFound {
    std::string version;
};

struct Error {
    // Implicit, so a base failure passes up as it is.
    Error(base::Error error) : value(std::in_place_index<0>, std::move(error)) {}
    Error(LwjglFixNotFound error) : value(std::in_place_index<1>, std::move(error)) {}

    std::variant<base::Error, LwjglFixNotFound> value;

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
};

}  // namespace qls::moj
