#pragma once
// Whether the rules of a library or a conditional launch argument let it apply here: on this
// platform's operating system name, architecture and version, with the install's features.
#include <optional>
#include <span>
#include <string_view>

#include "base/event.hpp"
#include "base/rule.hpp"

namespace qls::base {

// What a rule's `os` member is compared with.
struct RulePlatform {
    std::string_view name;
    std::string_view arch;
    std::optional<std::string_view> version;  // absent: no `os.version` rule ever applies
};

// This machine: "linux", "x86_64" and the kernel release (absent when it cannot be read).
RulePlatform current_rule_platform();

// The last applying rule decides (allow: true, disallow: false); no applying rule, or no
// rule at all, gives false. A rule applies when each `os` member given equals the
// platform's (the version pattern is searched anywhere in the version text) and each
// feature it names is present in `features` exactly when its value is true.
bool check_rules(std::span<const Rule> rules, const FeatureSet& features, const RulePlatform& platform);
bool check_rules(std::span<const Rule> rules, const FeatureSet& features);

// An entry without rules always applies; one with a list is decided by check_rules.
bool rules_allow(const RuleList& rules, const FeatureSet& features);

}  // namespace qls::base
