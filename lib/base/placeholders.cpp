/*
 * Substitutes `${name}` markers in one text or in a list of texts. The public overloads differ
 * only in where values come from, a table or a callback, and share a single left-to-right scan
 * that builds a new string.
 */
#include "base/placeholders.hpp"

#include <utility>

namespace qls::base {
namespace {

template <class Find>
std::string replace_with(std::string_view text, const Find& find) {
    std::string out;
    std::size_t pos = 0;  // start of the text not yet copied to `out`
    while (true) {
        const std::size_t open = text.find("${", pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open + 2);
        if (close == std::string_view::npos) break;
        // With x set to 1 and y unknown, "-D${x}=${y}" becomes "-D1=${y}".
        const auto value = find(text.substr(open + 2, close - open - 2));
        if (value) {
            out.append(text, pos, open - pos);
            out.append(*value);
        } else {
            // An unknown placeholder is copied through its "}", nested text included: in "${a${b}"
            // the name is "a${b", and b alone is never looked up.
            out.append(text, pos, close + 1 - pos);
        }
        pos = close + 1;
    }
    out.append(text, pos, std::string_view::npos);
    return out;
}

template <class Find>
void replace_all_with(std::vector<std::string>& texts, const Find& find) {
    for (std::string& text : texts) {
        // Texts without a marker are not rebuilt.
        if (text.find("${") == std::string::npos) continue;
        text = replace_with(text, find);
    }
}

}  // namespace

void PlaceholderValues::set(std::string name, std::string value) {
    values_.insert_or_assign(std::move(name), std::move(value));
}

std::optional<std::string_view> PlaceholderValues::find(std::string_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    // The view points into the table, so setting the same name again can invalidate it.
    return std::string_view(it->second);
}

std::string replace_placeholders(std::string_view text, const PlaceholderValues& values) {
    return replace_with(text, [&](std::string_view name) { return values.find(name); });
}

std::string replace_placeholders(std::string_view text, const PlaceholderLookup& lookup) {
    return replace_with(text, lookup);
}

void replace_placeholders(std::vector<std::string>& texts, const PlaceholderValues& values) {
    replace_all_with(texts, [&](std::string_view name) { return values.find(name); });
}

void replace_placeholders(std::vector<std::string>& texts, const PlaceholderLookup& lookup) {
    replace_all_with(texts, lookup);
}

}  // namespace qls::base
