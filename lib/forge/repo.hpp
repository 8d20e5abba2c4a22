#pragma once
// forge::Repo: what a Forge-family Maven repository offers, read from its
// maven-metadata.xml documents: the loader versions, the game version each targets, and
// the newest loader version for a game version. The documents are kept as text and read
// again on every pass; no list of versions is ever built.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.hpp"
#include "forge/error.hpp"
#include "forge/selectors.hpp"
#include "maven/metadata_versions.hpp"

namespace qls::forge {

// Metadata documents, relative to the repository base URL.
inline constexpr std::string_view forge_metadata_path = "/net/minecraftforge/forge/maven-metadata.xml";
inline constexpr std::string_view neoforge_metadata_path = "/net/neoforged/neoforge/maven-metadata.xml";
inline constexpr std::string_view neoforge_legacy_metadata_path = "/net/neoforged/forge/maven-metadata.xml";

// The repository base URL of a loader kind (a setting; no trailing "/").
std::string repo_url(LoaderKind kind);

class Repo {
public:
    // Downloads the kind's documents into the URL-keyed cache (revalidated with conditional
    // requests) and reads them. NeoForge has two documents: both or failure. Blocking.
    static expected<Repo, Error> request(LoaderKind kind);

    // A repository over documents already at hand; `legacy_text` only for NeoForge.
    Repo(LoaderKind kind, std::string text, std::optional<std::string> legacy_text = std::nullopt);

    // The version texts of the main document in document order, then of the legacy one.
    // Each document's list ends at its end or at its first malformed markup.
    class Versions {
    public:
        std::optional<std::string_view> next();

    private:
        friend class Repo;
        explicit Versions(const Repo& repo);
        const Repo& repo_;
        bool on_legacy_ = false;
        std::optional<maven::MetadataVersions> current_;
    };
    Versions versions() const { return Versions(*this); }

    // The game version a loader version targets; empty when unknown. The text borrows from
    // this repository, from `loader_version` or from a constant.
    std::string_view loader_game_version(std::string_view loader_version) const;

    // The newest loader version for `game_version` (NeoForge with `stable`: no "-beta" or
    // "-alpha" versions), compared by numbers; the first listed wins a tie.
    std::optional<std::string_view> latest_loader_version(std::string_view game_version, bool stable) const;

    bool neoforge() const { return neoforge_; }
    const std::string& text() const { return text_; }
    const std::optional<std::string>& legacy_text() const { return legacy_text_; }

private:
    // Game version texts by first number + (second number << 16); entries are never
    // removed, so the texts handed out live as long as the repository.
    struct Memo {
        std::mutex lock;
        std::map<std::uint32_t, std::string> texts;
    };

    std::string_view neoforge_game_version(std::string_view loader_version) const;
    std::optional<std::string> candidate_prefix(std::string_view game_version) const;

    std::string text_;
    std::optional<std::string> legacy_text_;
    std::unique_ptr<Memo> game_versions_ = std::make_unique<Memo>();
    bool neoforge_ = false;
};

}  // namespace qls::forge
