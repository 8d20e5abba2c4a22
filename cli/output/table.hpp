#pragma once
// Tables on the output: a header row and data rows, each cell with a machine value and an
// optional different human text. Machine mode writes a "row" record as each row finishes
// and "sep" for a separator; human mode collects the cells and draws one box-drawn grid.
#include <cstddef>
#include <string_view>

#include "output/output.hpp"

namespace qls::output {

class Table {
public:
    Table(Table&& other) noexcept
        : out_(other.out_), columns_(other.columns_), rendered_(other.rendered_) {
        other.out_ = nullptr;
    }
    Table& operator=(Table&&) = delete;
    // A table released without `render` is rendered then, so its cells never leak into
    // the next one.
    ~Table() { render(); }

    std::size_t columns() const { return columns_; }

    // Begins a row with every column free.
    Row row();
    // Machine mode: writes "sep" at once. Human mode: a separator line after the complete
    // rows so far.
    void separator();
    // Human mode: draws the whole grid and forgets the cells; machine mode: nothing (every
    // row is out already).
    void render();

private:
    friend class Output;
    friend class Row;
    Table(Output& out, std::size_t columns) : out_(&out), columns_(columns) {}
    Output* out_;
    std::size_t columns_;
    bool rendered_ = false;
};

class Row {
public:
    Row(Row&& other) noexcept : out_(other.out_), free_(other.free_) { other.out_ = nullptr; }
    Row& operator=(Row&&) = delete;
    // A row released unfinished finishes itself.
    ~Row() { finish(); }

    // Writes the next cell. One cell more than the table has columns is a broken invariant.
    template <class T>
    Cell cell(const T& value);

    // Fills the free columns with empty cells; machine mode writes the record.
    void finish();

private:
    friend class Table;
    friend class Cell;
    Row(Output& out, std::size_t columns) : out_(&out), free_(columns) {}
    void begin_cell();
    void end_cell(std::string_view text);
    Output* out_;
    std::size_t free_;
};

// The cell just written.
class Cell {
public:
    // Human mode: replaces this cell's text (the machine value stays); machine mode: nothing.
    Cell& human_text(std::string_view text);

private:
    friend class Row;
    Cell(Output& out, std::size_t index) : out_(&out), index_(index) {}
    Output* out_;
    std::size_t index_;  // position in the output's cell list (human mode)
};

template <class T>
Cell Row::cell(const T& value) {
    begin_cell();
    out_->scratch_.clear();
    append_value(out_->scratch_, value);
    end_cell(out_->scratch_);
    return Cell(*out_, out_->cell_ends_.size());
}

}  // namespace qls::output
