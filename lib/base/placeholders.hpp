#pragma once
// `${name}` placeholders of launch-argument templates. Each layer of installers replaces the
// names it knows and leaves the others as written for the layer above.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qls::base {

// The value of a placeholder name, or nothing to leave the placeholder as written.
using PlaceholderLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// A table of placeholder values by name.
class PlaceholderValues {
public:
    // Sets (or replaces) the value of `name`.
    void set(std::string name, std::string value);
    std::optional<std::string_view> find(std::string_view name) const;
    std::size_t size() const { return values_.size(); }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// Replaces every placeholder that has a value, in one scan from the start: the name runs
// from "${" to the first "}" after it; a "${" without a later "}" ends the scan. A replaced
// value is never scanned again, so a value holding "${x}" stays as it is.
std::string replace_placeholders(std::string_view text, const PlaceholderValues& values);
std::string replace_placeholders(std::string_view text, const PlaceholderLookup& lookup);

// The same, for each text of the list in place.
void replace_placeholders(std::vector<std::string>& texts, const PlaceholderValues& values);
void replace_placeholders(std::vector<std::string>& texts, const PlaceholderLookup& lookup);

}  // namespace qls::base
