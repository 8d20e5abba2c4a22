/*
 * Tells plain output from log4j XML and prints either one line by line. Plain lines go out at once
 * until the first that begins with a log4j tag; from then on each line feeds the XML reader, whose
 * tokens build events through a small state machine. Events are held until the line is read, and
 * the raw text since the last checkpoint is kept beside them. If the XML breaks, the finished
 * events are printed and that raw text is shown as plain lines. `finish` must be called after the
 * last line to show what is still held.
 */
#include "start/log_relay.hpp"

#include "output/display.hpp"

namespace qls::start {

namespace {

// The prefix is compared as written in the text; no namespace declaration is looked up.
bool is_log4j(const xml::Token& t, std::string_view local) {
    return t.prefix == "log4j" && t.local == local;
}

}  // namespace

// One limit serves twice: for the reader, and for the raw text held in `unit_` while an event
// stays open.
LogRelay::LogRelay(output::Output& out, std::size_t max_pending)
    : out_(&out),
      max_pending_(max_pending),
      reader_(xml::Options{max_pending, /*feed_ends_text=*/true}) {}

void LogRelay::line(std::string_view bytes) {
    decoded_.clear();
    output::append_utf8_lossy(decoded_, bytes);
    if (!xml_mode_) {
        // This is asked only until it first succeeds: the XML mode is not left again, not even
        // after broken text.
        if (!trim_ascii_start(decoded_).starts_with("<log4j:")) {
            print_plain(*out_, decoded_);
            return;
        }
        xml_mode_ = true;
    }
    xml_line(decoded_);
}

void LogRelay::xml_line(std::string_view text) {
    reader_.feed(text);
    // `unit_` gets the same bytes as the reader, with `unit_base_` as the reader position of its
    // first byte. That lets a token's position be turned into an offset in `unit_`.
    unit_.append(text);
    while (true) {
        const xml::Next n = reader_.next();
        if (n.status == xml::Status::token) {
            token(n.token);
            continue;
        }
        if (n.status == xml::Status::error) {
            break_off();
            return;
        }
        break;  // the rest waits for the next line
    }
    // Outside an event, everything the line held is complete: all events are printed and the
    // checkpoint moves up to the reader. Inside one, only the events before the open one may go.
    if (position_ == Position::outside) {
        print_events(events_.size());
        checkpoint_ = reader_.position();
    } else {
        print_events(firm_);  // the open event stays
    }
    firm_ = 0;
    // Text before the checkpoint is settled and dropped. With `unit_base_` at 100 and the
    // checkpoint at 120, the first 20 bytes go and the base becomes 120.
    unit_.erase(0, static_cast<std::size_t>(checkpoint_ - unit_base_));
    unit_base_ = checkpoint_;
    // An event that never closes would let the held text grow without bound. Past the limit it is
    // given up and shown as plain lines.
    if (unit_.size() > max_pending_) break_off();
}

void LogRelay::token(const xml::Token& t) {
    using xml::TokenKind;
    switch (position_) {
        case Position::outside:
            if (t.kind == TokenKind::element_start && is_log4j(t, "Event")) {
                checkpoint_ = t.begin;
                // Counted before the new event is added: the ones before it are safe to print if
                // this one breaks, the new one is not.
                firm_ = events_.size();
                events_.emplace_back();
                position_ = Position::event;
                in_event_tag_ = true;
                return;
            }
            if (t.kind == TokenKind::text || t.kind == TokenKind::cdata) {
                const std::string_view message = trim(t.value);
                // White space between events makes no entry; it only moves the checkpoint forward
                // at the end of this function.
                if (message.empty()) break;
                // Stray text stays part of the stretch: if the line breaks further on,
                // it shows with the broken text rather than cut off from it.
                LogEvent& e = events_.emplace_back();
                e.thread = "_stdout_";
                e.message.assign(message);
                e.time_millis = now_millis();
                return;
            }
            break;
        case Position::event:
            if (t.kind == TokenKind::element_empty && in_event_tag_) {
                // "<log4j:Event .../>" is a whole event without a message; left open it
                // would swallow the events after it.
                close_event(t.end);
                return;
            }
            // The event's own tag is over at its ">" or at a child's start. After that, an empty
            // child such as "<log4j:NDC/>" must not be taken for the end of the event.
            if (t.kind == TokenKind::element_start || t.kind == TokenKind::element_open)
                in_event_tag_ = false;
            if (t.kind == TokenKind::element_start) {
                if (is_log4j(t, "Message")) position_ = Position::message;
                else if (is_log4j(t, "Throwable")) position_ = Position::throwable;
            } else if (t.kind == TokenKind::attribute && t.prefix.empty()) {
                LogEvent& e = events_.back();
                if (t.local == "logger") e.logger.assign(t.value);
                else if (t.local == "thread") e.thread.assign(t.value);
                else if (t.local == "timestamp") e.time_millis = parse_timestamp(t.value);
                else if (t.local == "level") {
                    // An unknown level name leaves the level as it was, which is info for a new
                    // event.
                    if (auto level = level_from_name(t.value)) e.level = *level;
                }
            } else if (t.kind == TokenKind::element_close && is_log4j(t, "Event")) {
                close_event(t.end);
            }
            return;
        case Position::message:
        case Position::throwable: {
            const bool in_message = position_ == Position::message;
            if (t.kind == TokenKind::text || t.kind == TokenKind::cdata) {
                LogEvent& e = events_.back();
                if (in_message) e.message.assign(trim(t.value));
                else e.throwable.emplace(trim(t.value));
            } else if (t.kind == TokenKind::element_close &&
                       is_log4j(t, in_message ? "Message" : "Throwable")) {
                position_ = Position::event;
            }
            return;
        }
    }
    // A token that leaves the relay outside ends the stretch before it.
    checkpoint_ = t.end;
    // Events up to here are now firm: they are printed even if the rest of the line turns out to
    // be broken.
    firm_ = events_.size();
}

void LogRelay::close_event(std::uint64_t end) {
    position_ = Position::outside;
    in_event_tag_ = false;
    checkpoint_ = end;
    firm_ = events_.size();
}

// Prints the oldest `count` events and removes them, which shifts the others to the front. `firm_`
// is a count from the front, so the callers reset it when events stay in use.
void LogRelay::print_events(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) print_event(*out_, events_[i]);
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(count));
}

