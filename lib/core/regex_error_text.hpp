#pragma once
// The user-facing text of a regular-expression syntax fault: the pattern shown with
// the offending part marked by "^", framed and numbered when it spans several lines.
#include <cstddef>
#include <string>
#include <string_view>

namespace qls {

// `begin`/`end` are byte offsets of the offending part (end exclusive; an empty part
// is still marked with one "^"). Columns count characters, not bytes.
std::string regex_syntax_error_text(std::string_view pattern, std::size_t begin, std::size_t end,
                                    std::string_view description);

}  // namespace qls
