/*
 * Runs a terminal as the program's display and keyboard. show stores the screen, finds its boxes,
 * drops keys typed too early and draws the frame a subclass composes; draw records in box_shown_
 * whether the box is visible, and key handling goes by that flag. Bytes flow from read_input into
 * the decoder, decode moves whole keys to pending_, and taken decides whether a key reaches the
 * program. The free functions at the end choose the part of the screen shown and word the message
 * for when the box does not fit.
 */
#include "host/display/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/command_line/program_name.h"

namespace zh {

namespace {

// How long an ESC waits for the rest of an escape sequence.
constexpr int ESCAPE_WAIT_MS = 50;
// How often a key wait looks for a resize.
constexpr int RESIZE_CHECK_MS = 250;

// A key read now, with the time it arrived.
TimedKey arrived(uint16_t key) {
    // A steady clock never runs backwards, so the gap between two keys stays meaningful when the
    // system time is changed.
    return {key, std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())};
}

}  // namespace

namespace {

bool size_of(int fd, int& cols, int& rows) {
    struct winsize size {};
    // A terminal may report 0 x 0 when its size was never set; that counts as unknown, and cols
    // and rows stay untouched.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    cols = size.ws_col;
    rows = size.ws_row;
    return true;
}

}  // namespace

void terminal_size(int& cols, int& rows) {
    if (size_of(TerminalMode::output_fd(), cols, rows)) return;
    // Before the display opens, with output to a pipe: the terminal it
    // will open.
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool known = tty >= 0 && size_of(tty, cols, rows);
    if (tty >= 0) ::close(tty);
    if (!known) {
        cols = 80;
        rows = 24;
    }
}

TerminalDisplay::TerminalDisplay(std::vector<std::string> styles, BoxKeys keys)
    : frame_(std::move(styles)), keys_(std::move(keys)) {}

bool TerminalDisplay::follow_texts(const std::vector<zm::DrawnText>& texts) {
    // Only the address is kept, so the caller's vector must outlive the display's use of it; later
    // changes to it show up in texts().
    texts_ = &texts;
    return true;
}

std::span<const zm::DrawnText> TerminalDisplay::texts() const {
    if (!texts_) return {};
    return *texts_;
}

bool TerminalDisplay::start(std::string& error) {
    if (!mode_.enter(error)) return false;
    // The first picture comes with the first key wait; until then the
    // terminal is only cleared.
    int cols = 0, rows = 0;
    terminal_size(cols, rows);
    write_terminal(frame_.clear(cols, rows));
    return true;
}

void TerminalDisplay::draw(bool resized) {
    std::string out;
    if (TerminalMode::take_resize()) resized = true;
    if (resized) {
        int cols = 0, rows = 0;
        terminal_size(cols, rows);
        out = frame_.clear(cols, rows);
    }
    const int cols = frame_.cols(), rows = frame_.rows();
    box_shown_ = compose(frame_);
    if (box_shown_) {
        keys_dropped_ = 0;
    } else if (blind_cols_ == 0 || cols * rows < blind_cols_ * blind_rows_) {
        // Keeps the smallest by area: 60 x 10 (600 cells) gives way to 40 x 12 (480), but not to
        // 70 x 10 (700).
        blind_cols_ = cols;
        blind_rows_ = rows;
    }
    out += frame_.update();
    if (!out.empty()) write_terminal(out);
}

void TerminalDisplay::show(const zm::Screen& screen) {
    screen_ = screen;
    boxes_ = read_screen_boxes(screen_, texts());
    if (typed_ahead_.another_box(screen_, boxes_)) {
        // Right before the frame that shows the box goes out: whatever was
        // typed until now was typed without it.
        not_taken_ = drop_typed_ahead();
        not_taken_total_ += not_taken_;
    }
    draw(false);
    if (suspend_wanted_) give_way_to_shell();
}

void TerminalDisplay::decode() {
    for (;;) {
        if (const auto key = decoder_.next()) {
            pending_.push_back(arrived(*key));
            continue;
        }
        // No whole key is left. After a Ctrl+Z the loop goes on, since keys may follow it; several
        // in a row make one suspension.
        if (!decoder_.take_suspend()) return;
        suspend_wanted_ = true;
    }
}

void TerminalDisplay::give_way_to_shell() {
    suspend_wanted_ = false;
    TerminalMode::suspend();
    // Back: the whole frame again, and the box waits as it did.
    draw(true);
}

