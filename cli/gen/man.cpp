#include "gen/man.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/false_positive.hpp"
#include "parse/help.hpp"

namespace qls::gen {
namespace {

using parse::Arg;
using parse::Command;

// Has to match the beginning of the note that option_entry writes, or fix_env_notes no longer
// finds it.
constexpr std::string_view env_note = ".RS\nMay also be specified with the";

// Text for a ROFF text line: backslashes and hyphens escaped, no control character at the start.
std::string esc(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // ROFF takes a line that begins with a dot or an apostrophe as a request; the zero-width \& in
    // front prevents that, so ".jar" becomes "\&.jar". Only the front of s is tested, which is why
    // text_block calls this once per line.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

// Puts the macro between paragraphs but not before the first, which continues the heading or tag
// the caller has just written. Line feeds inside a paragraph become explicit breaks, as ROFF would
// otherwise fill the lines together: "a\nb" gives "a", ".br", "b".
void text_block(std::string& out, std::string_view text, std::string_view paragraph_macro) {
    bool first = true;
    for (auto par : parse::paragraphs(text)) {
        if (!first) out.append(paragraph_macro).append("\n");
        first = false;
        std::size_t start = 0;
        // start may equal the size: a paragraph that ends with a line feed yields one last empty
        // line, and the loop leaves through the break.
        while (start <= par.size()) {
            std::size_t nl = par.find('\n', start);
            std::string_view line = par.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            out += esc(line);
            out += "\n";
            if (nl == std::string_view::npos) break;
            out += ".br\n";
            start = nl + 1;
        }
    }
}

// A required positional with many values reads <FILE>..., an optional single one [FILE]; an option
// reads like "-o, --output <MODE>", with either name left out if absent. The result stays on one
// line because .TP takes just the next line as its tag.
std::string option_tag(const Arg& a) {
    if (a.positional) {
        std::string v = "\\fI" + esc(a.value_name) + "\\fR";
        v = a.required ? "<" + v + ">" : "[" + v + "]";
        if (a.many_values) v += "...";
        return v;
    }
    std::string s;
    if (a.short_name) s += "\\fB\\-" + std::string(1, a.short_name) + "\\fR";
    if (a.short_name && !a.long_name.empty()) s += ", ";
    if (!a.long_name.empty()) s += "\\fB\\-\\-" + esc(a.long_name) + "\\fR";
    if (a.takes_value()) s += " <\\fI" + esc(a.value_name) + "\\fR>";
    return s;
}

void option_entry(std::string& out, const Arg& a) {
    out += ".TP\n" + option_tag(a) + "\n";
    // .IP keeps later paragraphs at the indent of the tag's body, where .PP would return to the
    // margin.
    text_block(out, a.long_help.empty() ? a.help : a.long_help, ".IP");
    if (a.default_value && !a.hide_default) out += ".IP\n[default: " + esc(*a.default_value) + "]\n";
    if (!a.possible_values.empty()) {
        // Each .RS needs its .RE, or the entries that follow stay indented.
        out += ".IP\nPossible values:\n.RS\n";
        for (const auto& pv : a.possible_values) out += ".IP \\(bu 2\n" + esc(pv.name) + ": " + esc(pv.help) + "\n";
        out += ".RE\n";
    }
    if (!a.env.empty()) out += ".sp\n.RS\nMay also be specified with the \\fB" + esc(a.env) + "\\fR environment variable.\n.RE\n";
}

std::string synopsis(const Command& cmd) {
    std::string s = "\\fB" + esc(cmd.bin_name) + "\\fR [\\fIOPTIONS\\fR]";
    // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
    QLS_IGNORE_GCC_WARNING("-Wrestrict")
    for (const auto& a : cmd.args)
        if (a.positional) s += " " + option_tag(a);
    QLS_IGNORE_GCC_WARNING_END
    if (!cmd.subcommands.empty()) s += cmd.subcommand_required ? " <\\fISUBCOMMAND\\fR>" : " [\\fISUBCOMMAND\\fR]";
    return s;
}

expected<void, AnyError> write_file(const std::filesystem::path& file, std::string_view text) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return unexpected(AnyError::from_errno(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may overwrite errno.
            int err = errno;
            ::close(fd);
            return unexpected(AnyError::from_errno(err));
        }
        // Without this a write that makes no progress would repeat forever.
        if (n == 0) {
            ::close(fd);
            return unexpected(AnyError::io(IoKind::write_zero, "failed to write whole buffer"));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only on close, so its result counts as well.
    if (::close(fd) != 0) return unexpected(AnyError::from_errno(errno));
    return {};
}

}  // namespace

std::string render_man(const Command& cmd) {
    const std::string& title = cmd.display_name.empty() ? cmd.name : cmd.display_name;
    std::string out;
    out += ".TH " + esc(title) + " 1 \"\" \"" + esc(cmd.name + " " + cmd.version) + "\" \"\"\n";
    out += ".SH NAME\n" + esc(title) + " \\- " + esc(cmd.about) + "\n";
    // GCC 12 at -O2 and above sees an overlapping copy in "text" + std::string, which it is not.
    QLS_IGNORE_GCC_WARNING("-Wrestrict")
    out += ".SH SYNOPSIS\n" + synopsis(cmd) + "\n";
    QLS_IGNORE_GCC_WARNING_END
    out += ".SH DESCRIPTION\n";
    text_block(out, cmd.long_about.empty() ? cmd.about : cmd.long_about, ".PP");

    out += ".SH OPTIONS\n";
    for (const Arg* a : parse::ordered_options(cmd)) option_entry(out, *a);
    out += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrint help\n";
    if (!cmd.version.empty()) out += ".TP\n\\fB\\-V\\fR, \\fB\\-\\-version\\fR\nPrint version\n";
    for (const auto& a : cmd.args)
        if (a.positional) option_entry(out, a);

    bool any_visible = false;
    for (const auto& sub : cmd.subcommands) any_visible = any_visible || !sub.hidden;
    if (any_visible) {
        out += ".SH SUBCOMMANDS\n";
        for (const auto& sub : cmd.subcommands) {
            if (sub.hidden) continue;
            out += ".TP\n" + esc(sub.display_name) + "(1)\n" + esc(sub.about) + "\n";
        }
    }
    if (!cmd.version.empty()) out += ".SH VERSION\nv" + esc(cmd.version) + "\n";
    if (!cmd.author.empty()) out += ".SH AUTHORS\n" + esc(cmd.author) + "\n";
    return out;
}

void fix_env_notes(std::string& text) {
    std::size_t pos = 0;
    while ((pos = text.find(env_note, pos)) != std::string::npos) {
        if (pos > 0 && text[pos - 1] != '\n') {
            // A request counts only at the start of a line. After the insertion pos moves on by
            // one to point at the note again, and the search then resumes behind it.
            text.insert(pos, 1, '\n');
            ++pos;
        }
        pos += env_note.size();
    }
}

// A hidden subcommand is skipped with its whole subtree. All pages land directly in dir, which
// must already exist, and an existing file is truncated, so titles have to be distinct across the
// tree.
expected<void, AnyError> gen_man(const Command& cmd, const std::filesystem::path& dir) {
    for (const auto& sub : cmd.subcommands) {
        if (sub.hidden) continue;
        if (auto r = gen_man(sub, dir); !r) return r;
    }
    std::string text = render_man(cmd);
    fix_env_notes(text);
    const std::string& title = cmd.display_name.empty() ? cmd.name : cmd.display_name;
    return write_file(dir / (title + ".1"), text);
}

}  // namespace qls::gen
