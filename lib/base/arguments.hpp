#pragma once
// Launch argument templates: the game and JVM lists, each entry a plain text or a value that
// applies only when its rules allow. Texts are stored verbatim, placeholders included.
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "base/rule.hpp"
#include "json/record.hpp"

namespace qls::base {

// One text or a list of texts (the list may be empty); the form is kept for writing back.
using SingleOrVec = std::variant<std::string, std::vector<std::string>>;

struct VersionConditionalArgument {
    SingleOrVec value;
    RuleList rules;  // none: always applies; an empty list: never
    bool operator==(const VersionConditionalArgument&) const = default;
};

using VersionArgument = std::variant<std::string, VersionConditionalArgument>;

struct VersionArguments {
    std::vector<VersionArgument> game;
    std::vector<VersionArgument> jvm;
    bool operator==(const VersionArguments&) const = default;
};

// SingleOrVec read whole and tried as a text, then as a list of texts.
struct SingleOrVecCodec {
    template <class R>
    static bool read(R& r, SingleOrVec& out) {
        json::Value content;
        if (!r.read_content(content)) return false;
        if (json::detail::try_alternatives(content, out)) return true;
        return r.fail("data did not match any variant of untagged enum SingleOrVec");
    }
    static bool write(json::Writer& w, const SingleOrVec& v) {
        if (const auto* single = std::get_if<std::string>(&v)) return w.string(*single);
        return json::Codec<std::vector<std::string>>::write(w, std::get<std::vector<std::string>>(v));
    }
};

}  // namespace qls::base

template <>
struct qls::json::Record<qls::base::VersionConditionalArgument> {
    using T = qls::base::VersionConditionalArgument;
    static constexpr std::string_view name = "VersionConditionalArgument";
    static constexpr auto members =
        std::make_tuple(json::required<qls::base::SingleOrVecCodec>("value", &T::value),
                        json::optional("rules", &T::rules).write_null());
};

template <>
struct qls::json::Untagged<qls::base::VersionArgument> {
    static constexpr std::string_view name = "VersionArgument";
};

template <>
struct qls::json::Record<qls::base::VersionArguments> {
    using T = qls::base::VersionArguments;
    static constexpr std::string_view name = "VersionArguments";
    static constexpr auto members = std::make_tuple(json::defaulted("game", &T::game).omit_empty(),
                                                    json::defaulted("jvm", &T::jvm).omit_empty());
};
