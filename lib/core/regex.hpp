#pragma once
// Regular expressions that come from documents and options: compiled once when read,
// kept with their source text (which is what gets written back).
//
// The engine runs in linear time in the subject, so a pattern from a downloaded
// document can never stall a match. It never writes to standard error.
#include <memory>
#include <string>
#include <string_view>

#include "core/expected.hpp"

namespace re2 {
class RE2;
}

namespace qls {

// What a regular-expression member expects, for the "invalid type: <found>, expected ..." error.
inline constexpr std::string_view regex_expecting = "a string regex";

class Regex {
public:
    // The empty expression, which matches every subject (what a record holds before a
    // reader fills it in).
    Regex() = default;

    // Compiles `source` exactly as given (no anchors or flags added): case-sensitive,
    // "^"/"$" only at the ends of the subject, "." not matching a line feed, Unicode-aware
    // \d, \w, \s and POSIX classes (the word boundary \b stays ASCII), groups
    // nested at most 250 deep, compiled form within 10485760 bytes. A failure gives
    // the message shown to users: the framed "regex parse error:" text for a syntax
    // fault, "Compiled regex exceeds size limit of 10485760 bytes." or
    // "error building NFA".
    static expected<Regex, std::string> compile(std::string_view source);

    const std::string& source() const { return source_; }

    // Whether the expression matches anywhere in `subject` (unanchored unless the
    // expression anchors itself).
    bool search(std::string_view subject) const;

    // Two expressions are the same when their source texts are.
    friend bool operator==(const Regex& a, const Regex& b) { return a.source_ == b.source_; }

private:
    Regex(std::string source, std::shared_ptr<const re2::RE2> compiled)
        : source_(std::move(source)), compiled_(std::move(compiled)) {}

    std::string source_;
    std::shared_ptr<const re2::RE2> compiled_;  // immutable, safe to share between copies and threads
};

}  // namespace qls
