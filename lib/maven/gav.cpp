/*
 * Builds coordinates, cuts them back into parts and lays out repository paths from them. A
 * coordinate is one text plus five part lengths, and both ways in, make and parse, check the
 * characters and the total size before they set those lengths. The accessors can therefore cut the
 * text by offsets alone. Changed copies go through make again, so they meet the same checks and
 * may be refused.
 */
#include "maven/gav.hpp"

namespace qls::maven {
namespace {

// The largest std::uint16_t: a text within this limit has no part whose length would be cut by the
// narrowing casts below.
constexpr std::size_t max_text = 65535;

bool allowed_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '+' ||
           c == '-' || c == '.' || c == ':' || c == '@' || c == '_';
}

bool valid_text(std::string_view text) {
    if (text.size() > max_text) return false;
    for (char c : text)
        if (!allowed_char(c)) return false;
    return text.find("..") == std::string_view::npos;
}

// Calls `fn` with each dot-separated piece of the group, empty pieces left out: an empty
// piece names no directory.
template <class Fn>
void for_each_group_piece(std::string_view group, Fn fn) {
    std::size_t start = 0;
    while (start <= group.size()) {
        std::size_t dot = group.find('.', start);
        std::size_t end = dot == std::string_view::npos ? group.size() : dot;
        // A leading or trailing dot gives an empty piece, which is skipped: ".org.demo" yields org
        // and demo.
        if (end > start) fn(group.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
}

}  // namespace

std::optional<Gav> Gav::make(std::string_view group, std::string_view artifact, std::string_view version,
                             std::optional<std::string_view> classifier, std::optional<std::string_view> extension) {
    if (group.empty() || artifact.empty() || version.empty()) return std::nullopt;
    // Absent and empty differ: a part left out is fine, one given as an empty text is refused.
    if ((classifier && classifier->empty()) || (extension && extension->empty())) return std::nullopt;
    std::string_view cls = classifier.value_or(std::string_view());
    std::string_view ext = extension.value_or(std::string_view());
    // Dropped so that a coordinate with "jar" spelled out and one without it have the same text,
    // which is all that equality compares.
    if (ext == "jar") ext = {};
    // The 2 counts the colons around the artifact, and each optional part brings one separator
    // more. For org, lib and 1.0 this is 3 + 3 + 3 + 2 = 11.
    std::size_t size = group.size() + artifact.size() + version.size() + 2 + (cls.empty() ? 0 : cls.size() + 1) +
                       (ext.empty() ? 0 : ext.size() + 1);
    if (size > max_text) return std::nullopt;
    Gav gav;
    // A new Gav starts as "::", which must go before the parts are appended.
    gav.text_.clear();
    gav.text_.reserve(size);
    gav.text_.append(group).append(1, ':').append(artifact).append(1, ':').append(version);
    if (!cls.empty()) gav.text_.append(1, ':').append(cls);
    if (!ext.empty()) gav.text_.append(1, '@').append(ext);
    if (!valid_text(gav.text_)) return std::nullopt;
    gav.group_len_ = static_cast<std::uint16_t>(group.size());
    gav.artifact_len_ = static_cast<std::uint16_t>(artifact.size());
    gav.version_len_ = static_cast<std::uint16_t>(version.size());
    gav.classifier_len_ = static_cast<std::uint16_t>(cls.size());
    gav.extension_len_ = static_cast<std::uint16_t>(ext.size());
    return gav;
}

std::optional<Gav> Gav::parse(std::string text) {
    if (!valid_text(text)) return std::nullopt;
    std::string_view view(text);
    std::string_view coords = view;
    std::string_view extension;
    // The extension is split off first, so the colon count below sees only the coordinates. A
    // colon after the "@" stays part of the extension.
    if (std::size_t at = view.find('@'); at != std::string_view::npos) {
        extension = view.substr(at + 1);
        if (extension.empty() || extension.find('@') != std::string_view::npos) return std::nullopt;
        coords = view.substr(0, at);
    }
    // The fourth length stays 0 when there is no classifier, which is how classifier() recognises
    // absence.
    std::size_t lens[4] = {};
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t colon = coords.find(':', start);
        std::size_t end = colon == std::string_view::npos ? coords.size() : colon;
        // Refuses a fifth part and an empty one, including the empty part after a trailing colon.
        if (parts == 4 || end == start) return std::nullopt;
        lens[parts++] = end - start;
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts < 3) return std::nullopt;
    Gav gav;
    gav.group_len_ = static_cast<std::uint16_t>(lens[0]);
    gav.artifact_len_ = static_cast<std::uint16_t>(lens[1]);
    gav.version_len_ = static_cast<std::uint16_t>(lens[2]);
    gav.classifier_len_ = static_cast<std::uint16_t>(lens[3]);
    if (extension == "jar") {
        // Cuts "@jar" off, so "org:lib:1.0@jar" is stored as "org:lib:1.0" with extension length
        // 0. Both views point into text, so they must be used before it is moved below.
        text.resize(coords.size());
    } else {
        gav.extension_len_ = static_cast<std::uint16_t>(extension.size());
    }
    gav.text_ = std::move(text);
    return gav;
}

std::optional<std::string_view> Gav::classifier() const {
    if (classifier_len_ == 0) return std::nullopt;
    // The 3 skips the colons before the classifier: in "org:lib:1.0:x" it starts at 3 + 3 + 3 + 3
    // = 12.
    return std::string_view(text_).substr(group_len_ + artifact_len_ + version_len_ + 3, classifier_len_);
}

std::string_view Gav::extension() const {
    if (extension_len_ == 0) return "jar";
    // The extension is stored last, so it is counted back from the end.
    return std::string_view(text_).substr(text_.size() - extension_len_);
}

std::optional<Gav> Gav::with_classifier(std::string_view classifier) const {
    std::optional<std::string_view> ext;
    if (extension_len_) ext = extension();
    // An empty classifier is refused by make, so this cannot remove an existing one.
    return make(group(), artifact(), version(), classifier, ext);
}

std::optional<Gav> Gav::with_version(std::string_view version) const {
    std::optional<std::string_view> ext;
    if (extension_len_) ext = extension();
    return make(group(), artifact(), version, classifier(), ext);
}

// For org:lib:1.0:x this gives "lib-1.0-x.jar"; the group takes no part.
std::string Gav::file_name() const {
    std::string name;
    name.append(artifact()).append(1, '-').append(version());
    if (auto c = classifier()) name.append(1, '-').append(*c);
    name.append(1, '.').append(extension());
    return name;
}

std::filesystem::path Gav::file() const { return file_in(std::filesystem::path()); }

std::filesystem::path Gav::file_in(const std::filesystem::path& dir) const {
    // Each piece is appended as its own component; none holds a "/" (refused by the
    // character set) and ".." never occurs, so the result stays below `dir`.
    std::filesystem::path path = dir;
    for_each_group_piece(group(), [&](std::string_view piece) { path /= std::filesystem::path(piece); });
    path /= std::filesystem::path(artifact());
    path /= std::filesystem::path(version());
    path /= std::filesystem::path(file_name());
    return path;
}

// For org.demo:lib:1.0 this gives "org/demo/lib/1.0/lib-1.0.jar". There is no leading slash, so
// the base it is appended to must end in one.
std::string Gav::url_path() const {
    std::string out;
    std::string_view g = group();
    std::size_t start = 0;
    while (true) {
        std::size_t dot = g.find('.', start);
        std::size_t end = dot == std::string_view::npos ? g.size() : dot;
        out.append(g.substr(start, end - start)).append(1, '/');
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    out.append(artifact()).append(1, '/').append(version()).append(1, '/').append(file_name());
    return out;
}

}  // namespace qls::maven
