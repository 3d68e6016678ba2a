// Sliding part of a terminal row sideways with the terminal's own delete
// and insert character controls (DCH, ICH): where a frame shows what the
// last one had a few cells to the left or right (a highlight moved from
// one button to its neighbour, a key line one word longer), two short
// controls move those cells instead of writing them again.
#pragma once

#include <span>
#include <vector>

#include "host/display/terminal_frame.h"

namespace zh {

// The cells [first, end) of a row take the cells `by` to their left (to
// their right when `by` is negative); the cells that the move leaves
// behind turn blank and plain, the rest of the row stays.
struct RowShift {
    int first = 0, end = 0;
    int by = 0;
    bool operator==(const RowShift&) const = default;
};

// One control: `count` cells deleted at `col` (the rest of the row moves
// left, blanks come in at its end) or blanks inserted there (the rest
// moves right, cells go off its end).
struct CellEdit {
    bool insert = false;
    int col = 0, count = 0;
};

// The controls that make `shift` on a row `cols` wide, in their order:
// a delete and an insert, or the delete alone for a move left that reaches
// the row's end.
std::vector<CellEdit> cell_edits(const RowShift& shift, int cols);

// What a control does to the row, as a terminal does it.
void apply_edit(std::span<TerminalCell> row, const CellEdit& edit);

// The shifts worth trying to bring `shown` closer to `next`, most bytes
// saved first: for at most `count` distances the best run of cells, and
// for a move left that run carried on to the row's end, which takes one
// control fewer.
std::vector<RowShift> shift_candidates(std::span<const TerminalCell> shown,
                                       std::span<const TerminalCell> next, size_t count);

}  // namespace zh
