#pragma once
// Logging entries of a version document: per side (the installer uses "client") the JVM
// argument template, holding "${path}" for the configuration file, and that file's download.
#include <array>
#include <map>
#include <string>
#include <tuple>

#include "base/download.hpp"
#include "json/record.hpp"

namespace qls::base {

enum class VersionLoggingType : std::uint8_t { log4j2_xml };

struct VersionLogging {
    VersionLoggingType type = VersionLoggingType::log4j2_xml;
    std::string argument;
    VersionLoggingFile file;
    bool operator==(const VersionLogging&) const = default;
};

// Ordered, so the written form is stable; nothing relies on the order.
using VersionLoggingMap = std::map<std::string, VersionLogging>;

}  // namespace qls::base

template <>
struct qls::json::Enumeration<qls::base::VersionLoggingType> {
    static constexpr std::array<std::string_view, 1> names = {"log4j2-xml"};
};

template <>
struct qls::json::Record<qls::base::VersionLogging> {
    using T = qls::base::VersionLogging;
    static constexpr std::string_view name = "VersionLogging";
    static constexpr auto members = std::make_tuple(json::defaulted("type", &T::type),
                                                    json::required("argument", &T::argument),
                                                    json::required("file", &T::file));
};
