/*
 * Runs short scripts of log calls against an Output that writes to memory and compares every byte
 * it produces. Human mode draws tagged lines that may stay open and be drawn over; machine mode
 * writes one tab-separated record per entry. Most checks are tables whose cases each get a fresh
 * Capture, so indentation, an open line or a suffix never carries over from one case to the next.
 * An entry ends with finish() or when it is released, and in machine mode it must end before the
 * next one is opened. The remaining tests cover waiting for enter, the colour rule and that
 * one-entry limit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capture.hpp"
#include "output/output.hpp"
#include "platform/scratch.hpp"
#include "platform/terminal.hpp"

namespace qls::output {
namespace {

using testing::Capture;

// A macro rather than a constant, so that it joins with the string literals next to it at compile
// time.
#define ESC "\x1b"

// One script and the bytes it must draw. The terminal flag selects cursor sequences and the colour
// flag selects colours; the two are independent, and the cases try them apart as well as together.
struct HumanCase {
    const char* name;
    bool terminal;
    bool color;
    std::uint8_t verbosity;
    std::function<void(Output&)> run;
    std::string expected;
};

// The pending line ends without a line feed, so the success line of the next entry is drawn in its
// place.
void pending_then_success(Output& out) {
    out.log("load_client").line(LogLevel::Pending, "Loading client").finish();
    out.log("loaded_client").line(LogLevel::Success, "Loaded client").finish();
}

// An additional line shares the fate of the line before it: at verbosity 0 the info line and its
// continuation both vanish, while the warning keeps both of its own. The last call shows that
// additional() and the Additional level draw alike.
void hidden_info_then_warning(Output& out) {
    out.log("a").line(LogLevel::Info, "hidden").additional("hidden too");
    out.log("b").line(LogLevel::Warn, "careful").additional("first").line(LogLevel::Additional, "second");
}

// Each level shifts lines by nine columns, the width of a tag such as "[  OK  ]" plus one space. A
// continuation sits nine further in, so "under one" starts at column 18, level with the tag of
// "two". The raises and lowers balance, which brings "top" back to the margin.
void nested(Output& out) {
    out.raise_indent();
    out.log("a").line(LogLevel::Success, "one").additional("under one");
    out.raise_indent();
    out.log("b").line(LogLevel::Error, "two");
    out.lower_indent();
    out.lower_indent();
    out.log("c").line(LogLevel::Success, "top");
}

TEST(HumanOutput, DrawsExactBytes) {
    // Off a terminal a line starts with a carriage return. On a terminal it saves the cursor
    // position with ESC[s, and a redraw returns there with ESC[u and clears the rest of the line
    // with ESC[K, so a shorter text leaves no remains of a longer one.
    const std::vector<HumanCase> cases = {
        {"pending then success off a terminal", false, false, 0, pending_then_success,
         "\r[  ..  ] Loading client\r[  OK  ] Loaded client\n"},
        {"pending then success on a terminal with colours", true, true, 0, pending_then_success,
         ESC "[s[  ..  " ESC "[0m] Loading client" ESC "[u" ESC "[K[" ESC "[92m  OK  " ESC
             "[0m] Loaded client\n"},
        {"terminal without colours keeps the cursor sequences", true, false, 0, pending_then_success,
         ESC "[s[  ..  ] Loading client" ESC "[u" ESC "[K[  OK  ] Loaded client\n"},
        {"colours follow the colour flag given", false, true, 0,
         [](Output& o) { o.log("x").line(LogLevel::Error, "bad"); },
         "\r[" ESC "[31m ERRO " ESC "[0m] bad\n"},
        {"every tag centred in six columns", false, false, 1,
         [](Output& o) {
             // Names of four letters get one space on each side and "OK" gets two, so the texts
             // after the tags line up.
             o.log("x")
                 .line(LogLevel::Info, "i")
                 .line(LogLevel::Success, "s")
                 .line(LogLevel::Warn, "w")
                 .line(LogLevel::Error, "e");
         },
         "\r[ INFO ] i\n\r[  OK  ] s\n\r[ WARN ] w\n\r[ ERRO ] e\n"},
        {"hidden info hides its additional line, a warning shows both of its own", false, false, 0,
         hidden_info_then_warning,
         "\r[ WARN ] careful\n\r         first\n\r         second\n"},
        {"with -v the info line and its additional line show", false, false, 1,
         hidden_info_then_warning,
         "\r[ INFO ] hidden\n\r         hidden too\n\r[ WARN ] careful\n\r         first\n"
         "\r         second\n"},
        {"a shown info line replaces a pending line", false, false, 1,
         [](Output& o) {
             o.log("x").line(LogLevel::Pending, "Loading version 1.20").line(LogLevel::Info, "meta");
         },
         "\r[  ..  ] Loading version 1.20\r[ INFO ] meta\n"},
        {"a hidden info line leaves the pending line open", false, false, 0,
         [](Output& o) {
             // The hidden info line must not even end the pending one. The next entry therefore
             // still finds it open and draws over it.
             o.log("x").line(LogLevel::Pending, "Loading").line(LogLevel::Info, "meta");
             o.log("y").line(LogLevel::Success, "Loaded");
         },
         "\r[  ..  ] Loading\r[  OK  ] Loaded\n"},
        {"nesting at 9 and 18 spaces", false, false, 0, nested,
         "\r         [  OK  ] one\n\r                  under one\n"
         "\r                  [ ERRO ] two\n\r[  OK  ] top\n"},
        {"raw levels with colours", true, true, 0,
         [](Output& o) {
             // Raw lines carry no tag, and the level only picks the colour: yellow for a warning,
             // red for an error, bold red for a fatal one, none for the rest. They still begin
             // with the usual line start.
             o.log("r")
                 .raw_line(LogLevel::RawInfo, "info")
                 .raw_line(LogLevel::RawWarn, "warn")
                 .raw_line(LogLevel::RawError, "error")
                 .raw_line(LogLevel::RawFatal, "fatal")
                 .raw_line(LogLevel::Success, "other level: no tag, no colour");
         },
         ESC "[sinfo\n" ESC "[s" ESC "[33mwarn" ESC "[0m\n" ESC "[s" ESC "[31merror" ESC "[0m\n" ESC
             "[s" ESC "[1;31mfatal" ESC "[0m\n" ESC "[sother level: no tag, no colour\n"},
        {"raw levels without colours", false, false, 0,
         [](Output& o) { o.log("r").raw_line(LogLevel::RawFatal, "fatal").additional("    at x"); },
         "\rfatal\n\r             at x\n"},
        {"suffix behind the pending line survives until the line ends", false, false, 0,
         [](Output& o) {
             // Each new suffix redraws the whole pending line with the suffix after " -- ". The
             // success line that replaces it keeps the latest suffix, and its line feed clears it,
             // so "next" has none.
             o.log("d").line(LogLevel::Pending, "Downloading");
             o.set_suffix("1.0 kB/s 50.0% (1/2)");
             o.set_suffix("2.0 kB/s 1 kB (2)");
             o.log("e").line(LogLevel::Success, "Downloaded");
             o.log("f").line(LogLevel::Success, "next");
         },
         "\r[  ..  ] Downloading\r[  ..  ] Downloading -- 1.0 kB/s 50.0% (1/2)"
         "\r[  ..  ] Downloading -- 2.0 kB/s 1 kB (2)\r[  OK  ] Downloaded -- 2.0 kB/s 1 kB (2)\n"
         "\r[  OK  ] next\n"},
        {"a suffix without a line is drawn alone", true, false, 0,
         [](Output& o) { o.set_suffix("s"); o.set_suffix("t"); },
         ESC "[ss" ESC "[u" ESC "[Kt"},
        {"close_line ends an open line once and drops its suffix", false, false, 0,
         [](Output& o) {
             // The first close writes the line feed and forgets the suffix; the second finds no
             // open line and writes nothing.
             o.log("d").line(LogLevel::Pending, "Downloading");
             o.set_suffix("x");
             o.close_line();
             o.close_line();
             o.log("e").line(LogLevel::Error, "failed");
         },
         "\r[  ..  ] Downloading\r[  ..  ] Downloading -- x\n\r[ ERRO ] failed\n"},
        {"an error entry ends the open line and its suffix first, on a terminal", true, false, 0,
         [](Output& o) {
             // The open line gets a line feed instead of being drawn over, so the progress stays
             // readable above the error and its suffix is not repeated on the error line.
             o.log("download_resources").line(LogLevel::Pending, "Downloading");
             o.set_suffix("1.8 MB/s 6 kB (1)");
             o.log("error_run_command").line(LogLevel::Error, "Failed to run command");
         },
         ESC "[s[  ..  ] Downloading" ESC "[u" ESC "[K[  ..  ] Downloading -- 1.8 MB/s 6 kB (1)\n" ESC
             "[s[ ERRO ] Failed to run command\n"},
        {"an error entry ends the open line off a terminal; other entries draw over it", false, false, 0,
         [](Output& o) {
             // The first pending line is drawn over by a success. The second is ended by a line
             // feed before the first error, and the second error adds none because no line is open
             // any more.
             o.log("load").line(LogLevel::Pending, "Loading");
             o.log("loaded").line(LogLevel::Success, "Loaded");
             o.log("load").line(LogLevel::Pending, "Loading");
             o.log("error_x").line(LogLevel::Error, "failed");
             o.log("error_y").line(LogLevel::Error, "closed already");
         },
         "\r[  ..  ] Loading\r[  OK  ] Loaded\n\r[  ..  ] Loading\n\r[ ERRO ] failed\n\r[ ERRO ] closed already\n"},
        {"line_fmt fills the places in order", false, false, 0,
         [](Output& o) {
             o.log("x").line_fmt(LogLevel::Success, "Loaded {} assets {} ({}%)", 3241u, "1.20", 12.5f);
         },
         "\r[  OK  ] Loaded 3241 assets 1.20 (12.5%)\n"},
    };
    for (const auto& c : cases) {
        Capture cap(Mode::Human, c.verbosity, c.terminal, c.color);
        // By the time the script returns, its entries have been released, so the sink holds
        // everything they write.
        c.run(cap.out);
        EXPECT_EQ(cap.sink.bytes, c.expected) << c.name;
    }
}

TEST(HumanOutput, MachineArgumentsWriteNothing) {
    Capture cap(Mode::Human);
    // arg() and args() are for machine records; in human mode neither they nor finish() leave so
    // much as a line feed.
    cap.out.log("x").arg("value").arg(3).finish();
    cap.out.log("y").args(std::vector<int>{1, 2});
    EXPECT_EQ(cap.sink.bytes, "");
}

TEST(HumanOutput, EachLineIsOneWrite) {
    Capture cap(Mode::Human, 0, true, true);
    cap.out.log("x").line(LogLevel::Pending, "a").line(LogLevel::Success, "b");
    // Cursor sequences, tag, text and line ending go out together, so two lines mean two writes
    // and a reader never sees a line half drawn.
    EXPECT_EQ(cap.sink.writes, 2);
}

// A name a server chose: it would set the window title, clear the screen and draw a line.
constexpr std::string_view kHostile = ESC "]2;owned" "\x07" ESC "[2J\r\n[  OK  ] fake";
// kHostile as it must appear: each control byte becomes \x and two lower-case hex digits, and
// printable characters stay. The line feed turns into \x0a as well, so the text cannot start a
// line of its own.
constexpr std::string_view kShown = "\\x1b]2;owned\\x07\\x1b[2J\\x0d\\x0a[  OK  ] fake";

TEST(HumanOutput, TextsCannotDriveTheTerminal) {
    // Only the text passed in is escaped; the sequences Output adds itself stay live. The cases
    // cover a line, a value filled into a template, a continuation and a suffix. Raw lines are the
    // exception and pass through unchanged.
    const std::vector<HumanCase> cases = {
        {"a tagged line, coloured on a terminal", true, true, 0,
         [](Output& o) { o.log("x").line(LogLevel::Error, kHostile); },
         ESC "[s[" ESC "[31m ERRO " ESC "[0m] " + std::string(kShown) + "\n"},
        {"a formatted line and its continuation", false, false, 0,
         [](Output& o) {
             o.log("x").line_fmt(LogLevel::Warn, "Profile {} found", kHostile).additional(kHostile);
         },
         "\r[ WARN ] Profile " + std::string(kShown) + " found\n\r         " + std::string(kShown) + "\n"},
        {"the progress suffix", false, false, 0,
         [](Output& o) {
             o.log("x").line(LogLevel::Pending, "Loading");
             o.set_suffix(kHostile);
         },
         "\r[  ..  ] Loading\r[  ..  ] Loading -- " + std::string(kShown)},
        {"the game's own lines stay as the game wrote them", false, true, 0,
         [](Output& o) { o.log("x").raw_line(LogLevel::RawWarn, kHostile); },
         "\r" ESC "[33m" + std::string(kHostile) + ESC "[0m\n"},
    };
    for (const auto& c : cases) {
        Capture cap(Mode::Human, c.verbosity, c.terminal, c.color);
        c.run(cap.out);
        EXPECT_EQ(cap.sink.bytes, c.expected) << c.name;
    }
    // Machine records keep their own escaping.
    Capture machine(Mode::Machine);
    machine.out.log("x").arg(kHostile).finish();
    // kHostile holds one line feed, which becomes a backslash and an n. The escape, bell and
    // carriage return bytes stay raw, since a record needs escaping only for tabs and line feeds.
    EXPECT_EQ(machine.sink.bytes, "x\t" + std::string(kHostile).replace(kHostile.find('\n'), 1, "\\n") + "\n");
}

// Needs no terminal, colour or verbosity settings, unlike a human case.
struct MachineCase {
    const char* name;
    std::function<void(Output&)> run;
    std::string expected;
};

TEST(MachineOutput, WritesOneRecordPerEntry) {
    // A record is the entry's code, then a tab before each field, then a line feed. Tabs and line
    // feeds inside a field are escaped, so a reader can split on both.
    const std::vector<MachineCase> cases = {
        {"code alone", [](Output& o) { o.log("load_client").finish(); }, "load_client\n"},
        {"one argument", [](Output& o) { o.log("load_version").arg("1.20.1").finish(); },
         "load_version\t1.20.1\n"},
        {"tab and line feed are escaped, a lone carriage return and a backslash are not",
         [](Output& o) { o.log("x").arg("a\tb\nc\rd\\e").finish(); }, "x\ta\\tb\\nc\rd\\e\n"},
        {"integers, booleans and floats",
         [](Output& o) {
             // Floats are written in as few digits as identify the value and without an exponent:
             // 2.0f becomes 2 and 1.5e-7f becomes 0.00000015.
             o.log("x")
                 .arg(std::uint32_t{4294967295u})
                 .arg(std::int32_t{-1073741819})
                 .arg(true)
                 .arg(false)
                 .arg(2.0f)
                 .arg(0.1f)
                 .arg(750000.0f)
                 .arg(1.5e-7f)
                 .arg(std::numeric_limits<float>::infinity())
                 .finish();
         },
         "x\t4294967295\t-1073741819\ttrue\tfalse\t2\t0.1\t750000\t0.00000015\tinf\n"},
        {"lists, sets and optionals: one field per element, none when empty",
         [](Output& o) {
             // The set yields its elements in sorted order, so {3, 1} gives 1 and then 3. An empty
             // list or optional adds no field, not even an empty one, so the 7 follows directly as
             // the fifth field.
             o.log("x")
                 .args(std::vector<std::string>{"a", "b\tc"})
                 .args(std::set<int>{3, 1})
                 .args(std::optional<std::string>{})
                 .args(std::vector<int>{})
                 .args(std::optional<int>{7})
                 .finish();
         },
         "x\ta\tb\\tc\t1\t3\t7\n"},
        {"paths are shown with invalid bytes replaced",
         [](Output& o) { o.log("x").arg(std::filesystem::path("/a/b\xff" "c")).finish(); },
         "x\t/a/b\xEF\xBF\xBD" "c\n"},
        {"an error is shown by its display text",
         [](Output& o) { o.log("x").arg(AnyError::json("bad\tvalue", "a.b")).finish(); },
         "x\ta.b: bad\\tvalue\n"},
        {"an entry released unfinished finishes itself",
         [](Output& o) {
             { auto log = o.log("first"); log.arg(1); }
             // The first entry is released at the end of its inner block, before this one opens.
             // Without that block both would be open at once.
             o.log("second").arg(2);
         },
         "first\t1\nsecond\t2\n"},
        {"human operations write nothing",
         [](Output& o) {
             // Lines, the suffix and waiting leave no trace in machine mode, but the entry still
             // writes its code.
             o.log("x").line(LogLevel::Error, "e").additional("a").raw_line(LogLevel::RawWarn, "w").wait_enter();
             o.set_suffix("s");
             o.close_line();
         },
         "x\n"},
    };
    for (const auto& c : cases) {
        Capture cap(Mode::Machine);
        c.run(cap.out);
        EXPECT_EQ(cap.sink.bytes, c.expected) << c.name;
    }
}

TEST(WaitEnter, ReadsOneLineInHumanModeOnly) {
    Capture human(Mode::Human);
    human.input.text = "first\nsecond\n";
    human.out.log("wait").line(LogLevel::Info, "Press enter").wait_enter();
    // The wait takes "first" and its line feed, six bytes, and leaves "second" for the next wait.
    EXPECT_EQ(human.input.pos, 6u);
    human.out.log("wait").wait_enter();
    human.out.log("wait").wait_enter();  // end of input: returns as well
    EXPECT_EQ(human.input.pos, human.input.text.size());

    Capture machine(Mode::Machine);
    machine.input.text = "line\n";
    machine.out.log("wait").wait_enter().finish();
    // No call reaches the input in machine mode, so a program driving this one through a pipe is
    // never left waiting for a key.
    EXPECT_EQ(machine.input.calls, 0);
    EXPECT_EQ(machine.sink.bytes, "wait\n");
}

// The colour rule itself is the platform's; here it is read from the environment and
// seen in the bytes.
TEST(Colour, OnlyOnATerminalWithNoColorUnsetOrEmpty) {
    using platform::test::ScopedEnv;
    // Pairs a value of NO_COLOR with whether colours are allowed. An empty value counts the same
    // as an unset variable; "1" turns colours off.
    const std::pair<std::optional<std::string>, bool> rule[] = {{"", true}, {"1", false}, {std::nullopt, true}};
    for (const auto& [value, allowed] : rule) {
        const ScopedEnv no_color("NO_COLOR", value);
        EXPECT_EQ(qls::platform::colors_allowed(true), allowed) << value.value_or("unset");
    }

    // The same rule seen in the bytes of a warning on a terminal.
    for (const auto& [value, expected] :
         {std::pair{"", "\x1b[s[\x1b[33m WARN \x1b[0m] w\n"}, std::pair{"1", "\x1b[s[ WARN ] w\n"}}) {
        // Must be set before the Output is built, because the colour decision is taken once, as a
        // constructor argument.
        const ScopedEnv no_color("NO_COLOR", value);
        testing::StringSink sink;
        testing::StringInput input("");
        // Built by hand so that the colour flag comes from the environment rule rather than from a
        // fixed test value. With colours off, the save-cursor sequence stays, as it depends on the
        // terminal flag alone.
        Output out(Mode::Human, 0, true, qls::platform::colors_allowed(true), sink, input);
        out.log("w").line(LogLevel::Warn, "w");
        EXPECT_EQ(sink.bytes, expected) << "NO_COLOR=" << value;
    }
}

TEST(MachineOutputDeathTest, TwoOpenEntriesAreABrokenInvariant) {
    // The entries are named variables, so the first is still open when the second is requested. As
    // plain statements each would have finished itself in time. The death test runs the block in a
    // child process, where status 101 is expected; the empty pattern accepts any error text.
    EXPECT_EXIT(
        {
            Capture cap(Mode::Machine);
            auto first = cap.out.log("first");
            auto second = cap.out.log("second");
        },
        ::testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace qls::output
