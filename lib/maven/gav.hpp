#pragma once
// A Maven coordinate group:artifact:version[:classifier][@extension], kept as one validated text
// with the byte lengths of its parts. The extension "jar" is implied and never stored.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qls::maven {

class Gav {
public:
    // The unset coordinate "::" with empty parts: what a record holds until a reader fills it in.
    Gav() = default;

    // From its parts; nothing when a part is empty, a character is outside
    // [A-Za-z0-9*+-.:@_], ".." occurs or the text would reach 65536 bytes.
    static std::optional<Gav> make(std::string_view group, std::string_view artifact, std::string_view version,
                                   std::optional<std::string_view> classifier = std::nullopt,
                                   std::optional<std::string_view> extension = std::nullopt);
    // From its text form; an owned text is kept as the stored text.
    static std::optional<Gav> parse(std::string text);

    std::string_view group() const { return std::string_view(text_).substr(0, group_len_); }
    std::string_view artifact() const { return std::string_view(text_).substr(group_len_ + 1, artifact_len_); }
    std::string_view version() const {
        return std::string_view(text_).substr(group_len_ + artifact_len_ + 2, version_len_);
    }
    std::optional<std::string_view> classifier() const;
    std::string_view extension() const;  // "jar" when none is stored

    const std::string& text() const { return text_; }

    std::optional<Gav> with_classifier(std::string_view classifier) const;
    std::optional<Gav> with_version(std::string_view version) const;

    // Repository-relative path of the artifact's file, one component per group piece.
    std::filesystem::path file() const;
    // The same path below `dir`; never leaves it.
    std::filesystem::path file_in(const std::filesystem::path& dir) const;
    // The same path as text with "/" separators, to append to a repository base URL.
    std::string url_path() const;

    friend bool operator==(const Gav& a, const Gav& b) { return a.text_ == b.text_; }

private:
    std::string file_name() const;

    std::string text_ = "::";
    std::uint16_t group_len_ = 0;
    std::uint16_t artifact_len_ = 0;
    std::uint16_t version_len_ = 0;
    std::uint16_t classifier_len_ = 0;
    std::uint16_t extension_len_ = 0;
};

}  // namespace qls::maven
