#pragma once
// Unicode-aware classes for patterns from documents. The engine reads \d, \w, \s and the
// POSIX classes as ASCII; this rewrites them, inside and outside brackets, into the Unicode
// property classes the engine does know, before the pattern is compiled. Everything else is
// kept byte for byte, so a pattern without such classes comes back unchanged.
//
// The engine's \b (and \B) stays a boundary between ASCII word characters: it has no
// Unicode form, and a class cannot stand in for a boundary.
#include <string>
#include <string_view>

namespace qls {

std::string unicode_classes(std::string_view pattern);

}  // namespace qls
