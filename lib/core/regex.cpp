#include "core/regex.hpp"

#include <re2/re2.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/regex_error_text.hpp"
#include "core/regex_unicode_classes.hpp"

namespace qls {
namespace {

constexpr std::size_t kNestLimit = 250;
constexpr std::int64_t kSizeLimit = 10485760;
constexpr std::size_t kMaxLocateTries = 64;

const char* const kSizeLimitText = "Compiled regex exceeds size limit of 10485760 bytes.";
const char* const kBuildFailedText = "error building NFA";

RE2::Options engine_options() {
    RE2::Options options;  // UTF-8, case-sensitive, "." not matching "\n", "$" only at the end
    options.set_log_errors(false);
    // The engine gives two thirds of its budget to the forward program (and its match
    // cache), so this holds the compiled program to the size limit.
    options.set_max_mem(kSizeLimit * 3 / 2);
    return options;
}

const RE2::Options& options() {
    static const RE2::Options o = engine_options();
    return o;
}

// For locating a fault: a prefix that parses gives up at once instead of compiling in
// full, so probing stays cheap however large the pattern.
const RE2::Options& probe_options() {
    static const RE2::Options o = [] {
        RE2::Options p = engine_options();
        p.set_max_mem(4096);
        return p;
    }();
    return o;
}

// What a structural scan of the pattern finds: groups nested too deep, a ")" without
// its "(", or the innermost "(" left open. Escapes, \Q...\E and classes are skipped so
// that their brackets do not count.
struct Structure {
    std::optional<std::size_t> too_deep;
    std::optional<std::size_t> unmatched_close;
    std::optional<std::size_t> unclosed_open;
    std::optional<std::size_t> unclosed_class;
};

std::size_t skip_class(std::string_view p, std::size_t i, bool& closed) {
    // p[i] == '['
    ++i;
    if (i < p.size() && p[i] == '^') ++i;
    if (i < p.size() && p[i] == ']') ++i;  // a leading "]" is literal
    while (i < p.size()) {
        if (p[i] == '\\') {
            i += 2;
        } else if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            std::size_t close = p.find(":]", i + 2);
            i = close == std::string_view::npos ? i + 1 : close + 2;
        } else if (p[i] == ']') {
            closed = true;
            return i + 1;
        } else {
            ++i;
        }
    }
    closed = false;
    return p.size();
}

Structure scan(std::string_view p) {
    Structure s;
    std::vector<std::size_t> open;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 < p.size() && p[i + 1] == 'Q') {
                std::size_t e = p.find("\\E", i + 2);
                i = e == std::string_view::npos ? p.size() : e + 2;
            } else {
                i += 2;
            }
        } else if (c == '[') {
            bool closed = false;
            // A class is one level deeper than the group around it.
            if (open.size() + 1 > kNestLimit && !s.too_deep) s.too_deep = i;
            std::size_t next = skip_class(p, i, closed);
            if (!closed && !s.unclosed_class) s.unclosed_class = i;
            i = next;
        } else if (c == '(') {
            open.push_back(i);
            if (open.size() > kNestLimit && !s.too_deep) s.too_deep = i;
            ++i;
        } else if (c == ')') {
            if (open.empty()) {
                if (!s.unmatched_close) s.unmatched_close = i;
            } else {
                open.pop_back();
            }
            ++i;
        } else {
            ++i;
        }
    }
    if (!open.empty()) s.unclosed_open = open.back();
    return s;
}

struct Span {
    std::size_t begin;
    std::size_t end;
};