int TerminalDisplay::drop_typed_ahead() {
    // A paste of any length is read to its end; a terminal that keeps
    // sending is left to the key wait.
    constexpr int MAX_READS = 256;
    bool got = true;
    // At most 256 reads of 256 bytes, 65536 in all; a read that finds nothing ends the loop
    // sooner.
    for (int reads = 0; reads < MAX_READS && got && !input_closed_; ++reads)
        if (!read_input(&got)) input_closed_ = true;
    decoder_.timeout();  // a lone ESC at the end is a key too
    decode();
    const int dropped = static_cast<int>(pending_.size());
    // A held key goes on repeating through the box's change.
    for (const TimedKey& key : pending_) held_.repeats(key);
    pending_.clear();
    return dropped;
}

bool TerminalDisplay::taken(const TimedKey& key) {
    if (box_shown_) {
        // A repeat is refused before typed_ahead_ sees it, so a dropped key is not recorded as an
        // answer.
        if (held_.repeats(key)) {
            ++held_dropped_;
            return false;
        }
        if (typed_ahead_.passed(key.key)) held_.answered(key);
        return true;
    }
    ++keys_dropped_;
    ++keys_dropped_total_;
    // The counters go up first so that the redrawn frame has the new number. This key stays
    // refused even if the redraw finds that the box now fits.
    draw(false);  // the line counts them
    return false;
}

bool TerminalDisplay::read_input(bool* got) {
    if (got) *got = false;
    struct pollfd fd {
        TerminalMode::input_fd(), POLLIN, 0
    };
    int ready = ::poll(&fd, 1, 0);
    // A signal during poll is no end of input: the result is true, with got left false.
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char bytes[256];
    ssize_t n = ::read(TerminalMode::input_fd(), bytes, sizeof bytes);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;  // the terminal is gone
    decoder_.feed(std::string_view(bytes, static_cast<size_t>(n)));
    if (got) *got = true;
    return true;
}

bool TerminalDisplay::key_waiting() {
    if (pending_.empty() && !input_closed_ && !decoder_.interrupted() &&
        !TerminalMode::stop_signal()) {
        if (!read_input()) input_closed_ = true;
        decode();
        if (suspend_wanted_) give_way_to_shell();
    }
    // Keys that would not be taken go now, so that a key said to wait is
    // one the program gets.
    while (!pending_.empty()) {
        const TimedKey key = pending_.front();
        // A key that will be taken stays at the front for wait_key. It is not passed to taken
        // here, which could record it as answered before the program has it.
        if (box_shown_ && !held_.repeats(key)) break;
        pending_.pop_front();
        if (box_shown_)
            ++held_dropped_;
        else
            taken(key);
    }
    return !pending_.empty();
}

bool TerminalDisplay::wait_key(uint16_t& key) {
    TerminalMode::set_waiting_for_key(true);
    const bool got = next_key(key);
    TerminalMode::set_waiting_for_key(false);
    return got;
}

bool TerminalDisplay::next_key(uint16_t& key) {
    for (;;) {
        // Checked first in every round, so a stop signal wins over keys still queued.
        if (TerminalMode::stop_signal()) return false;
        decode();
        if (suspend_wanted_) {
            give_way_to_shell();
            continue;
        }
        if (!pending_.empty()) {
            const TimedKey next = pending_.front();
            pending_.pop_front();
            key = next.key;
            if (taken(next)) return true;
            continue;
        }
        // Tested only once the queue is empty: keys already read before a Ctrl+C or the end of
        // input are still delivered.
        if (decoder_.interrupted() || input_closed_) return false;
        if (TerminalMode::take_resize()) draw(true);
        const bool escape = decoder_.waiting_for_more();
        struct pollfd fd {
            TerminalMode::input_fd(), POLLIN, 0
        };
        // The wait is bounded so that the loop comes round to its checks: a stop signal or resize
        // noted just before poll is seen within 250 ms. An unfinished escape sequence gets 50 ms.
        int ready = ::poll(&fd, 1, escape ? ESCAPE_WAIT_MS : RESIZE_CHECK_MS);
        if (ready == 0) {
            if (escape) decoder_.timeout();
            continue;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            input_closed_ = true;
            continue;
        }
        if (!read_input()) input_closed_ = true;
    }
}

std::string TerminalDisplay::interruption() const {
    std::string line = TerminalMode::stop_note();
    if (decoder_.interrupted() && line.empty())
        line = std::string(program_name()) +
               ": interrupted (Ctrl+C) while the program waited for a key\n";
    return line;
}

std::string TerminalDisplay::closing_note() const {
    std::string note = typed_ahead_note(not_taken_total_, held_dropped_);
    // blind_cols_ is 0 unless some draw failed to show the box, so the size is mentioned only
    // then.
    if (blind_cols_ == 0) return note;
    note += std::string(program_name()) + ": the terminal had " + std::to_string(blind_cols_) +
            " x " + std::to_string(blind_rows_) +
            " cells, too few to show the box that waited for a key";
    if (keys_dropped_total_ == 0) return note + "; no key was typed meanwhile\n";
    return note + "; the " + std::to_string(keys_dropped_total_) +
           (keys_dropped_total_ == 1 ? " key" : " keys") + " typed meanwhile went to no box\n";
}

