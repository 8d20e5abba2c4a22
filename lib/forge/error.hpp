#pragma once
// forge::Error: a failure of the Forge-family installer. The variants are in tag order and
// carry no display text (the front end words each one); Mojang-installer failures, which
// also hold the base installer's, pass up whole as the first one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "core/sha1.hpp"
#include "http/error.hpp"
#include "maven/gav.hpp"
#include "moj/error.hpp"

namespace qls::forge {

// 1: no loader version of the repository matches the game version.
struct LatestVersionNotFound {
    std::string game_version;
    bool stable = false;
};
// 2: the loader version cannot be read, or its installer archive does not exist (404).
struct InstallerNotFound {
    std::string version;
};
// 3: never raised by the library; kept so the front end words every variant.
struct MavenMetadataMalformed {};
// 4: the installer archive has no "install_profile.json".
struct InstallerProfileNotFound {};
// 5: the install profile is for another game version than the loader version says.
struct InstallerProfileIncoherent {};
// 6: the archive lacks the version metadata entry that the profile names.
struct InstallerVersionMetadataNotFound {};
// 7: an entry that had to be extracted is missing from the archive.
struct InstallerFileNotFound {
    std::string entry;
};
// 8: a processor's jar is not one of the profile's libraries.
struct InstallerProcessorNotFound {
    maven::Gav name;
};
// 9: a processor's jar names no main class.
struct InstallerProcessorMainClassNotFound {
    maven::Gav name;
};
// 10: a class path entry of a processor is not one of the profile's libraries.
struct InstallerProcessorDependencyNotFound {
    maven::Gav name;
    maven::Gav dependency;
};
// What a failed processor left: its exit status and everything it wrote.
struct ProcessorOutput {
    std::uint32_t status = 0;
    std::string out;
    std::string err;
};
// 11: a processor ended with a status other than 0.
struct InstallerProcessorFailed {
    maven::Gav name;
    std::unique_ptr<ProcessorOutput> output;
};
// 12: a file a processor had to write is missing or has another SHA-1.
struct InstallerProcessorInvalidOutput {
    maven::Gav name;
    std::filesystem::path file;
    std::unique_ptr<Sha1> expected;
};

struct Error {
    using Value = std::variant<moj::Error, LatestVersionNotFound, InstallerNotFound, MavenMetadataMalformed,
                               InstallerProfileNotFound, InstallerProfileIncoherent,
                               InstallerVersionMetadataNotFound, InstallerFileNotFound, InstallerProcessorNotFound,
                               InstallerProcessorMainClassNotFound, InstallerProcessorDependencyNotFound,
                               InstallerProcessorFailed, InstallerProcessorInvalidOutput>;

    // A placeholder that result types without a value need (the fuzz build's expected);
    // never returned as a failure.
    Error() : value(std::in_place_type<MavenMetadataMalformed>) {}
    // Implicit, so the lower layers' failures and each variant pass up as they are.
    Error(moj::Error error) : value(std::in_place_index<0>, std::move(error)) {}
    Error(base::Error error) : value(std::in_place_index<0>, moj::Error(std::move(error))) {}
    template <class V>
        requires(!std::is_same_v<std::remove_cvref_t<V>, moj::Error> &&
                 !std::is_same_v<std::remove_cvref_t<V>, base::Error> &&
                 !std::is_same_v<std::remove_cvref_t<V>, Error> && std::is_constructible_v<Value, V &&>)
    Error(V&& variant) : value(std::forward<V>(variant)) {}

    Value value;

    std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(value.index()); }

    template <class V>
    const V* get_if() const noexcept {
        return std::get_if<V>(&value);
    }
    // The base installer's error inside `Mojang`, if this is one.
    const base::Error* base_error() const noexcept;

    // `Internal` "download forge libraries": a library batch that could not run at all.
    static base::Error download_libraries(const http::Error& error);
    // `Internal` with the source error and the origin text as given.
    static Error internal(AnyError error, std::string origin);
};

}  // namespace qls::forge
