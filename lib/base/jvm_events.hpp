#pragma once
// Payloads of the installer's Java-step events (tags 21, 22, 24, 25, 26); the installer's
// event type holds them as they are.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace qls::base {

// 21: the Java step begins.
struct LoadJvm {
    std::uint32_t major_version = 0;
    friend bool operator==(const LoadJvm&, const LoadJvm&) = default;
};

// 22: an installed runtime answered its probe.
struct FoundJvmSystemVersion {
    std::filesystem::path file;
    std::string version;
    bool compatible = false;
    friend bool operator==(const FoundJvmSystemVersion&, const FoundJvmSystemVersion&) = default;
};

// 24: the vendor publishes no runtime for this platform.
struct WarnJvmUnsupportedPlatform {
    friend bool operator==(const WarnJvmUnsupportedPlatform&, const WarnJvmUnsupportedPlatform&) = default;
};

// 25: the vendor publishes no runtime of the needed component.
struct WarnJvmMissingDistribution {
    friend bool operator==(const WarnJvmMissingDistribution&, const WarnJvmMissingDistribution&) = default;
};

// 26: the runtime was chosen.
struct LoadedJvm {
    std::filesystem::path file;
    std::optional<std::string> version;
    bool compatible = false;  // false when `version` is absent
    friend bool operator==(const LoadedJvm&, const LoadedJvm&) = default;
};

// The events the runtime selection itself sends; the vendor step sends 24 and 25.
using JvmEvent = std::variant<LoadJvm, FoundJvmSystemVersion, LoadedJvm>;

// Where the selection reports; the installer forwards each event to its handler.
class JvmEventSink {
public:
    virtual void on_jvm_event(const JvmEvent& event) = 0;

protected:
    ~JvmEventSink() = default;
};

}  // namespace qls::base
