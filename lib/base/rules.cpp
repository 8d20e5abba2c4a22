/*
 * Evaluates allow and disallow rules against a platform and a feature set. Each rule is tested on
 * its own, and the verdict of a matching rule overwrites the earlier one, so list order matters.
 */
#include "base/rules.hpp"

#include "platform/os_facts.hpp"

namespace qls::base {
namespace {

bool applies(const Rule& rule, const FeatureSet& features, const RulePlatform& platform) {
    if (rule.os.name && *rule.os.name != platform.name) return false;
    if (rule.os.arch && *rule.os.arch != platform.arch) return false;
    // When the platform's version is unknown, a rule with a version pattern does not apply.
    if (rule.os.version && !(platform.version && rule.os.version->search(*platform.version))) return false;
    for (const auto& [name, wanted] : rule.features) {
        // A feature missing from the set counts as off, so a rule wanting it false applies.
        if (features.contains(name) != wanted) return false;
    }
    return true;
}

}  // namespace

RulePlatform current_rule_platform() {
    const std::string& version = platform::os_version();
    return RulePlatform{platform::os_name, platform::os_arch,
                        version.empty() ? std::nullopt : std::optional<std::string_view>(version)};
}

bool check_rules(std::span<const Rule> rules, const FeatureSet& features, const RulePlatform& platform) {
    bool allowed = false;
    for (const Rule& rule : rules) {
        if (applies(rule, features, platform)) allowed = rule.action == RuleAction::allow;
    }
    return allowed;
}

bool check_rules(std::span<const Rule> rules, const FeatureSet& features) {
    // The platform is determined once, on the first call, and reused afterwards.
    static const RulePlatform here = current_rule_platform();
    return check_rules(rules, features, here);
}

bool rules_allow(const RuleList& rules, const FeatureSet& features) {
    return !rules || check_rules(*rules, features);
}

}  // namespace qls::base
