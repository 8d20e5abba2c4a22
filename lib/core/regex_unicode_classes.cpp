#include "core/regex_unicode_classes.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace qls {
namespace {

// A class as members that can stand inside a bracket. `negated` is its complement in the
// same form, or empty when the engine cannot write that complement as bracket members (a
// union of properties has no such complement); it is then written as a negated bracket
// of its own. Every text ends with a property or a range, never with a single character,
// so a "-" written after it stays a literal dash as it was after the class.
struct ClassText {
    std::string_view members;
    std::string_view negated;
};

// Unicode White_Space: the separators, the ASCII controls \t to \r and NEXT LINE.
constexpr std::string_view kSpace = "\\t-\\r\\x{85}\\p{Z}";
constexpr std::string_view kNotSpace =
    "\\x00-\\x08\\x0E-\\x1F\\x{21}-\\x{84}\\x{86}-\\x{9F}\\x{A1}-\\x{167F}\\x{1681}-\\x{1FFF}"
    "\\x{200B}-\\x{2027}\\x{202A}-\\x{202E}\\x{2030}-\\x{205E}\\x{2060}-\\x{2FFF}\\x{3001}-\\x{10FFFF}";
// The engine has no Alphabetic property: letters, letter numbers and the letter-like
// symbols (circled and squared Latin letters) that Unicode counts as alphabetic.
#define QLS_ALPHA \
    "\\p{L}\\p{Nl}\\x{24B6}-\\x{24E9}\\x{1F130}-\\x{1F149}\\x{1F150}-\\x{1F169}\\x{1F170}-\\x{1F189}"
// Word characters: alphabetic, marks, decimal digits, connector punctuation, joiners.
constexpr std::string_view kWord = "\\x{200C}\\x{200D}\\p{M}\\p{Nd}\\p{Pc}" QLS_ALPHA;

constexpr ClassText kDigitClass{"\\p{Nd}", "\\P{Nd}"};
constexpr ClassText kSpaceClass{kSpace, kNotSpace};
constexpr ClassText kWordClass{kWord, {}};

struct PosixClass {
    std::string_view name;
    ClassText text;
};

// Unicode forms of the POSIX classes; punct also takes the symbols, as the ASCII class does
// ("$", "+", "<", "^", "`", "|", "~").
constexpr PosixClass kPosix[] = {
    {"alpha", {QLS_ALPHA, {}}},
    {"alnum", {"\\p{Nd}" QLS_ALPHA, {}}},
    {"digit", kDigitClass},
    {"upper", {"\\x{2160}-\\x{216F}\\x{24B6}-\\x{24CF}\\x{1F130}-\\x{1F149}\\x{1F150}-\\x{1F169}"
               "\\x{1F170}-\\x{1F189}\\p{Lu}",
               {}}},
    {"lower", {"\\x{AA}\\x{BA}\\x{2170}-\\x{217F}\\x{24D0}-\\x{24E9}\\p{Ll}", {}}},
    {"space", kSpaceClass},
    {"blank", {"\\t\\p{Zs}", {}}},
    {"cntrl", {"\\p{Cc}", "\\P{Cc}"}},
    {"punct", {"\\p{P}\\p{S}", {}}},
    {"graph", {"\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}\\p{Cf}\\p{Co}", {}}},
    {"print", {"\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}\\p{Cf}\\p{Co}\\p{Zs}", {}}},
    {"xdigit", {"A-Fa-f\\x{FF21}-\\x{FF26}\\x{FF41}-\\x{FF46}\\p{Nd}", {}}},
    {"word", kWordClass},
    {"ascii", {"\\x00-\\x7F", "\\x{80}-\\x{10FFFF}"}},
};
#undef QLS_ALPHA

std::optional<ClassText> perl_class(char c) {
    switch (c) {
        case 'd': case 'D': return kDigitClass;
        case 's': case 'S': return kSpaceClass;
        case 'w': case 'W': return kWordClass;
        default: return std::nullopt;
    }
}

bool is_negated_perl(char c) { return c == 'D' || c == 'S' || c == 'W'; }

std::optional<ClassText> posix_class(std::string_view name) {
    for (const PosixClass& p : kPosix)
        if (p.name == name) return p.text;
    return std::nullopt;
}

// One member of a bracket: text copied as written, or a class.
struct Member {
    std::string_view raw;
    std::optional<ClassText> cls;
    bool negated = false;
    bool hard() const { return cls && negated && cls->negated.empty(); }
};

struct Bracket {
    bool negated = false;
    std::vector<Member> members;
    std::size_t end = 0;  // just past the closing "]"
};

// Reads the bracket that starts at p[at] == '['; none when it is not closed (the engine
// then reports the pattern as written).
std::optional<Bracket> read_bracket(std::string_view p, std::size_t at) {
    Bracket b;
    std::size_t i = at + 1;
    if (i < p.size() && p[i] == '^') {
        b.negated = true;
        ++i;
    }
    std::size_t raw_from = i;
    auto flush_raw = [&](std::size_t upto) {
        if (upto > raw_from) b.members.push_back({p.substr(raw_from, upto - raw_from), std::nullopt});
    };
    if (i < p.size() && p[i] == ']') ++i;  // a leading "]" is literal
    while (i < p.size()) {
        if (p[i] == ']') {
            flush_raw(i);
            b.end = i + 1;
            return b;
        }
        if (p[i] == '\\' && i + 1 < p.size()) {
            if (auto cls = perl_class(p[i + 1])) {
                flush_raw(i);
                b.members.push_back({p.substr(i, 2), cls, is_negated_perl(p[i + 1])});
                i += 2;
                raw_from = i;
            } else {
                i += 2;
            }
            continue;
        }
        if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            const std::size_t close = p.find(":]", i + 2);
            if (close != std::string_view::npos) {
                std::string_view name = p.substr(i + 2, close - i - 2);
                const bool negated = name.starts_with('^');
                if (negated) name.remove_prefix(1);
                if (auto cls = posix_class(name)) {
                    flush_raw(i);
                    b.members.push_back({p.substr(i, close + 2 - i), cls, negated});
                    i = close + 2;
                    raw_from = i;
                    continue;
                }
            }
        }
        ++i;
    }
    return std::nullopt;
}

