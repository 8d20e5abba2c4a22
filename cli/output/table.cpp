/*
 * Collects table cells in buffers owned by `Output` and draws them as one grid. `Row::cell`
 * appends each escaped text to `table_buf_` and its end offset to `cell_ends_`; `render` cuts the
 * cells out again, measures the columns, draws and empties the buffers. Since the buffers are
 * shared, one human table has to be rendered before the next is filled. Machine mode bypasses them
 * and builds each row in `line_`.
 */
#include "output/table.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace qls::output {

namespace {

// Widths and padding count code points, so accented names line up as well as ASCII ones.
std::size_t code_points(std::string_view s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts
    // as 1.
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// `left`, `join` and `right` include the dashes that match the spaces around cell texts: widths 2
// and 1 give 10 columns, the same as "│ ab │ c │".
void append_rule(std::string& out, const std::vector<std::size_t>& widths, std::string_view left,
                 std::string_view join, std::string_view right) {
    out += left;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (c != 0) out += join;
        for (std::size_t i = 0; i < widths[c]; ++i) out += "─";
    }
    out += right;
}

}  // namespace

Row Table::row() {
    if (out_->machine()) {
        if (!out_->line_.empty()) detail::broken_invariant("table row begun while an entry is open");
        out_->line_ += "row";
    }
    return Row(*out_, columns_);
}

void Table::separator() {
    if (out_->machine()) {
        out_->sink_->write("sep\n");
        return;
    }
    // Stores the number of complete rows, which is the index of the row to draw the line above: 6
    // cells in 3 columns give 2.
    out_->separators_.push_back(columns_ == 0 ? 0 : out_->cell_ends_.size() / columns_);
}

void Table::render() {
    if (out_ == nullptr || rendered_) return;
    rendered_ = true;
    Output& out = *out_;
    if (out.machine()) return;

    const std::string& buf = out.table_buf_;
    const std::vector<std::size_t>& ends = out.cell_ends_;
    // Rounds up so that an unfinished last row is drawn too: 7 cells in 3 columns make 3 rows, and
    // `cell_text` returns empty text for the two missing cells.
    const std::size_t rows = columns_ == 0 ? 0 : (ends.size() + columns_ - 1) / columns_;
    auto cell_text = [&](std::size_t k) -> std::string_view {
        if (k >= ends.size()) return {};
        const std::size_t start = k == 0 ? 0 : ends[k - 1];
        return std::string_view(buf).substr(start, ends[k] - start);
    };

    std::vector<std::size_t> widths(columns_, 0);
    for (std::size_t k = 0; k < ends.size(); ++k) {
        widths[k % columns_] = std::max(widths[k % columns_], code_points(cell_text(k)));
    }

    std::string& draw = out.draw_buf_;
    draw.clear();
    append_rule(draw, widths, "┌─", "─┬─", "─┐\n");
    std::size_t next_sep = 0;
    const auto& seps = out.separators_;
    for (std::size_t r = 0; r < rows; ++r) {
        if (next_sep < seps.size() && seps[next_sep] == r) {
            append_rule(draw, widths, "├─", "─┼─", "─┤\n");
            ++next_sep;
        }
        for (std::size_t c = 0; c < columns_; ++c) {
            draw += c == 0 ? "│ " : " │ ";
            const std::string_view text = cell_text(r * columns_ + c);
            draw += text;
            // Cannot wrap, because the width is the maximum over this column's cells and a missing
            // cell counts 0.
            draw.append(widths[c] - code_points(text), ' ');
        }
        draw += " │\n";
    }
    // A separator set after the last row has the index `rows`, which the loop does not reach.
    if (next_sep < seps.size() && seps[next_sep] == rows) {
        append_rule(draw, widths, "├─", "─┼─", "─┤\n");
    }
    append_rule(draw, widths, "└─", "─┴─", "─┘\n");
    out.sink_->write(draw);

    out.table_buf_.clear();
    out.cell_ends_.clear();
    out.separators_.clear();
}

void Row::begin_cell() {
    if (free_ == 0) detail::broken_invariant("more cells than table columns");
    --free_;
}

void Row::end_cell(std::string_view text) {
    if (out_->machine()) {
        // Escaped like every other machine value, so a cell can never break its record.
        out_->line_.push_back('\t');
        escape_machine(out_->line_, text);
        return;
    }
    // Escaped before it is stored, so widths are measured on what is shown: an ESC takes four
    // columns as \x1b, and a line feed cannot split the row.
    escape_human(out_->table_buf_, text);
    out_->cell_ends_.push_back(out_->table_buf_.size());
}

void Row::finish() {
    if (out_ == nullptr) return;
    Output& out = *out_;
    out_ = nullptr;
    if (out.machine()) {
        // One tab per free column keeps the field count constant: a lone "a" in 3 columns is
        // followed by two empty fields.
        out.line_.append(free_, '\t');
        out.write_record();
        return;
    }
    // Repeating the current end offset makes a cell of length 0 and keeps later rows aligned to
    // the column count.
    for (; free_ > 0; --free_) out.cell_ends_.push_back(out.table_buf_.size());
}

Cell& Cell::human_text(std::string_view text) {
    Output& out = *out_;
    if (out.machine()) return *this;
    // `index_` is the list size just after this cell was added, so any cell added since, even an
    // empty one from `Row::finish`, makes the two differ.
    if (index_ != out.cell_ends_.size()) detail::broken_invariant("cell text replaced after a later cell");
    out.cell_ends_.pop_back();
    // With this cell's end removed, the last offset is where its text starts, so the resize cuts
    // off exactly the old text.
    out.table_buf_.resize(out.cell_ends_.empty() ? 0 : out.cell_ends_.back());
    escape_human(out.table_buf_, text);
    out.cell_ends_.push_back(out.table_buf_.size());
    return *this;
}

}  // namespace qls::output
