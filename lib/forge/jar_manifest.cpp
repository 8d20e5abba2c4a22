// The main class of a processor jar, from its manifest.
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/utf8.hpp"
#include "forge/processors.hpp"
#include "zip/archive.hpp"

namespace qls::forge {

namespace {

constexpr std::string_view main_class_prefix = "Main-Class: ";

// The length of `s` without its trailing Unicode white space.
std::size_t trimmed_length(std::string_view s) {
    // UTF-8 forms of the non-ASCII white space. They are compared as whole suffixes, so no other
    // character is cut in half, and none ends with another, so their order is free.
    static constexpr std::string_view wide[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (;;) {
        if (s.empty()) return 0;
        const char last = s.back();
        // The range from tab to carriage return also covers the line feed, so the line ending goes
        // here.
        if (last == ' ' || (last >= '\t' && last <= '\r')) {
            s.remove_suffix(1);
            continue;
        }
        bool removed = false;
        for (std::string_view w : wide) {
            if (s.size() >= w.size() && s.substr(s.size() - w.size()) == w) {
                s.remove_suffix(w.size());
                removed = true;
                break;
            }
        }
        if (!removed) return s.size();
    }
}

// The main class of the first matching line; none when the line is another or unusable.
enum class LineResult { other, found, stop };

LineResult look_at(std::string_view line, std::optional<std::string>& out) {
    // Tested before the prefix: an invalid line ends the search even when it is some other
    // attribute.
    if (!is_valid_utf8(line)) return LineResult::stop;
    if (line.substr(0, main_class_prefix.size()) != main_class_prefix) return LineResult::other;
    const std::size_t end = trimmed_length(line);
    // Guards the unsigned subtraction. "Main-Class: \r\n" trims to 11, below the prefix's 12, and
    // leaves `out` unset; "Main-Class: a.B\r\n" trims to 15 and yields the 3 characters "a.B".
    if (end > main_class_prefix.size())
        out = std::string(line.substr(main_class_prefix.size(), end - main_class_prefix.size()));
    return LineResult::found;
}

}  // namespace

expected<std::optional<std::string>, Error> jar_main_class(const std::filesystem::path& jar) {
    auto archive = zip::Archive::open(jar);
    if (!archive) {
        if (archive.error().kind == zip::ZipErrorKind::io)
            return unexpected(Error(base::Error::io_file(AnyError::from_errno(archive.error().os_error), jar)));
        return unexpected(Error(base::Error::zip_file(archive.error(), jar)));
    }
    std::optional<std::string> main_class;
    auto entry = archive->open_entry("META-INF/MANIFEST.MF");
    // A jar without a readable manifest entry is no error, just a jar with no main class.
    if (!entry) return main_class;
    std::string line;
    char buf[8192];
    for (;;) {
        auto n = entry->read(buf, sizeof buf);
        if (!n) return std::optional<std::string>();
        if (*n == 0) break;
        for (std::size_t i = 0; i < *n; ++i) {
            // `line` outlives the buffer, so a line split across two reads is joined again.
            line += buf[i];
            if (buf[i] != '\n') continue;
            if (look_at(line, main_class) != LineResult::other) return main_class;
            line.clear();
        }
    }
    // The last line may lack a line feed; nothing follows it, so the result is not needed.
    if (!line.empty()) look_at(line, main_class);
    return main_class;
}

}  // namespace qls::forge
