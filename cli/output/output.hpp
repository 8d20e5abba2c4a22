#pragma once
// The only writer of standard output. Every message is one entry under a snake_case
// machine code; in machine mode the entry is one tab-separated record, in human mode zero
// or more tagged lines, the last of which may stay open and be redrawn in place.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "output/console.hpp"
#include "output/display.hpp"

namespace qls::output {

// The level of a human line. The values take part in the visibility rule: a line shows
// when its value is at least the output's minimum level (1 without -v, else 0).
enum class LogLevel : std::uint8_t {
    Info = 0,
    Pending = 1,  // the line stays open; the next drawn line replaces it
    Success = 2,
    Warn = 3,
    Error = 4,
    Additional = 100,  // continuation line under the previous one, shown when it was
    RawInfo = 200,     // the game's own log lines
    RawWarn = 201,
    RawError = 202,
    RawFatal = 203,
};

enum class Mode : std::uint8_t { Human, Machine };

class Log;
class Table;
class Row;
class Cell;

class Output {
public:
    // `terminal` and `color` are what the program found for standard output (see
    // `for_process`); `sink` receives every byte and `input` serves `Log::wait_enter`.
    Output(Mode mode, std::uint8_t verbosity, bool terminal, bool color, Sink& sink, Input& input);

    // The program's output: standard output and input, its terminal test and NO_COLOR.
    static Output for_process(Mode mode, std::uint8_t verbosity);

    bool machine() const { return mode_ == Mode::Machine; }
    bool terminal() const { return terminal_; }
    bool color() const { return color_; }

    // Begins an entry; machine mode writes the code into the record being built. An error
    // entry (its code begins with "error_") first closes the open human line, so that the
    // error starts a line of its own instead of being drawn over the progress before it.
    Log log(std::string_view code);

    // Human mode: draws the current line and its suffix over the open line, ending it with
    // a line feed when `ends`.
    void write_line(bool ends);
    // Human mode: replaces the text drawn after " -- " behind the open line and redraws it.
    void set_suffix(std::string_view text);
    // Human mode: ends an open line where it stands, so what follows starts on a new line.
    void close_line();

    // Nesting of human lines, 9 spaces per level (machine records carry no nesting).
    void raise_indent() { ++indent_; }
    void lower_indent() { indent_ -= indent_ > 0 ? 1 : 0; }
    std::size_t indent() const { return indent_; }

    // Begins a table of `columns` columns; human mode closes an open line first.
    Table table(std::size_t columns);

private:
    friend class Log;
    friend class Table;
    friend class Row;
    friend class Cell;

    // How a human text is put into the line: escaped, escaped with its line feeds kept, or
    // as the game wrote it (raw, no tag).
    enum class Text : std::uint8_t { escaped, lines, raw };
    // Composes and draws one human line of `level`.
    void draw(LogLevel level, std::string_view text, Text form);
    void append_text(std::string_view text, Text form);
    void write_record();

    Mode mode_;
    bool terminal_;
    bool color_;
    Sink* sink_;
    Input* input_;

    // Machine mode: the record being built. Human mode: the current line as last composed.
    std::string line_;
    std::string suffix_;
    std::string scratch_;   // formatted texts and values before they are drawn or escaped
    std::string draw_buf_;  // one draw, written with a single write
    std::string table_buf_;
    std::vector<std::size_t> cell_ends_;
    std::vector<std::size_t> separators_;
    std::size_t indent_ = 0;
    bool line_closed_ = true;
    std::uint8_t min_level_;
    std::uint8_t last_level_ = 0;
};

// One entry being written. Every operation returns the entry so calls chain; an entry that
// is released unfinished finishes itself.
class Log {
public:
    Log(Log&& other) noexcept : out_(other.out_) { other.out_ = nullptr; }
    Log& operator=(Log&&) = delete;
    ~Log() { finish(); }

    // Human lines (nothing in machine mode).
    Log& line(LogLevel level, std::string_view text);
    template <class... Args>
    Log& line_fmt(LogLevel level, std::string_view tmpl, const Args&... args) {
        if (out_ != nullptr && !out_->machine()) {
            out_->scratch_.clear();
            format_into(out_->scratch_, tmpl, args...);
            out_->draw(level, out_->scratch_, Output::Text::escaped);
        }
        return *this;
    }
    Log& additional(std::string_view text) { return line(LogLevel::Additional, text); }
    // A line whose text may hold several lines (a program's captured output): its line feeds
    // and tabs are kept, and each further line starts under the first line's text.
    Log& lines(LogLevel level, std::string_view text);
    // A game log line: no tag, coloured by its raw level (other levels get no colour).
    Log& raw_line(LogLevel level, std::string_view text);

    // Machine arguments (nothing in human mode): a tab and the escaped display form.
    template <class T>
    Log& arg(const T& value) {
        if (out_ != nullptr && out_->machine()) {
            out_->line_.push_back('\t');
            if constexpr (std::is_convertible_v<const T&, std::string_view> &&
                          !std::is_same_v<T, std::nullptr_t>) {
                escape_machine(out_->line_, std::string_view(value));
            } else {
                out_->scratch_.clear();
                append_value(out_->scratch_, value);
                escape_machine(out_->line_, out_->scratch_);
            }
        }
        return *this;
    }
    // One argument per element of a list, a set or an optional value; none when empty.
    template <class R>
    Log& args(const R& values) {
        static_assert(!std::is_convertible_v<const R&, std::string_view>,
                      "a text is one argument: use arg");
        if constexpr (requires { values.has_value(); *values; }) {
            if (values.has_value()) arg(*values);
        } else {
            for (const auto& v : values) arg(v);
        }
        return *this;
    }

    // Human mode: blocks until a line (or the end of the input) has been read and throws it
    // away; machine mode returns at once.
    Log& wait_enter();

    // Ends the entry; machine mode writes the record and a line feed.
    void finish();

private:
    friend class Output;
    explicit Log(Output& out) : out_(&out) {}
    Output* out_;
};

namespace detail {
[[noreturn]] void broken_invariant(std::string_view what);
}

}  // namespace qls::output
