#pragma once
// Rules of library entries and conditional launch arguments: allow or disallow, optionally only
// on an operating system (name, architecture, a pattern over its version) and only when named
// features are on or off. Read here; evaluated by the installer.
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/regex_json.hpp"
#include "core/regex.hpp"
#include "json/record.hpp"

namespace qls::base {

enum class RuleAction : std::uint8_t { allow, disallow };

struct RuleOs {
    std::optional<std::string> name;
    std::optional<std::string> arch;
    std::optional<Regex> version;  // compiled when read; written back as its source text
    bool operator==(const RuleOs&) const = default;
};

// Feature name to the value it must have.
using RuleFeatures = std::map<std::string, bool>;

struct Rule {
    RuleAction action = RuleAction::allow;
    RuleOs os;              // all members none when the document has no "os"
    RuleFeatures features;  // empty when the document has no "features"
    bool operator==(const Rule&) const = default;
};

// A rule list: none and an empty list differ (an entry without rules applies; one with an
// empty list never does).
using RuleList = std::optional<std::vector<Rule>>;

}  // namespace qls::base

template <>
struct qls::json::Enumeration<qls::base::RuleAction> {
    static constexpr std::array<std::string_view, 2> names = {"allow", "disallow"};
};

template <>
struct qls::json::Record<qls::base::RuleOs> {
    using T = qls::base::RuleOs;
    static constexpr std::string_view name = "RuleOs";
    static constexpr auto members = std::make_tuple(json::optional("name", &T::name).write_null(),
                                                    json::optional("arch", &T::arch).write_null(),
                                                    json::optional("version", &T::version).write_null());
};

template <>
struct qls::json::Record<qls::base::Rule> {
    using T = qls::base::Rule;
    static constexpr std::string_view name = "Rule";
    static constexpr auto members = std::make_tuple(json::required("action", &T::action),
                                                    json::defaulted("os", &T::os),
                                                    json::defaulted("features", &T::features));
};
