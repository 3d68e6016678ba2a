// The text renderings of the boxes of zebfix and of the inputbox example,
// written out as grids: the characters, then the reverse-video layer, as a
// screenshot's text file holds them. The text display shows the same rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zt::e2e {

// The expected file from rows written as "    |text": each row starts
// after its '|', so the grid can be indented; lines without one are left
// out, trailing blanks too.
inline std::string text_file(std::string_view rows) {
    std::string out;
    for (size_t start = 0; start < rows.size();) {
        size_t end = rows.find('\n', start);
        // The last line may lack a newline; start then ends up one past the size, which ends the
        // loop.
        if (end == std::string_view::npos) end = rows.size();
        std::string_view line = rows.substr(start, end - start);
        start = end + 1;
        const size_t bar = line.find('|');
        // This drops the empty line that a raw string has right after its opening parenthesis. An
        // empty screen row must therefore still be written with its bar, or the rows below it
        // would move up.
        if (bar == std::string_view::npos) continue;
        // Only the first bar is cut, so a '|' further along stays part of the row. The box sides
        // in the grids are a different character and are not affected.
        line.remove_prefix(bar + 1);
        while (line.ends_with(' ')) line.remove_suffix(1);
        // Every row kept gets its newline, also the last one and those with nothing on them: "
        // |ab  " becomes "ab" and a newline, "    |" a newline alone.
        out += std::string(line) + "\n";
    }
    return out;
}

// Prints the expected and actual files when they differ.
inline ::testing::AssertionResult same_text(const std::string& expected,
                                            const std::string& actual) {
    // The comparison is byte for byte, so a trailing blank or a missing last newline counts as a
    // difference although it is hard to see in the printed files.
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected:\n" << expected << "actual:\n" << actual;
}

// A screen with nothing on it: 25 empty rows, the heading, then 25 empty rows again, 51 lines in
// all. It is built directly in the finished form, so it must not go through text_file, which would
// drop every line for want of a bar.
inline const std::string BLANK_SCREEN = [] {
    std::string rows(25, '\n');
    return rows + "-- reverse video --\n" + rows;
}();

// The grid under the heading marks reverse cells with '#', each at the same row and column as its
// character above. The two long rows cover the title bar; the short one covers columns 30 to 40,
// counted from 0, which is the inside of the Proceed button between its sides at 29 and 41. Moving
// the box or a button means changing both grids.
inline constexpr std::string_view WELCOME = R"(
    |
    |
    |
    |
    |                                                                   ░
    |                                Welcome to ZEBFIX                  ░
    |             ║                                                    ║░
    |             ║                                                    ║░
    |             ║     This program will try to patch your            ║░
    |             ║                                                    ║░
    |             ║      APPMGR.DAT file to make FILER closeable.      ║░
    |             ║                                                    ║░
    |             ║                                                    ║░
    |             ║                                                    ║░
    |             ║     Be sure to backup APPMGR.DAT first.            ║░
    |             ║                                                    ║░
    |             ║                                                    ║░
    |             ║               ▗▄▄▄▄▄▄▄▄▄▄▄┌────────┐               ║░
    |             ║               ▐  Proceed  │  Abort │               ║░
    |             ║               ▝▀▀▀▀▀▀▀▀▀▀▀└────────┘               ║░
    |             ╚════════════════════════════════════════════════════╝░
    |             ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
    |
    |
    |
    |-- reverse video --
    |
    |
    |
    |
    |             ######################################################
    |             ######################################################
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |                              ###########
    |
    |
    |
    |
    |
    |
)";

// The question box about Filer; {buttons} stands for its three rows of
// buttons and {focus} for the reverse-video row of the focused one.
inline constexpr std::string_view QUESTION = R"(
    |
    |
    |
    |
    |
    |                          Mark this app as closeable ?
    |
    |                   ║                                        ║
    |                   ║                                        ║
    |                   ║     The application 'Filer'            ║
    |                   ║                                        ║
    |                   ║      is marked uncloseable - shall     ║
    |                   ║                                        ║
    |                   ║     I make it closeable ?              ║
    |                   ║                                        ║
    |                   ║                                        ║
    |{buttons}
    |                   ╚════════════════════════════════════════╝
    |                    ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
    |
    |
    |
    |
    |-- reverse video --
    |
    |
    |
    |
    |
    |                   ##########################################
    |                   ##########################################
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |{focus}
    |
    |
    |
    |
    |
    |
    |
)";

