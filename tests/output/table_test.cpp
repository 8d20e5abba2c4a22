#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "capture.hpp"
#include "output/table.hpp"

namespace qls::output {
namespace {

using testing::Capture;

// Each heading has two forms: the value given to cell() goes into machine records, and
// human_text() replaces it in the box.
void header(Table& t) {
    auto row = t.row();
    row.cell("name").human_text("Name");
    row.cell("last_modified_date").human_text("Last modified date");
    // The row object lives until the function returns, so it is ended explicitly to come before
    // the separator.
    row.finish();
    t.separator();
}

// One builder serves both modes, so the expected box and the expected records come from the same
// calls.
void local_versions(Output& out) {
    auto t = out.table(2);
    header(t);
    {
        auto row = t.row();
        row.cell("1.20.1");
        // Machine output keeps the exact timestamp with its offset, while people see the shorter
        // form.
        row.cell("2023-06-13T09:05:07+02:00").human_text("Tue Jun 13 09:05:07 2023");
        row.finish();
    }
    {
        auto row = t.row();
        row.cell("fabric-loader-0.14.21-1.20.1");
        // The missing cell is kept as an empty field in the machine record too, where it shows as
        // a trailing tab, so every row has two fields.
        row.finish();  // the free column becomes an empty cell
    }
    t.render();
}

// With no data rows, the box still gets its separator line directly above the bottom border.
void header_only(Output& out) {
    auto t = out.table(2);
    header(t);
    t.render();
}

struct TableCase {
    const char* name;
    Mode mode;
    std::function<void(Output&)> run;
    std::string expected;
};

TEST(Table, RendersBothForms) {
    const std::vector<TableCase> cases = {
        {"box table with a separator after the header", Mode::Human, local_versions,
         "┌──────────────────────────────┬──────────────────────────┐\n"
         "│ Name                         │ Last modified date       │\n"
         "├──────────────────────────────┼──────────────────────────┤\n"
         "│ 1.20.1                       │ Tue Jun 13 09:05:07 2023 │\n"
         "│ fabric-loader-0.14.21-1.20.1 │                          │\n"
         "└──────────────────────────────┴──────────────────────────┘\n"},
        {"header without data rows: the separator sits on the bottom border", Mode::Human,
         header_only,
         "┌──────┬────────────────────┐\n"
         "│ Name │ Last modified date │\n"
         "├──────┼────────────────────┤\n"
         "└──────┴────────────────────┘\n"},
        {"a table without any row", Mode::Human, [](Output& o) { o.table(2).render(); },
         "┌──┬──┐\n└──┴──┘\n"},
        {"machine rows and sep records", Mode::Machine, local_versions,
         "row\tname\tlast_modified_date\nsep\nrow\t1.20.1\t2023-06-13T09:05:07+02:00\n"
         "row\tfabric-loader-0.14.21-1.20.1\t\n"},
        {"machine header without data rows", Mode::Machine, header_only,
         "row\tname\tlast_modified_date\nsep\n"},
        {"machine cells are escaped", Mode::Machine,
         [](Output& o) {
             auto t = o.table(2);
             auto row = t.row();
             row.cell("a\tb").human_text("ignored");
             row.cell("c\nd\r");
         },
         "row\ta\\tb\tc\\nd\r\n"},
        {"cells take numbers and widths count code points", Mode::Human,
         [](Output& o) {
             auto t = o.table(2);
             { auto r = t.row(); r.cell("Zürich"); r.cell(42); }
             { auto r = t.row(); r.cell("ab"); r.cell(7u); }
         },
         "┌────────┬────┐\n│ Zürich │ 42 │\n│ ab     │ 7  │\n└────────┴────┘\n"},
        {"control characters of cells are shown escaped and counted as shown", Mode::Human,
         [](Output& o) {
             auto t = o.table(2);
             { auto r = t.row(); r.cell("\x1b[2J"); r.cell("x").human_text("\r\n"); }
             { auto r = t.row(); r.cell("abcdefghi"); r.cell("y"); }
         },
         "┌───────────┬──────────┐\n│ \\x1b[2J   │ \\x0d\\x0a │\n│ abcdefghi │ y        │\n└───────────┴──────────┘\n"},
        {"bidirectional controls of cells are shown escaped and counted as shown", Mode::Human,
         [](Output& o) {
             auto t = o.table(1);
             t.row().cell("1.21\xE2\x80\xAE" "1.3");
             t.row().cell("\xC3\xA9t\xC3\xA9");
         },
         "┌─────────────────┐\n│ 1.21\\u{202e}1.3 │\n│ été             │\n└─────────────────┘\n"},
    };
    for (const auto& c : cases) {
        Capture cap(c.mode);
        c.run(cap.out);
        EXPECT_EQ(cap.sink.bytes, c.expected) << c.name;
    }
}

// A table can't share a line with a pending text, so the open line and its suffix are first ended
// with a line feed. The second table must show only "bb", with nothing left over from the first.
TEST(Table, BeginsOnItsOwnLineAndForgetsItsCells) {
    Capture cap(Mode::Human);
    cap.out.log("x").line(LogLevel::Pending, "Fetching");
    cap.out.set_suffix("1 kB");
    {
        auto t = cap.out.table(1);
        // The temporary row ends with this statement, so it is complete before render().
        t.row().cell("a");
        t.render();
    }
    {
        auto t = cap.out.table(1);
        // No render() follows; leaving the scope draws the table.
        t.row().cell("bb");
    }
    EXPECT_EQ(cap.sink.bytes,
              "\r[  ..  ] Fetching\r[  ..  ] Fetching -- 1 kB\n"
              "┌───┐\n│ a │\n└───┘\n"
              "┌────┐\n│ bb │\n└────┘\n");
    // The closed line is gone: the next line is drawn fresh without the old suffix.
    cap.sink.bytes.clear();
    cap.out.log("y").line(LogLevel::Success, "done");
    EXPECT_EQ(cap.sink.bytes, "\r[  OK  ] done\n");
}

// The table has one column, so the second cell has no place. The process ends with code 101 rather
// than drawing a broken row, and the child process keeps that from stopping the other tests.
TEST(TableDeathTest, OneCellTooManyIsABrokenInvariant) {
    EXPECT_EXIT(
        {
            Capture cap(Mode::Human);
            auto t = cap.out.table(1);
            auto row = t.row();
            row.cell("a");
            row.cell("b");
        },
        ::testing::ExitedWithCode(101), "");
}

}  // namespace
}  // namespace qls::output
