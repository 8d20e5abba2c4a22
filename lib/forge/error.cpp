/*
 * Reaches the base installer's error through the Mojang error that wraps it, giving null if either
 * layer holds something else, and builds internal errors.
 */
#include "forge/error.hpp"

namespace qls::forge {

const base::Error* Error::base_error() const noexcept {
    const auto* moj = get_if<moj::Error>();
    return moj ? moj->get_if<base::Error>() : nullptr;
}

base::Error Error::download_libraries(const http::Error& error) {
    return base::Error{base::Internal{error.to_any(), "download forge libraries"}};
}

Error Error::internal(AnyError error, std::string origin) {
    return base::Error{base::Internal{std::move(error), std::move(origin)}};
}

}  // namespace qls::forge