// Fills the two placeholders and only then converts, so that the inserted rows lose their
// indentation and trailing blanks like the others. The buttons come as rows with bars, the focus
// row as bare text without one.
inline std::string question_screen(std::string_view buttons, std::string_view focus) {
    std::string rows(QUESTION);
    // The placeholder stands after a bar of its own, so the first button row is inserted without
    // its leading newline, indentation and bar. The other two rows keep theirs for text_file to
    // cut. The 9 is the length of "{buttons}"; the one line grows into three, which is why the
    // template is two lines shorter than the screen.
    rows.replace(rows.find("{buttons}"), 9, buttons.substr(buttons.find('|') + 1));
    // The 7 is the length of "{focus}". The text needs its own leading blanks, since they put the
    // '#' cells under the focused button.
    rows.replace(rows.find("{focus}"), 7, focus);
    return text_file(rows);
}

// The focused button has half blocks for its edges and the other one thin lines. Here the focused
// one takes columns 32 to 39, counted from 0, and a focus row that goes with it has its '#' cells
// there. No newline follows the last row, because the template already has one after the
// placeholder.
inline constexpr std::string_view YES_FOCUSED = R"(
    |                   ║            ▄▄▄▄▄▄▄▄┌───────┐           ║
    |                   ║               Yes  │  No   │           ║
    |                   ║            ▀▀▀▀▀▀▀▀└───────┘           ║)";
// With the focus on No the blocks move to columns 40 to 47 and the thin frame to the left of them,
// so the focus row has to change together with the buttons.
inline constexpr std::string_view NO_FOCUSED = R"(
    |                   ║           ┌───────┐▄▄▄▄▄▄▄▄            ║
    |                   ║           │   Yes │   No               ║
    |                   ║           └───────┘▀▀▀▀▀▀▀▀            ║)";

// Complete as it stands, with no placeholder to fill: the single button always has the focus, and
// its six '#' cells are at columns 37 to 42, right under the blocks that frame OK.
inline constexpr std::string_view CLOSING = R"(
    |
    |
    |
    |
    |
    |                                      Note
    |              ║                                                  ║
    |              ║                                                  ║
    |              ║       To close Filer, first launch it, then      ║
    |              ║                                                  ║
    |              ║      switch to APPMGR and close it there.        ║
    |              ║                                                  ║
    |              ║                                                  ║
    |              ║                                                  ║
    |              ║     Good luck from your ZEBs !                   ║
    |              ║                                                  ║
    |              ║                                                  ║
    |              ║                      ▄▄▄▄▄▄                      ║
    |              ║                        OK                        ║
    |              ║                      ▀▀▀▀▀▀                      ║
    |              ╚══════════════════════════════════════════════════╝
    |               ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
    |
    |
    |
    |-- reverse video --
    |
    |
    |
    |
    |              ####################################################
    |              ####################################################
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |                                     ######
    |
    |
    |
    |
    |
    |
)";

// Here the focus is in the text field: a single reverse cell stands for the cursor, and both
// buttons have thin frames with no '#' cells of their own.
inline constexpr std::string_view INPUT_WITH_CURSOR = R"(
    |
    |
    |
    |
    |
    |
    |                                      Input                      ░
    |                                                                 ░
    |               ║                                                ║░
    |               ║                                                ║░
    |               ║      Type your name below. Enter moves to      ║░
    |               ║                                                ║░
    |               ║     the buttons, Esc cancels.                  ║░
    |               ║       ┌───────────────────────────────────────┐║░
    |               ║ Name: │Ada                                    │║░
    |               ║       └──────┬──────┬───────────┬──────────────║░
    |               ║              │  OK  │   Cancel  │              ║░
    |               ║              └──────┴───────────┘              ║░
    |               ╚════════════════════════════════════════════════╝░
    |                ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░
    |
    |
    |
    |
    |
    |-- reverse video --
    |
    |
    |
    |
    |
    |
    |               ##################################################
    |               ##################################################
    |
    |
    |
    |
    |
    |
    |                          #
    |
    |
    |
    |
    |
    |
    |
    |
    |
    |
)";

// The first `count` character rows of a text file.
inline std::vector<std::string> character_rows(const std::string& file, size_t count) {
    // Works on the finished form, where bars are gone and each row ends in a newline, and relies
    // on that newline to find the next row. The rows come back without it, as UTF-8 bytes, so the
    // length of a row with box characters is more than its number of columns.
    std::vector<std::string> rows;
    size_t start = 0;
    // A file with fewer rows gives a shorter result, so check the size before using an index. A
    // count of 25 stops just before the reverse video heading of a full screen.
    while (rows.size() < count && start < file.size()) {
        const size_t end = file.find('\n', start);
        rows.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

}  // namespace zt::e2e
