#pragma once
// Choosing the Java runtime of an install: which major version and vendor component the
// version needs, installed runtimes found and probed, and the policy that orders them
// against the vendor's runtimes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/jvm_events.hpp"
#include "base/jvm_not_found.hpp"
#include "base/jvm_policy.hpp"
#include "base/jvm_probe.hpp"
#include "core/expected.hpp"

namespace qls::base {

// The Java a version needs.
struct RequiredJvm {
    std::uint32_t major = 8;
    std::optional<std::string> component;  // the vendor's runtime distribution, when known
    friend bool operator==(const RequiredJvm&, const RequiredJvm&) = default;
};

// The vendor component that serves a major when the version names none.
std::optional<std::string_view> default_jvm_component(std::uint32_t major);

// From the `javaVersion` of the first version of the hierarchy (child first) that has
// one: its `majorVersion` and `component`. With none at all: 8 and "jre-legacy".
RequiredJvm required_jvm(std::optional<std::uint32_t> major_version,
                         std::optional<std::string_view> component);


// Where installed runtimes are looked for, and how long their probes may take.
struct SystemJvmSearch {
    // The candidate executables in order of preference; unset: PATH, JAVA_HOME and the
    // system's runtime folder.
    std::function<std::vector<std::filesystem::path>()> candidates;
    std::chrono::milliseconds probe_time_limit = jvm_probe_time_limit;
};

// Probes every installed runtime once (paths that lead to one file count once), reports
// each one that gave a version (event 22, in candidate order) and returns the compatible
// one nearest to the required major, the earliest on a tie.
std::optional<SelectedJvm> find_jvm_system(JvmEventSink& events, std::uint32_t required_major,
                                           const SystemJvmSearch& search = {});

// The runtime of a `Static` policy: probed for its version, used whatever it answers.
SelectedJvm static_jvm(const std::filesystem::path& file, std::uint32_t required_major,
                       std::chrono::milliseconds probe_time_limit = jvm_probe_time_limit);

// A failed selection: no runtime, or the vendor step's own error, whole.
template <class E>
using JvmSelectError = std::variant<JvmNotFound, E>;

// Runs the Java step: event 21, the runtimes the policy asks for in its order, event 26
// for the one chosen. `vendor` installs one of the vendor's runtimes: called with the
// component, it returns the runtime, none (the vendor has none for it) or its error
// (`expected<std::optional<SelectedJvm>, E>`); it is only called when a component is known.
// An error ends the step at once.
template <class VendorStep>
auto select_jvm(const RequiredJvm& required, const JvmPolicy& policy, JvmEventSink& events,
                VendorStep&& vendor, const SystemJvmSearch& search = {})
    -> expected<SelectedJvm,
                JvmSelectError<typename std::invoke_result_t<VendorStep&, std::string_view>::error_type>> {
    using Error =
        JvmSelectError<typename std::invoke_result_t<VendorStep&, std::string_view>::error_type>;
    using Kind = JvmPolicy::Kind;

    events.on_jvm_event(LoadJvm{required.major});
    std::optional<SelectedJvm> found;
    Kind kind = policy.kind();
    if (kind == Kind::Static) {
        found = static_jvm(policy.static_file(), required.major, search.probe_time_limit);
    } else {
        const bool vendor_first =
            required.component && (kind == Kind::Mojang || kind == Kind::MojangThenSystem);
        const bool vendor_last = required.component && kind == Kind::SystemThenMojang;
        const bool system = kind != Kind::Mojang;
        auto ask_vendor = [&]() -> std::optional<Error> {
            auto got = vendor(std::string_view(*required.component));
            if (!got) return Error(std::in_place_index<1>, std::move(got.error()));
            found = std::move(*got);
            return std::nullopt;
        };
        if (vendor_first)
            if (auto err = ask_vendor()) return unexpected(std::move(*err));
        if (!found && system) found = find_jvm_system(events, required.major, search);
        if (!found && vendor_last)
            if (auto err = ask_vendor()) return unexpected(std::move(*err));
    }
    if (!found) return unexpected(Error(std::in_place_index<0>, JvmNotFound{required.major}));
    events.on_jvm_event(LoadedJvm{found->file, found->version, found->version && found->compatible});
    return std::move(*found);
}

}  // namespace qls::base
