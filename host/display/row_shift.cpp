#include "host/display/row_shift.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zh {

namespace {

// Farther moves are left alone: what a frame moves is a button's width or
// a word, and each distance tried costs a pass over the row.
constexpr int MAX_DISTANCE = 128;
// A shift costs at least two controls and a cursor move; one that saves
// fewer bytes is not worth trying.
constexpr int WORTH_TRYING = 8;

struct Scored {
    RowShift shift;
    int saved = 0;
};

}  // namespace

std::vector<CellEdit> cell_edits(const RowShift& shift, int cols) {
    std::vector<CellEdit> edits;
    if (shift.by < 0) {
        const int count = -shift.by;
        edits.push_back({false, shift.first, count});
        // The row's own end comes back behind the moved cells.
        if (shift.end < cols - count) edits.push_back({true, shift.end, count});
    } else {
        const int count = shift.by;
        // Room made for the moved cells, taken from behind them.
        if (shift.end < cols) edits.push_back({false, shift.end - count, count});
        edits.push_back({true, shift.first - count, count});
    }
    return edits;
}

void apply_edit(std::span<TerminalCell> row, const CellEdit& edit) {
    const int cols = static_cast<int>(row.size());
    const int count = std::min(edit.count, cols - edit.col);
    auto at = [&](int col) -> TerminalCell& { return row[static_cast<size_t>(col)]; };
    if (edit.insert) {
        for (int col = cols - 1; col >= edit.col + count; --col) at(col) = at(col - count);
        for (int col = edit.col; col < edit.col + count; ++col) at(col) = TerminalCell{};
    } else {
        for (int col = edit.col; col < cols - count; ++col) at(col) = at(col + count);
        for (int col = cols - count; col < cols; ++col) at(col) = TerminalCell{};
    }
}

std::vector<RowShift> shift_candidates(std::span<const TerminalCell> shown,
                                       std::span<const TerminalCell> next, size_t count) {
    const int cols = static_cast<int>(shown.size());
    auto at = [](auto& cells, int col) -> auto& { return cells[static_cast<size_t>(col)]; };
    // The changed cells lie in [low, high).
    int low = 0, high = cols;
    while (low < cols && at(shown, low) == at(next, low)) ++low;
    if (low == cols) return {};
    while (at(shown, high - 1) == at(next, high - 1)) --high;
    // Cells all alike look the same wherever they are moved.
    if (std::all_of(shown.begin(), shown.end(),
                    [&](const TerminalCell& c) { return c == shown.front(); }))
        return {};

    // Each cell as one number, to compare at one go; what writing the
    // wanted cell costs; whether the terminal has it already.
    // (A character has 21 bits at most.)
    auto key = [](const TerminalCell& c) { return static_cast<uint32_t>(c.ch) << 8 | c.style; };
    std::vector<uint32_t> was(static_cast<size_t>(cols)), wanted(static_cast<size_t>(cols));
    std::vector<int> bytes(static_cast<size_t>(cols)), right(static_cast<size_t>(cols));
    for (int col = 0; col < cols; ++col) {
        at(was, col) = key(at(shown, col));
        at(wanted, col) = key(at(next, col));
        at(bytes, col) = static_cast<int>(utf8_length(at(next, col).ch));
        at(right, col) = at(was, col) == at(wanted, col);
    }
    // The bytes saved when cell col comes to show `from`: its bytes where
    // it was wrong and will be right, less them where it was right and
    // will be wrong.
    auto gain = [&](int col, uint32_t from) {
        return (static_cast<int>(from == at(wanted, col)) - at(right, col)) * at(bytes, col);
    };
    // The same for the blanks a move leaves behind, summed from the row's
    // start.
    std::vector<int> blanks(static_cast<size_t>(cols) + 1, 0);
    for (int col = 0; col < cols; ++col)
        at(blanks, col + 1) = at(blanks, col) + gain(col, key(TerminalCell{}));
    auto blanks_from = [&](int col, int n) { return at(blanks, col + n) - at(blanks, col); };

    std::vector<Scored> found;
    const int reach = std::min(high - low, MAX_DISTANCE);
    for (int by = -reach; by <= reach; ++by) {
        if (by == 0) continue;
        const int n = std::abs(by);
        // Where a cell can take the one `by` away and still lie in [low, high).
        const int from = std::max(low, by), to = std::min(high, by < 0 ? cols + by : cols);
        Scored best;
        // The best run [first, end): its cells' gains, with those of the
        // blanks left right after it (a move left) or right before it (a
        // move right), from sums of the gains that run on from one side.
        int sum = 0, least = 0, least_at = 0;
        if (by < 0) {
            least_at = from;
            for (int end = from + 1; end <= to; ++end) {
                sum += gain(end - 1, at(was, end - 1 - by));
                const int saved = sum - least + blanks_from(end, n);
                if (saved > best.saved) best = {{least_at, end, by}, saved};
                if (sum < least) least = sum, least_at = end;
            }
        } else {
            least_at = to;
            for (int first = to - 1; first >= from; --first) {
                sum += gain(first, at(was, first - by));
                const int saved = sum - least + blanks_from(first - n, n);
                if (saved > best.saved) best = {{first, least_at, by}, saved};
                if (sum < least) least = sum, least_at = first;
            }
        }
        if (best.saved >= WORTH_TRYING) found.push_back(best);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Scored& a, const Scored& b) { return a.saved > b.saved; });
    if (found.size() > count) found.resize(count);
    std::vector<RowShift> shifts;
    for (const Scored& scored : found) {
        shifts.push_back(scored.shift);
        const int to_end = scored.shift.by < 0 ? cols + scored.shift.by : cols;
        if (scored.shift.end < to_end)
            shifts.push_back({scored.shift.first, to_end, scored.shift.by});
    }
    return shifts;
}

}  // namespace zh
