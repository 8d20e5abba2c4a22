#include "output/output.hpp"

#include <cstdio>
#include <cstdlib>

#include "output/table.hpp"
#include "platform/terminal.hpp"

namespace qls::output {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
// Nine spaces equal the width of a tag such as "[ INFO ] ": a bracket, six columns, a bracket and
// a space. Changing the tag width means changing this too.
constexpr std::string_view kIndent = "         ";  // one nesting level, and the continuation

struct Style {
    std::string_view tag;    // empty: no tag
    std::string_view color;  // empty: no colour
    bool tagged;
    bool ends;
};

Style style_of(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return {"INFO", "\x1b[34m", true, true};
        case LogLevel::Pending: return {"..", "", true, false};
        case LogLevel::Success: return {"OK", "\x1b[92m", true, true};
        case LogLevel::Warn: return {"WARN", "\x1b[33m", true, true};
        case LogLevel::Error: return {"ERRO", "\x1b[31m", true, true};
        case LogLevel::RawInfo: return {"", "", false, true};
        case LogLevel::RawWarn: return {"", "\x1b[33m", false, true};
        case LogLevel::RawError: return {"", "\x1b[31m", false, true};
        case LogLevel::RawFatal: return {"", "\x1b[1;31m", false, true};
        case LogLevel::Additional: break;
    }
    return {"", "", false, true};
}

// A level that is not listed, `Additional` included, makes `draw` treat the line as a
// continuation.
bool is_known(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
        case LogLevel::Pending:
        case LogLevel::Success:
        case LogLevel::Warn:
        case LogLevel::Error:
        case LogLevel::RawInfo:
        case LogLevel::RawWarn:
        case LogLevel::RawError:
        case LogLevel::RawFatal: return true;
        case LogLevel::Additional: return false;
    }
    return false;
}

void append_centred(std::string& out, std::string_view tag) {
    // The test keeps the unsigned subtraction from wrapping for tags longer than 6. "INFO" gets
    // one space on each side; an odd remainder puts the extra space on the right.
    const std::size_t pad = tag.size() < 6 ? 6 - tag.size() : 0;
    out.append(pad / 2, ' ');
    out += tag;
    out.append(pad - pad / 2, ' ');
}

}  // namespace

namespace detail {
// `_Exit` runs no destructors, so entries and tables still open do not write half-built output on
// the way out.
void broken_invariant(std::string_view what) {
    std::fprintf(stderr, "internal error: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::_Exit(101);
}
}  // namespace detail

// The sink and the input are kept as pointers and must outlive this object and its entries.
Output::Output(Mode mode, std::uint8_t verbosity, bool terminal, bool color, Sink& sink,
               Input& input)
    : mode_(mode),
      terminal_(terminal),
      color_(color),
      sink_(&sink),
      input_(&input),
      min_level_(verbosity == 0 ? 1 : 0) {}

Output Output::for_process(Mode mode, std::uint8_t verbosity) {
    const bool terminal = platform::stdout_is_terminal();
    return Output(mode, verbosity, terminal, platform::colors_allowed(terminal), stdout_sink(),
                  stdin_input());
}

Log Output::log(std::string_view code) {
    if (machine()) {
        // Two entries alive at once would interleave their records.
        if (!line_.empty()) detail::broken_invariant("output entry begun while another is open");
        line_ += code;
    } else if (code.starts_with("error_")) {
        // Other codes leave the open line alone, so that their first drawn line can replace it.
        close_line();
    }
    return Log(*this);
}

void Output::append_text(std::string_view text, Text form) {
    if (form == Text::escaped) return escape_human(line_, text);
    // Further lines start where the first line's text does: past the nesting and the tag,
    // which is as wide as the continuation indent.
    std::string continuation;
    for (std::size_t i = 0; i <= indent_; ++i) continuation += kIndent;
    escape_human_lines(line_, text, continuation);
}

void Output::draw(LogLevel level, std::string_view text, Text form) {
    const bool raw = form == Text::raw;
    const bool known = is_known(level);
    const auto value = static_cast<std::uint8_t>(level);
    if (known) {
        last_level_ = value;
        if (value < min_level_) return;
    } else if (last_level_ < min_level_) {
        return;  // a continuation follows the fate of the line before it
    }
    const Style style = known ? style_of(level) : Style{"", "", false, true};

    line_.clear();
    for (std::size_t i = 0; i < indent_; ++i) line_ += kIndent;
    // Texts come from documents and servers: they are shown, never obeyed. The game's own
    // lines (raw) stay as the game wrote them.
    if (!known && !raw) {
        line_ += kIndent;
        append_text(text, form);
    } else if (style.tagged && !raw) {
        line_ += '[';
        if (color_) line_ += style.color;
        append_centred(line_, style.tag);
        if (color_) line_ += kReset;
        line_ += "] ";
        append_text(text, form);
    } else if (color_ && !style.color.empty() && !style.tagged) {
        line_ += style.color;
        line_ += text;
        line_ += kReset;
    } else {
        line_ += text;
    }
    write_line(style.ends);
}

void Output::write_line(bool ends) {
    if (machine()) return;
    draw_buf_.clear();
    // On a terminal the first draw of a line saves the cursor position; each redraw returns there
    // and erases to the end of the line. Without a terminal a carriage return stands in for both.
    if (!terminal_) draw_buf_ += '\r';
    else if (line_closed_) draw_buf_ += "\x1b[s";
    else draw_buf_ += "\x1b[u\x1b[K";
    draw_buf_ += line_;
    if (!line_.empty() && !suffix_.empty()) draw_buf_ += " -- ";
    draw_buf_ += suffix_;
    // An open line keeps `line_` and `suffix_`, because `set_suffix` redraws from them; an ended
    // line must drop them, or they would reappear in the next draw.
    if (ends) {
        line_.clear();
        suffix_.clear();
        line_closed_ = true;
        draw_buf_ += '\n';
    } else {
        line_closed_ = false;
    }
    sink_->write(draw_buf_);
}

void Output::set_suffix(std::string_view text) {
    if (machine()) return;
    suffix_.clear();
    escape_human(suffix_, text);
    // With no line open, `line_` is empty, so the suffix is drawn alone and opens a line itself.
    write_line(false);
}

void Output::close_line() {
    if (machine() || line_closed_) return;
    sink_->write("\n");
    line_.clear();
    suffix_.clear();
    line_closed_ = true;
}

void Output::write_record() {
    line_ += '\n';
    sink_->write(line_);
    // Clearing also marks the entry as ended, which lets `log` and `Table::row` begin the next
    // one.
    line_.clear();
}

Table Output::table(std::size_t columns) {
    close_line();
    return Table(*this, columns);
}

Log& Log::line(LogLevel level, std::string_view text) {
    if (out_ != nullptr && !out_->machine()) out_->draw(level, text, Output::Text::escaped);
    return *this;
}

Log& Log::lines(LogLevel level, std::string_view text) {
    if (out_ != nullptr && !out_->machine()) out_->draw(level, text, Output::Text::lines);
    return *this;
}

Log& Log::raw_line(LogLevel level, std::string_view text) {
    if (out_ != nullptr && !out_->machine()) out_->draw(level, text, Output::Text::raw);
    return *this;
}

Log& Log::wait_enter() {
    if (out_ != nullptr && !out_->machine()) out_->input_->skip_line();
    return *this;
}

void Log::finish() {
    if (out_ == nullptr) return;
    if (out_->machine()) out_->write_record();
    // The null pointer makes later calls, the destructor's among them, do nothing. In human mode a
    // pending line stays open past its entry.
    out_ = nullptr;
}

}  // namespace qls::output
