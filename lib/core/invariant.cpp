#include "core/invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace qls {

void broken_invariant(std::string_view what) noexcept {
    std::fprintf(stderr, "quillstone: internal failure: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace qls
