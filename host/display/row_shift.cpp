#include "host/display/row_shift.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace zh {

namespace {

// Farther moves are left alone: what a frame moves is a button's width or
// a word, and each distance tried costs a pass over the row.
constexpr int MAX_DISTANCE = 128;
// A shift costs a cursor move and one or two controls; one that could save
// fewer bytes is not worth weighing.
constexpr int WORTH_TRYING = 8;

struct Scored {
    RowShift shift;
    int saved = 0;
};

// A row as the terminal has it and as it is wanted, for weighing moves:
// each cell as one number, to compare at one go (a character has 21 bits
// at most).
class RowCells {
public:
    RowCells(std::span<const TerminalCell> shown, std::span<const TerminalCell> next)
        : cols_(static_cast<int>(shown.size())) {
        const auto n = static_cast<size_t>(cols_);
        was_.resize(n);
        wanted_.resize(n);
        bytes_.resize(n);
        owed_.resize(n);
        blanks_.assign(n + 1, 0);
        for (size_t i = 0; i < n; ++i) {
            was_[i] = key(shown[i]);
            wanted_[i] = key(next[i]);
            bytes_[i] = static_cast<int>(utf8_length(next[i].ch));
            owed_[i] = was_[i] == wanted_[i] ? 0 : bytes_[i];
        }
        for (int col = 0; col < cols_; ++col) {
            const int blank = gain(col, key(TerminalCell{}));
            at(blanks_, col + 1) = at(blanks_, col) + blank;
            spare_ += std::max(0, blank);
        }
    }

    // The best run of cells [first, end) within [low, high) to move by
    // `by`: its cells' gains, with those of the blanks left right after it
    // (a move left) or right before it (a move right), from sums of the
    // gains that run on from one side.
    Scored best_run(int by, int low, int high) const {
        const int n = std::abs(by), from = std::max(low, by);
        const int to = std::min(high, by < 0 ? cols_ + by : cols_);
        Scored best;
        int sum = 0, least = 0, least_at = 0;
        if (by < 0) {
            least_at = from;
            for (int end = from + 1; end <= to; ++end) {
                sum += gain(end - 1, at(was_, end - 1 - by));
                const int saved = sum - least + blanks_from(end, n);
                if (saved > best.saved) best = {{least_at, end, by}, saved};
                if (sum < least) least = sum, least_at = end;
            }
        } else {
            least_at = to;
            for (int first = to - 1; first >= from; --first) {
                sum += gain(first, at(was_, first - by));
                const int saved = sum - least + blanks_from(first - n, n);
                if (saved > best.saved) best = {{first, least_at, by}, saved};
                if (sum < least) least = sum, least_at = first;
            }
        }
        return best;
    }

    // What a move by `by` within [low, high) can save at most, a quicker
    // sum: the bytes of the changed cells it puts right, and what the
    // blanks it leaves could save (a blank is one byte).
    int most_saved(int by, int low, int high) const {
        const int from = std::max(low, by), to = std::min(high, by < 0 ? cols_ + by : cols_);
        int most = std::min(spare_, std::abs(by));
        for (int col = from; col < to; ++col)
            most += static_cast<int>(at(was_, col - by) == at(wanted_, col)) * at(owed_, col);
        return most;
    }

private:
    static uint32_t key(const TerminalCell& c) {
        return static_cast<uint32_t>(c.ch) << 8 | c.style;
    }
    template <typename T>
    static const T& at(const std::vector<T>& cells, int col) {
        return cells[static_cast<size_t>(col)];
    }
    template <typename T>
    static T& at(std::vector<T>& cells, int col) {
        return cells[static_cast<size_t>(col)];
    }
    // The bytes saved when cell col comes to show `from`: its bytes where
    // it was wrong and will be right, less them where it was right and
    // will be wrong.
    int gain(int col, uint32_t from) const {
        const int was_right = at(owed_, col) == 0;
        return (static_cast<int>(from == at(wanted_, col)) - was_right) * at(bytes_, col);
    }
    // The same for the n blanks a move leaves from col on.
    int blanks_from(int col, int n) const { return at(blanks_, col + n) - at(blanks_, col); }

    int cols_;
    std::vector<uint32_t> was_, wanted_;
    std::vector<int> bytes_, owed_;  // a cell's bytes, and the same where it is wrong
    std::vector<int> blanks_;        // gains of blanks, summed from the row's start
    int spare_ = 0;                  // what blanks could save at most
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
        // Room made for the moved cells, taken from behind them, also at
        // the row's end: an insert alone would push the last cells past it,
        // into view where the terminal is wider than it said.
        const int count = shift.by;
        edits.push_back({false, shift.end - count, count});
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

    // The distances are weighed whole from the most promising down, until
    // none left could beat those found.
    const RowCells cells(shown, next);
    struct Bound {
        int most, by;
    };
    std::vector<Bound> bounds;
    const int reach = std::min(high - low, MAX_DISTANCE);
    for (int by = -reach; by <= reach; ++by)
        if (const int most = by ? cells.most_saved(by, low, high) : 0; most >= WORTH_TRYING)
            bounds.push_back({most, by});
    std::stable_sort(bounds.begin(), bounds.end(),
                     [](const Bound& a, const Bound& b) { return a.most > b.most; });
    std::vector<Scored> found;  // most bytes saved first
    for (const Bound& bound : bounds) {
        if (found.size() >= count && bound.most <= found[count - 1].saved) break;
        const Scored best = cells.best_run(bound.by, low, high);
        if (best.saved < WORTH_TRYING) continue;
        found.insert(
            std::upper_bound(found.begin(), found.end(), best,
                             [](const Scored& a, const Scored& b) { return a.saved > b.saved; }),
            best);
    }
    if (found.size() > count) found.resize(count);

    std::vector<RowShift> shifts;
    for (const Scored& scored : found) {
        shifts.push_back(scored.shift);
        if (const int to_end = cols + scored.shift.by;
            scored.shift.by < 0 && scored.shift.end < to_end)
            shifts.push_back({scored.shift.first, to_end, scored.shift.by});
    }
    return shifts;
}

}  // namespace zh