void LogRelay::break_off() {
    print_events(firm_);
    // Events past the firm ones are dropped unprinted, because their source text follows the
    // checkpoint and is printed below; keeping them would show it twice.
    events_.clear();
    firm_ = 0;
    position_ = Position::outside;
    in_event_tag_ = false;
    std::string_view broken = std::string_view(unit_).substr(
        static_cast<std::size_t>(checkpoint_ - unit_base_));
    while (!broken.empty()) {
        const std::size_t nl = broken.find('\n');
        const std::size_t len = nl == std::string_view::npos ? broken.size() : nl + 1;
        print_plain(*out_, broken.substr(0, len));
        broken.remove_prefix(len);
    }
    reader_.recover();
    unit_.clear();
    // `unit_` is empty now, so both marks restart at the reader's position. If they differed from
    // it, later offsets into `unit_` would be wrong.
    unit_base_ = checkpoint_ = reader_.position();
}

void LogRelay::finish() {
    // In plain mode each line was printed as it came, so nothing is held back.
    if (!xml_mode_) return;
    // Text of an event the game never finished (a crash mid-write) is shown, not lost.
    const std::string_view rest =
        std::string_view(unit_).substr(static_cast<std::size_t>(checkpoint_ - unit_base_));
    // An open event or a cut-off tag is shown as plain text, but white space alone is not worth an
    // entry.
    if (position_ != Position::outside || !trim(rest).empty()) break_off();
    print_events(events_.size());
}

}  // namespace qls::start