void append_members(std::string& out, const Member& m) {
    if (!m.cls) out += m.raw;
    else out += m.negated ? m.cls->negated : m.cls->members;
}

// Writes a bracket with its classes in Unicode form. A negated union cannot be a member of
// another bracket, so a bracket holding one becomes the alternation of its other members'
// bracket and one negated bracket per such class; in a negated bracket that would be an
// intersection, which the engine cannot write, so such a bracket keeps its ASCII classes.
void write_bracket(std::string& out, std::string_view p, std::size_t at, const Bracket& b) {
    std::vector<const Member*> hard;
    std::string rest;
    bool after_hard = false;
    for (const Member& m : b.members) {
        if (m.hard()) {
            hard.push_back(&m);
            after_hard = true;
            continue;
        }
        // A dash that followed the class now follows the member before it: keep it literal.
        if (after_hard && !m.cls && m.raw.starts_with('-')) {
            rest += "\\-";
            rest += m.raw.substr(1);
        } else if (rest.empty() && !m.cls && m.raw.starts_with('^')) {
            rest += "\\";
            rest += m.raw;
        } else {
            append_members(rest, m);
        }
        after_hard = false;
    }
    if (hard.empty()) {
        out += b.negated ? "[^" : "[";
        out += rest;
        out += ']';
        return;
    }
    if (b.negated) {
        if (hard.size() == 1 && rest.empty()) {
            out += '[';
            out += hard.front()->cls->members;
            out += ']';
        } else {
            out += p.substr(at, b.end - at);
        }
        return;
    }
    if (hard.size() == 1 && rest.empty()) {
        out += "[^";
        out += hard.front()->cls->members;
        out += ']';
        return;
    }
    out += "(?:";
    bool first = true;
    if (!rest.empty()) {
        out += '[';
        out += rest;
        out += ']';
        first = false;
    }
    for (const Member* m : hard) {
        if (!first) out += '|';
        out += "[^";
        out += m->cls->members;
        out += ']';
        first = false;
    }
    out += ')';
}

}  // namespace

std::string unicode_classes(std::string_view p) {
    std::string out;
    out.reserve(p.size());
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char e = p[i + 1];
            if (e == 'Q') {  // a literal run up to \E
                const std::size_t stop = p.find("\\E", i + 2);
                const std::size_t end = stop == std::string_view::npos ? p.size() : stop + 2;
                out += p.substr(i, end - i);
                i = end;
            } else if (auto cls = perl_class(e)) {
                if (!is_negated_perl(e)) {
                    out += '[';
                    out += cls->members;
                } else if (!cls->negated.empty()) {
                    out += '[';
                    out += cls->negated;
                } else {
                    out += "[^";
                    out += cls->members;
                }
                out += ']';
                i += 2;
            } else {
                out += p.substr(i, 2);
                i += 2;
            }
        } else if (c == '[') {
            if (auto bracket = read_bracket(p, i)) {
                write_bracket(out, p, i, *bracket);
                i = bracket->end;
            } else {
                out += p.substr(i);
                i = p.size();
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace qls