std::size_t char_length_at(std::string_view p, std::size_t at) {
    if (at >= p.size()) return 0;
    std::size_t n = 1;
    while (at + n < p.size() && (static_cast<unsigned char>(p[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

Span one_char(std::string_view p, std::size_t at) { return {at, at + char_length_at(p, at)}; }

Span last_char(std::string_view p) {
    std::size_t at = p.size();
    while (at > 0) {
        --at;
        if ((static_cast<unsigned char>(p[at]) & 0xC0) != 0x80) break;
    }
    return one_char(p, at);
}

// The engine names the offending text but not where it stands. The fault is at the
// first occurrence whose prefix, cut right after it, fails the same way: the parse
// of that prefix runs exactly as the full parse did up to there.
Span locate(std::string_view p, const RE2& failed, const Structure& structure) {
    const std::string& arg = failed.error_arg();
    switch (failed.error_code()) {
        case RE2::ErrorMissingBracket:
            if (structure.unclosed_class) return one_char(p, *structure.unclosed_class);
            break;
        case RE2::ErrorMissingParen:
            if (structure.unclosed_open) return one_char(p, *structure.unclosed_open);
            break;
        case RE2::ErrorUnexpectedParen:
            if (structure.unmatched_close) return one_char(p, *structure.unmatched_close);
            break;
        case RE2::ErrorTrailingBackslash:
            return last_char(p);
        default:
            break;
    }
    if (arg.empty()) return last_char(p);
    std::size_t first = p.find(arg);
    if (first == std::string_view::npos) return last_char(p);
    std::size_t at = first;
    for (std::size_t tries = 0; at != std::string_view::npos && tries < kMaxLocateTries; ++tries) {
        const std::string_view prefix = p.substr(0, at + arg.size());
        RE2 probe(re2::StringPiece(prefix.data(), prefix.size()), probe_options());
        if (!probe.ok() && probe.error_code() == failed.error_code() && probe.error_arg() == arg)
            return {at, at + arg.size()};
        at = p.find(arg, at + 1);
    }
    return {first, first + arg.size()};
}

// The engine's own description of the fault, without the offending text it appends.
std::string description(const RE2& failed) {
    std::string text = failed.error();
    const std::string suffix = ": " + failed.error_arg();
    if (!failed.error_arg().empty() && text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.resize(text.size() - suffix.size());
    return text;
}

bool is_syntax_fault(const RE2& failed) {
    switch (failed.error_code()) {
        case RE2::ErrorPatternTooLarge:
        case RE2::ErrorInternal:
        case RE2::NoError:
            return false;
        default:
            return true;
    }
}

// The message shown for a pattern that failed to compile.
std::string failure_text(std::string_view source, const RE2& failed, const Structure& structure) {
    switch (failed.error_code()) {
        case RE2::ErrorPatternTooLarge:
            return kSizeLimitText;
        case RE2::ErrorInternal:
        case RE2::NoError:
            return kBuildFailedText;
        default: {
            const Span span = locate(source, failed, structure);
            return regex_syntax_error_text(source, span.begin, span.end, description(failed));
        }
    }
}

}  // namespace

expected<Regex, std::string> Regex::compile(std::string_view source) {
    const Structure structure = scan(source);
    if (structure.too_deep) {
        return unexpected(regex_syntax_error_text(source, *structure.too_deep,
                                                  *structure.too_deep + 1,
                                                  "exceeds the nesting limit of 250"));
    }
    // The engine compiles the Unicode-aware form; a pattern without classes is the same text.
    const std::string unicode = unicode_classes(source);
    auto compiled = std::make_shared<const RE2>(unicode, options());
    if (compiled->ok()) return Regex(std::string(source), std::move(compiled));
    if (!is_syntax_fault(*compiled)) return unexpected(failure_text(source, *compiled, structure));

    // A syntax fault is described and located in the pattern as written, which the
    // rewriting leaves exactly as faulty as it was.
    auto as_written = std::make_shared<const RE2>(re2::StringPiece(source.data(), source.size()), options());
    if (as_written->ok()) return Regex(std::string(source), std::move(as_written));
    return unexpected(failure_text(source, *as_written, structure));
}

bool Regex::search(std::string_view subject) const {
    if (!compiled_) return true;
    return RE2::PartialMatch(re2::StringPiece(subject.data(), subject.size()), *compiled_);
}

}  // namespace qls
