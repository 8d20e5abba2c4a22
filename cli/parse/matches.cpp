/*
 * Looks up parsed arguments by id and ends the process when a typed read disagrees with the
 * definition.
 */
#include "parse/matches.hpp"

#include <cstdio>
#include <cstdlib>

namespace qls::parse {

void definition_fault(std::string_view what) {
    std::fprintf(stderr, "internal error: argument '%.*s' read against its definition\n",
                 static_cast<int>(what.size()), what.data());
    // std::_Exit runs no exit handlers and need not flush streams, so the message is flushed
    // first.
    std::fflush(stderr);
    std::_Exit(101);
}

const MatchedArg* Matches::find(std::string_view id) const {
    auto it = args.find(id);
    return it == args.end() ? nullptr : &it->second;
}

bool Matches::explicit_(std::string_view id) const {
    const MatchedArg* m = find(id);
    return m && m->source != ValueSource::default_value;
}

}  // namespace qls::parse
