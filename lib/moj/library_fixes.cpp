/*
 * Rewrites entries of a resolved library list so that other jars get downloaded. The authlib fix
 * edits a single entry in place, with a known size and digest. The LWJGL fix builds a new list
 * instead, since it drops, changes and appends entries, and swaps it in at the end.
 * lwjgl_version_accepted is the gate callers pass before forcing a version.
 */
#include "moj/library_fixes.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "core/endpoints.hpp"
#include "core/invariant.hpp"
#include "json/sha1.hpp"

namespace qls::moj {

namespace {

bool is_lwjgl_jar(const maven::Gav& gav) { return gav.group() == lwjgl_group && gav.extension() == "jar"; }

}  // namespace

bool fix_broken_authlib(std::vector<base::LoadedLibrary>& libraries) {
    for (base::LoadedLibrary& lib : libraries) {
        // Compares the whole coordinate text, so another version or an added classifier does not
        // match.
        if (lib.gav.text() != broken_authlib) continue;
        auto gav = lib.gav.with_version(fixed_authlib_version);
        if (!gav) broken_invariant("the fixed authlib coordinate is refused");
        auto sha1 = json::parse_sha1_hex(fixed_authlib_sha1);
        if (!sha1) broken_invariant("the fixed authlib digest does not read");
        std::string url = endpoint_url(Endpoint::libraries);
        url += '/';
        url += gav->url_path();
        lib.gav = std::move(*gav);
        // The old path describes the replaced jar, so it is cleared along with the coordinate.
        lib.path.reset();
        lib.download = base::FileDownload{std::move(url), fixed_authlib_size, *sha1};
        return true;
    }
    return false;
}

bool lwjgl_version_accepted(std::string_view version) {
    if (!version.starts_with("3.")) return false;
    // For "3.3.1" this leaves "3.1", whose leading number 3 is above 2 and passes. "3.2.1" leaves
    // "2.1" and fails; "3.2.3" is let through by name.
    std::string_view rest = version.substr(2);
    if (rest == "2.3") return true;
    std::string_view major = rest.substr(0, rest.find('.'));
    // One leading "+" is allowed, as an unsigned decimal reading allows it.
    if (major.starts_with('+')) major.remove_prefix(1);
    if (major.empty()) return false;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(major.data(), major.data() + major.size(), value);
    // The end check refuses trailing characters such as the "a" in "3.3a", and the error code
    // catches a number too large for 32 bits.
    if (ec != std::errc() || end != major.data() + major.size()) return false;
    return value > 2;
}

void force_lwjgl(std::vector<base::LoadedLibrary>& libraries, std::string_view version) {
    std::vector<maven::Gav> additions;
    std::vector<base::LoadedLibrary> kept;
    kept.reserve(libraries.size());
    for (base::LoadedLibrary& lib : libraries) {
        if (!is_lwjgl_jar(lib.gav)) {
            kept.push_back(std::move(lib));
            continue;
        }
        // Classified jars (natives of the old version) go; one natives jar per artifact
        // comes back at the end.
        if (lib.gav.classifier()) continue;
        auto gav = lib.gav.with_version(version);
        if (!gav) continue;
        // Derived before gav is moved into the library below. If either coordinate is refused, the
        // entry is left out of the new list.
        auto natives = gav->with_classifier(lwjgl_natives_classifier);
        if (!natives) continue;
        lib.gav = std::move(*gav);
        lib.path.reset();
        lib.download.reset();
        kept.push_back(std::move(lib));
        additions.push_back(std::move(*natives));
    }
    // Appended after the loop, so the kept libraries hold their relative order and the natives
    // follow in that same order.
    for (maven::Gav& gav : additions)
        kept.push_back(base::LoadedLibrary{std::move(gav), std::nullopt, std::nullopt, false});

    const std::string base_url = endpoint_url(Endpoint::maven_central) + "/maven2/";
    for (base::LoadedLibrary& lib : kept)
        if (is_lwjgl_jar(lib.gav))
            lib.download = base::FileDownload{base_url + lib.gav.url_path(), std::nullopt, std::nullopt};
    libraries = std::move(kept);
}

}  // namespace qls::moj
