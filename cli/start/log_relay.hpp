#pragma once
// The relay of the game's standard output, one line at a time. Plain lines print with a
// level guessed from their words until the first line that starts a log4j event; from then
// on every line is read as XML, events print when complete, and stray text between events
// prints as events of the thread "_stdout_".
//
// Broken XML never silences the game: on a syntax error, or when an unfinished event grows
// past the pending limit, the text of the broken part prints as plain lines and reading
// resumes with the next line. Whatever is still unfinished when the output ends prints the
// same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/output.hpp"
#include "start/log_event.hpp"
#include "xml/reader.hpp"

namespace qls::start {

class LogRelay {
public:
    static constexpr std::size_t kMaxPending = std::size_t{1} << 20;

    explicit LogRelay(output::Output& out, std::size_t max_pending = kMaxPending);

    // One line of output, its line feed included (the last piece of the output may lack
    // one). Bytes that are not UTF-8 are shown as U+FFFD.
    void line(std::string_view bytes);
    // The output ended.
    void finish();

private:
    enum class Position : std::uint8_t { outside, event, message, throwable };

    void xml_line(std::string_view text);
    void token(const xml::Token& t);
    void close_event(std::uint64_t end);
    // Prints the broken text from `checkpoint_` on as plain lines and starts afresh.
    void break_off();
    void print_events(std::size_t count);

    output::Output* out_;
    std::size_t max_pending_;
    std::string decoded_;
    bool xml_mode_ = false;
    xml::Reader reader_;
    // The XML text fed since `unit_base_` (a stream offset): kept from the start of an
    // unfinished event, so that a broken one can be shown whole.
    std::string unit_;
    std::uint64_t unit_base_ = 0;
    // Where broken text would begin: the start of the open event, or the end of the last
    // token that left the relay outside any event.
    std::uint64_t checkpoint_ = 0;
    std::vector<LogEvent> events_;
    // Events before the checkpoint; those after it (the open event, stray text of the
    // current stretch) are dropped when the stretch breaks.
    std::size_t firm_ = 0;
    Position position_ = Position::outside;
    bool in_event_tag_ = false;  // the last start tag read is the open event's own
};

}  // namespace qls::start
