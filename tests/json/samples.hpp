/*
 * Declares plain structs and enumerations, and next to them the specializations that tell the JSON
 * readers how to fill them. A Record gives a name for error messages and a tuple that ties each
 * key to a member pointer; an Enumeration lists the texts of its values; an Untagged names a
 * variant. Sample is the outermost record and reaches the others except JavaVersion, so reading
 * one document exercises nested records, maps, lists and alternatives. The order of each tuple is
 * also the order of the elements in the array form.
 */
#pragma once
// Example records for the tests: one of each feature of the record framework.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace sample {

namespace json = qls::json;

struct Download {
    std::string url;
    std::optional<std::uint32_t> size;
    std::optional<qls::Sha1> sha1;
    bool operator==(const Download&) const = default;
};

// The order must match the names array in the Enumeration specialization below, since a text is
// tied to its value by position: snapshot is 1 in both.
enum class Channel { release, snapshot, old_beta, old_alpha };
enum class Action { allow, disallow };

// A record that includes the members of Download in its own object.
struct Pack {
    std::string id;
    std::optional<std::filesystem::path> path;
    Download download;
    bool operator==(const Pack&) const = default;
};

struct Conditional {
    std::vector<std::string> value;
    std::optional<std::vector<Action>> rules;
    bool operator==(const Conditional&) const = default;
};
using Argument = std::variant<std::string, Conditional>;

struct JavaVersion {
    std::optional<std::string> component;
    std::uint32_t major = 0;
    bool operator==(const JavaVersion&) const = default;
};

struct Sample {
    std::string id;
    std::optional<Channel> channel;
    std::optional<std::uint32_t> level;
    std::vector<Argument> args;
    std::unordered_map<std::string, Download> downloads;
    std::optional<Pack> pack;
    bool enabled = false;
    bool operator==(const Sample&) const = default;
};

}  // namespace sample

template <>
struct qls::json::Record<sample::Download> {
    static constexpr std::string_view name = "Download";
    static constexpr auto members = std::make_tuple(
        json::required("url", &sample::Download::url),
        json::optional("size", &sample::Download::size).write_null(),
        json::optional("sha1", &sample::Download::sha1).write_null());
};

template <>
struct qls::json::Enumeration<sample::Channel> {
    static constexpr std::array<std::string_view, 4> names = {"release", "snapshot", "old_beta", "old_alpha"};
};
template <>
struct qls::json::Enumeration<sample::Action> {
    static constexpr std::array<std::string_view, 2> names = {"allow", "disallow"};
};

template <>
struct qls::json::Record<sample::Pack> {
    static constexpr std::string_view name = "Pack";
    // flatten takes no key: url, size and sha1 are looked up in the same object as id and path,
    // and a missing url is reported at the path of the pack.
    static constexpr auto members = std::make_tuple(
        json::required("id", &sample::Pack::id),
        json::optional("path", &sample::Pack::path).write_null(),
        json::flatten(&sample::Pack::download));
};

template <>
struct qls::json::Record<sample::Conditional> {
    static constexpr std::string_view name = "Conditional";
    static constexpr auto members = std::make_tuple(
        json::required("value", &sample::Conditional::value),
        json::optional("rules", &sample::Conditional::rules).write_null());
};
// No tag in the document says which alternative is meant: a JSON string gives the std::string, an
// object or array the Conditional. The name appears in the error when neither fits.
template <>
struct qls::json::Untagged<sample::Argument> {
    static constexpr std::string_view name = "Argument";
};

template <>
struct qls::json::Record<sample::JavaVersion> {
    static constexpr std::string_view name = "JavaVersion";
    static constexpr auto members = std::make_tuple(
        json::optional("component", &sample::JavaVersion::component).write_null(),
        json::required("majorVersion", &sample::JavaVersion::major));
};

template <>
struct qls::json::Record<sample::Sample> {
    static constexpr std::string_view name = "Sample";
    // Only id must be present in an object. In an array, channel, level and pack need an element,
    // null at least, while args, downloads and enabled may be cut off at the end.
    static constexpr auto members = std::make_tuple(
        json::required("id", &sample::Sample::id),
        json::optional("channel", &sample::Sample::channel),
        json::optional("level", &sample::Sample::level),
        json::defaulted("args", &sample::Sample::args).omit_empty(),
        json::defaulted("downloads", &sample::Sample::downloads).omit_empty(),
        json::optional("pack", &sample::Sample::pack),
        json::defaulted("enabled", &sample::Sample::enabled));
};
