/*
 * Works out which Java a version needs and finds it among the installed runtimes. Candidate paths
 * are first reduced to distinct files, then probed together by check_jvm, which writes its answers
 * into the same records. The compatible record with the smallest distance is moved out to the
 * caller. find_jvm_system passes over a record without a version, while static_jvm returns its
 * single record even then.
 */
#include "base/jvm_select.hpp"

#include "platform/canonical_path.hpp"
#include "platform/java_candidates.hpp"

namespace qls::base {

std::optional<std::string_view> default_jvm_component(std::uint32_t major) {
    switch (major) {
        case 8: return "jre-legacy";
        case 16: return "java-runtime-alpha";
        case 17: return "java-runtime-gamma";
        case 21: return "java-runtime-delta";
        case 25: return "java-runtime-epsilon";
        default: return std::nullopt;
    }
}

RequiredJvm required_jvm(std::optional<std::uint32_t> major_version,
                         std::optional<std::string_view> component) {
    RequiredJvm required;
    if (major_version) {
        required.major = *major_version;
        // A major outside the table, such as 11, leaves the component empty, and select_jvm then
        // does not ask the vendor at all.
        if (!component) component = default_jvm_component(*major_version);
    } else {
        // Without a major, a component passed in is overwritten: required.major is still 8 here,
        // so the result is "jre-legacy".
        component = default_jvm_component(required.major);
    }
    if (component) required.component = std::string(*component);
    return required;
}

namespace {

// Candidates as records, without the later ones that resolve to a file already listed
// (/usr/bin/java is usually a link chain into one of /usr/lib/jvm's runtimes).
std::vector<SelectedJvm> distinct_runtimes(std::vector<std::filesystem::path> paths) {
    std::vector<SelectedJvm> records;
    std::vector<std::filesystem::path> seen;
    records.reserve(paths.size());
    for (auto& path : paths) {
        // A path that does not resolve is kept without a duplicate check, and the probe decides
        // about it.
        if (auto real = platform::canonical_path(path)) {
            bool known = false;
            for (const auto& s : seen) known = known || s == *real;
            if (known) continue;
            seen.push_back(std::move(*real));
        }
        SelectedJvm record;
        // The record keeps the path as it was found; the resolved one serves only for comparison.
        record.file = std::move(path);
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

std::optional<SelectedJvm> find_jvm_system(JvmEventSink& events, std::uint32_t required_major,
                                           const SystemJvmSearch& search) {
    std::vector<SelectedJvm> candidates = distinct_runtimes(
        search.candidates ? search.candidates() : platform::java_candidates());
    check_jvm(candidates, required_major, search.probe_time_limit);

    SelectedJvm* best = nullptr;
    for (SelectedJvm& c : candidates) {
        if (!c.version) continue;
        events.on_jvm_event(FoundJvmSystemVersion{c.file, *c.version, c.compatible});
        // For a required 17 and majors 21, 17 and 17 the distances are 4, 0 and 0: the second
        // replaces the first, and the strict comparison keeps it against the third.
        if (c.compatible && (best == nullptr || c.major_distance < best->major_distance)) best = &c;
    }
    if (best == nullptr) return std::nullopt;
    return std::move(*best);
}

SelectedJvm static_jvm(const std::filesystem::path& file, std::uint32_t required_major,
                       std::chrono::milliseconds probe_time_limit) {
    SelectedJvm record;
    record.file = file;
    check_jvm(std::span<SelectedJvm>(&record, 1), required_major, probe_time_limit);
    return record;
}

}  // namespace qls::base
