// Drives the output layer with a script read from the input and checks what must hold
// whatever the texts: one machine record per line, and box-drawn grids whose lines are all
// equally wide.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/progress.hpp"
#include "output/table.hpp"

namespace {

using namespace qls::output;

// Plays one input three times as a script against a fresh Output: in machine mode, in human mode,
// and in human mode with both terminal flags set. Script decodes operation codes and operands from
// the bytes, run() applies them and tallies the machine lines they should yield, and StringSink
// gathers what is written. Only at the end is that judged: machine output by its newline count,
// human output by check_grids. Script is passed by value, so each run starts again at the first
// byte.
class StringSink final : public Sink {
public:
    void write(std::string_view b) override { bytes += b; }
    std::string bytes;
};

class NoInput final : public Input {
public:
    void skip_line() override {}
};

struct Script {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t byte() {
        // Past the end every read gives zero, so an operation cut short still gets its operands.
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    bool one_line = false;  // human runs: texts never start a line of their own
    std::string text() {
        const std::size_t len = byte() % 24;
        // Clipped to what is left: a length byte of 30 asks for 6 bytes, but gets 4 if only 4
        // remain.
        const std::size_t take = len < n ? len : n;
        std::string s(reinterpret_cast<const char*>(p), take);
        p += take;
        n -= take;
        if (one_line) {
            // A newline here could put a text's own "┌" at the start of a line, where check_grids
            // would take it for a border.
            for (char& c : s) c = c == '\n' ? ' ' : c;
        }
        return s;
    }
};

std::size_t code_points(std::string_view s) {
    std::size_t k = 0;
    // Skips UTF-8 continuation bytes (10xxxxxx), so the three bytes of "┌" count as one.
    for (char c : s) k += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return k;
}

// Every line of a grid (from its top border to its bottom border) has the same width.
void check_grids(std::string_view out) {
    std::size_t width = 0;
    bool inside = false;
    while (!out.empty()) {
        const std::size_t nl = out.find('\n');
        std::string_view line = out.substr(0, nl);
        out.remove_prefix(nl == std::string_view::npos ? out.size() : nl + 1);
        if (line.starts_with("┌")) {
            inside = true;
            width = code_points(line);
        } else if (inside && code_points(line) != width) {
            std::abort();
        }
        // Cleared after the width test, so the bottom border is measured too.
        if (line.starts_with("└")) inside = false;
    }
}

void run(Script s, Mode mode, bool terminal) {
    s.one_line = mode == Mode::Human;
    StringSink sink;
    NoInput input;
    Output out(mode, s.byte() % 2, terminal, terminal, sink, input);
    std::size_t records = 0;
    // Kept outside the loop so that all progress steps of a run share one start.
    std::optional<ProgressClock::time_point> start;
    ProgressClock::time_point now{};
    while (s.n > 0) {
        switch (s.byte() % 6) {
            case 0: {
                auto log = out.log("entry");
                const int steps = s.byte() % 4;
                for (int i = 0; i < steps; ++i) log.arg(s.text()).arg(s.u32());
                log.line(static_cast<LogLevel>(s.byte()), s.text()).additional(s.text());
                log.raw_line(static_cast<LogLevel>(s.byte()), s.text());
                // One machine line is expected for the whole entry, however many calls fed it.
                ++records;
                break;
            }
            case 1: out.set_suffix(s.text()); break;
            case 2: out.close_line(); break;
            case 3: {
                ProgressCounts c{s.u32() % 8, s.u32() % 8, s.u32(), s.u32()};
                now += std::chrono::milliseconds(s.byte());
                const bool shown = c.size != 0;
                log_download_progress(out, start, now, c);
                records += shown;
                break;
            }
            case 4: {
                const std::size_t columns = 1 + s.byte() % 4;
                auto table = out.table(columns);
                const int rows = s.byte() % 5;
                for (int r = 0; r < rows; ++r) {
                    auto row = table.row();
                    // Ranges from 0 to columns, so rows may be short but never too long.
                    const std::size_t cells = s.byte() % (columns + 1);
                    for (std::size_t c = 0; c < cells; ++c) {
                        auto cell = row.cell(s.text());
                        if (s.byte() % 2) cell.human_text(s.text());
                    }
                    row.finish();
                    ++records;
                    if (s.byte() % 3 == 0) {
                        table.separator();
                        ++records;
                    }
                }
                // Adds nothing to the tally: rows and separators account for all of a table's
                // machine lines.
                table.render();
                break;
            }
            case 5:
                if (s.byte() % 2) out.raise_indent();
                else out.lower_indent();
                break;
        }
    }
    if (mode == Mode::Machine) {
        std::size_t lines = 0;
        for (char c : sink.bytes) lines += c == '\n';
        // Equality catches both a lost record and a newline let through from a text.
        if (lines != records) std::abort();
    } else {
        check_grids(sink.bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run(Script{data, size}, Mode::Machine, false);
    run(Script{data, size}, Mode::Human, false);
    run(Script{data, size}, Mode::Human, true);
    return 0;
}