namespace {

// Cell positions with both edges included: left 3 and right 3 make one column.
struct CellBox {
    int left, top, right, bottom;
    int cols() const { return right - left + 1; }
    int rows() const { return bottom - top + 1; }
};

CellBox cells_of(const PixelBox& box, int cell_w, int cell_h) {
    // A cell touched in part counts whole: with 8-pixel cells, pixels 10 to 25 become cells 1 to
    // 3.
    return {box.left / cell_w, box.top / cell_h, box.right / cell_w, box.bottom / cell_h};
}

}  // namespace

TerminalView choose_view(const ScreenBoxes& boxes, int cell_w, int cell_h, int cols, int rows) {
    const int screen_cols = zm::Screen::WIDTH / cell_w, screen_rows = zm::Screen::HEIGHT / cell_h;
    TerminalView view;
    view.cols = std::min(cols, screen_cols);
    // Everything drawn; else the window that waits. A blank screen is all
    // there is to see.
    std::vector<CellBox> wanted;
    // The targets are tried in this order, and the last one also gives the size reported as
    // needed, even when the first fits. A blank screen counts as one cell.
    wanted.push_back(boxes.drawn.empty() ? CellBox{0, 0, 0, 0}
                                         : cells_of(boxes.drawn, cell_w, cell_h));
    if (!boxes.focused.empty()) wanted.push_back(cells_of(boxes.focused, cell_w, cell_h));
    const CellBox& box = wanted.back();
    view.box_cols = box.cols();
    view.box_rows = box.rows();
    for (const CellBox& target : wanted) {
        if (target.cols() > view.cols || target.rows() > rows) continue;
        // A row goes to the key line only when the target can spare it. On 24 rows, with a 25-row
        // screen, a target in rows 5 to 24 leaves 23 for the view, and first_row becomes 24 - 23 +
        // 1 = 2; one in rows 1 to 24 takes all 24, without a key line, from row 1.
        view.key_line = target.rows() < rows;
        view.rows = std::min(view.key_line ? rows - 1 : rows, screen_rows);
        // The least shift from the screen's own place that shows it all.
        view.first_row = std::max(0, target.bottom - view.rows + 1);
        view.first_col = std::max(0, target.right - view.cols + 1);
        view.shown = true;
        return view;
    }
    view.rows = std::min(rows, screen_rows);
    return view;
}

std::string blind_message(int cols, int rows, const TerminalView& view, int box_rows, int dropped,
                          const std::string& other) {
    auto size = [](int c, int r) { return std::to_string(c) + " x " + std::to_string(r); };
    const std::string has = size(cols, rows);
    const std::string needs = size(view.box_cols, box_rows);
    // The sizes the README gives for each display.
    const std::string whole =
        other.empty() ? "80 x 24 cells show every box" : "320 x 51 cells show the whole screen";
    const std::string so_far = dropped ? " (" + std::to_string(dropped) + " so far)" : "";
    const std::string count = dropped ? ": " + std::to_string(dropped) : "";
    const std::string or_other = other.empty() ? "" : " or use " + other;
    const std::string wordings[] = {
        std::string(program_name()) + " cannot show the box in " + has + " cells: it needs " +
            needs + " (" + whole + "). Enlarge the terminal" + or_other +
            "; until then keys are not taken" + so_far + ".",
        "The box needs " + needs + " cells and the terminal has " + has + ": enlarge it" +
            or_other + ". Keys are not taken" + so_far + ".",
        "Enlarge the terminal to " + needs + " cells" + or_other + "; keys are not taken" + so_far,
        (other.empty() ? "Enlarge to " + needs + " cells"
                       : "Use " + other + " or enlarge to " + needs + " cells") +
            "; keys not taken" + count,
        other.empty() ? "Enlarge to " + needs + "; keys not taken" + count
                      : "Too small: use " + other,
        other.empty() ? "Enlarge to " + needs : "Use " + other,
    };
    return longest_fitting(wordings, cols);
}

std::string longest_fitting(std::span<const std::string> wordings, int cols) {
    for (const std::string& wording : wordings)
        if (static_cast<int>(wording.size()) <= cols) return wording;
    // None fits: for cols 5, "Enlarge to 40 x 10" is cut to "Enlar". A negative width counts as 0.
    // The list must not be empty, since back() needs an element.
    return wordings.back().substr(0, static_cast<size_t>(std::max(cols, 0)));
}

}  // namespace zh
