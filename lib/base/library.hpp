#pragma once
// Library entries of a version document: a Maven coordinate, its files (main artifact and
// classified files such as natives), an optional natives map, rules and repository address.
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/download.hpp"
#include "base/rule.hpp"
#include "json/record.hpp"
#include "maven/gav.hpp"
#include "maven/gav_json.hpp"

namespace qls::base {

struct VersionLibraryDownloads {
    std::optional<VersionLibraryDownload> artifact;                 // used for entries without natives
    std::map<std::string, VersionLibraryDownload> classifiers;      // used for natives, by classifier
    bool empty() const { return !artifact && classifiers.empty(); }
    bool operator==(const VersionLibraryDownloads&) const = default;
};

struct VersionLibrary {
    maven::Gav name;
    VersionLibraryDownloads downloads;  // empty when the document has none
    // Operating-system name to natives classifier (may hold "${arch}"); present makes the
    // entry a natives library.
    std::optional<std::map<std::string, std::string>> natives;
    RuleList rules;
    std::optional<std::string> url;  // a Maven repository base, unchecked
    bool operator==(const VersionLibrary&) const = default;
};

}  // namespace qls::base

template <>
struct qls::json::Record<qls::base::VersionLibraryDownloads> {
    using T = qls::base::VersionLibraryDownloads;
    static constexpr std::string_view name = "VersionLibraryDownloads";
    static constexpr auto members = std::make_tuple(json::optional("artifact", &T::artifact).path_stops(),
                                                    json::defaulted("classifiers", &T::classifiers).omit_empty());
};

template <>
struct qls::json::Record<qls::base::VersionLibrary> {
    using T = qls::base::VersionLibrary;
    static constexpr std::string_view name = "VersionLibrary";
    static constexpr auto members = std::make_tuple(
        json::required("name", &T::name), json::defaulted("downloads", &T::downloads).omit_empty(),
        json::optional("natives", &T::natives).path_stops(), json::optional("rules", &T::rules).path_stops(),
        json::optional("url", &T::url));
};
