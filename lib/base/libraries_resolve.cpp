#include <set>
#include <string>

#include "base/libraries.hpp"
#include "base/rules.hpp"
#include "platform/os_facts.hpp"

namespace qls::base {
namespace {

constexpr std::string_view arch_placeholder = "${arch}";

// The natives classifier of this platform; only the first "${arch}" is replaced.
std::optional<std::string> natives_classifier(const std::map<std::string, std::string>& natives) {
    const auto it = natives.find(std::string(platform::natives_key));
    if (it == natives.end()) return std::nullopt;
    std::string classifier = it->second;
    if (const auto at = classifier.find(arch_placeholder); at != std::string::npos)
        classifier.replace(at, arch_placeholder.size(), platform::arch_bits);
    return classifier;
}

// The origin is the entry's own coordinate, since the one with the classifier could not be built.
Error invalid_classifier(const maven::Gav& name, std::string_view classifier) {
    return Error{Internal{AnyError::io(IoKind::invalid_data, "natives classifier \"" + std::string(classifier) +
                                                                 "\" makes no valid coordinate"),
                          name.text()}};
}

// The coordinate without its version: the same group, artifact, classifier and extension
// are one library whatever the versions.
std::string dedup_key(const maven::Gav& gav) {
    // A constant in place of the version makes a:b:1 and a:b:2 share one key. If the coordinate
    // refuses it, the full text serves, and then only equal coordinates collide.
    if (auto key = gav.with_version("-")) return key->text();
    return gav.text();
}

void choose_download(const VersionLibrary& library, LoadedLibrary& out) {
    const VersionLibraryDownload* chosen = nullptr;
    if (library.natives) {
        if (const auto classifier = out.gav.classifier()) {
            const auto it = library.downloads.classifiers.find(std::string(*classifier));
            if (it != library.downloads.classifiers.end()) chosen = &it->second;
        }
    } else if (library.downloads.artifact) {
        chosen = &*library.downloads.artifact;
    }
    if (chosen) {
        out.path = chosen->path;
        // An empty address names no download; the file at `path` must then exist, and be
        // whole by what the document says of it.
        if (!chosen->download.url.empty()) out.download = chosen->download;
        else out.made_locally = chosen->download;
    } else if (library.url) {
        std::string url = *library.url;
        if (!url.ends_with('/')) url += '/';
        url += out.gav.url_path();
        out.download = FileDownload{std::move(url), std::nullopt, std::nullopt};
    }
}

}  // namespace

expected<std::vector<LoadedLibrary>, Error> resolve_libraries(std::span<const HierarchyVersion> hierarchy,
                                                              const FeatureSet& features) {
    std::set<std::string, std::less<>> keys;
    std::vector<LoadedLibrary> resolved;
    for (const HierarchyVersion& version : hierarchy) {
        for (const VersionLibrary& library : version.metadata.libraries) {
            // The last value marks a natives library, which later decides the list its file joins.
            LoadedLibrary out{library.name, std::nullopt, std::nullopt, library.natives.has_value()};
            std::optional<std::string> classifier;
            if (library.natives) {
                classifier = natives_classifier(*library.natives);
                if (!classifier) continue;
            }
            if (!rules_allow(library.rules, features)) continue;
            if (classifier) {
                // Only a library that is used fails on a classifier no coordinate can hold.
                auto gav = library.name.with_classifier(*classifier);
                if (!gav) return unexpected(invalid_classifier(library.name, *classifier));
                out.gav = std::move(*gav);
            }
            // The first entry seen wins, so a child's a:b:2 keeps out a parent's a:b:1. Natives
            // have their classifier in the key and do not displace the plain jar of the same
            // artifact.
            if (!keys.insert(dedup_key(out.gav)).second) continue;
            choose_download(library, out);
            resolved.push_back(std::move(out));
        }
    }
    return resolved;
}

}  // namespace qls::base
