// Expansion of processor arguments and output entries.
#include "base/error.hpp"
#include "forge/processors.hpp"

namespace qls::forge {

namespace {

std::string value_text(const DataValue& value, const std::filesystem::path& libraries_dir) {
    if (const auto* gav = value.get_if<DataValue::Gav>()) return base::display_path(gav->gav.file_in(libraries_dir));
    if (const auto* literal = value.get_if<DataValue::Literal>()) return literal->text;
    return base::display_path(std::get<DataValue::Path>(value.value).path);
}

}  // namespace

std::optional<std::string> expand_processor_arg(std::string_view arg, const std::filesystem::path& libraries_dir,
                                                const DataMap& data) {
    // Brackets count only around the whole argument: "[g:a:1]" becomes a library path, while
    // "x[g:a:1]" is walked below and keeps them. The size test also protects front() and back()
    // from an empty argument.
    if (arg.size() >= 2 && arg.front() == '[' && arg.back() == ']') {
        auto gav = maven::Gav::parse(std::string(arg.substr(1, arg.size() - 2)));
        if (!gav) return std::nullopt;
        return base::display_path(gav->file_in(libraries_dir));
    }
    // The special characters are all ASCII, so walking bytes treats every UTF-8 character
    // as a whole: an escaped lead byte is followed by continuation bytes that are plain
    // characters in every mode.
    enum class Mode { normal, quoted, key };
    Mode mode = Mode::normal;
    std::string out;
    std::string buffer;
    bool escape = false;
    for (char c : arg) {
        // An escaped character lands wherever the current mode collects, so "\}" within a key
        // becomes part of its name.
        std::string& sink = mode == Mode::normal ? out : buffer;
        // Must precede the switch, or an escaped quote or brace would change the mode.
        if (escape) {
            sink += c;
            escape = false;
            continue;
        }
        if (c == '\\') {
            escape = true;
            continue;
        }
        switch (mode) {
        case Mode::normal:
            if (c == '\'')
                mode = Mode::quoted;
            else if (c == '{')
                mode = Mode::key;
            else
                out += c;
            break;
        case Mode::quoted:
            // Braces inside quotes are plain text: with A as the literal "lib", "{A}/x'{b}'"
            // expands to "lib/x{b}".
            if (c == '\'') {
                out += buffer;
                buffer.clear();
                mode = Mode::normal;
            } else {
                buffer += c;
            }
            break;
        case Mode::key:
            if (c == '}') {
                auto it = data.find(buffer);
                // One unknown key fails the whole argument; no partial text is returned.
                if (it == data.end()) return std::nullopt;
                // The value is appended without being scanned again, so backslashes or braces in a
                // path survive.
                out += value_text(it->second, libraries_dir);
                buffer.clear();
                mode = Mode::normal;
            } else {
                buffer += c;
            }
            break;
        }
    }
    // A trailing backslash has nothing to escape, which makes the argument invalid.
    if (escape) return std::nullopt;
    return out;
}

}  // namespace qls::forge
