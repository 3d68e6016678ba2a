// The patch run driven by key scripts on a data file of a temporary drive:
// which records are asked about and patched, the answers of every box, the
// record count, how names are shown, and the exact texts of the boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/patch_fixture.h"

namespace {

using namespace zt;  // the fixture: data files, runs and box names

// A row holds the case name, the records as flags and name, an optional count, the keys, the exit
// status, the error text, the boxes in order and the indices of the records patched. Bit 0x0010
// alone decides: 0xFFEF has all the other bits set and is not asked about, while 0x0110 is. Keys
// are used up box by box, so in the last row Enter leaves the welcome box, Tab Enter and Shift+Tab
// Enter decline the two records, and the last two Enters close the two notes.
TEST_F(PatchRunTest, RecordsAreAskedAboutAndPatched) {
    // clang-format off
    check({
        {"no uncloseable record",
         {{0x0000, "FILER"}, {0x0001, "MEMO"}, {0xFFEF, "DB"}},
         {}, "Enter Enter Enter", 0, "", {WELCOME, NO_CHANGES, CLOSING}, {}},
        {"several, all patched; other bits kept",
         {{U, "FILER"}, {0x0000, "MEMO"}, {0xFFFF, "DB"}, {0x0110, "APPT"}},
         {}, "Enter Enter Enter Enter Enter", 0, "",
         {WELCOME, question("FILER"), question("DB"), question("APPT"), CLOSING}, {0, 2, 3}},
        {"several, some declined",
         {{U, "FILER"}, {U, "APPT"}, {U, "PHONE"}},
         {}, "Enter Enter Tab Enter F10 Enter", 0, "",
         {WELCOME, question("FILER"), question("APPT"), question("PHONE"), CLOSING}, {0, 2}},
        {"all declined: unchanged, both notes",
         {{U, "FILER"}, {U, "APPT"}},
         {}, "Enter Tab Enter Shift+Tab Enter Enter Enter", 0, "",
         {WELCOME, question("FILER"), question("APPT"), NO_CHANGES, CLOSING}, {}},
    });
    // clang-format on
}

// The box has two buttons, so Tab and Shift+Tab both move from Proceed to Abort. Enter acts on the
// button in focus, whereas F10 goes on even with Abort in focus. Aborting ends the run with status
// 2 after the welcome box, with no closing note and no record changed.
TEST_F(PatchRunTest, AnswersToTheWelcomeBox) {
    // Shared by the rows that go on. The uncloseable record of ONE_UNCLOSEABLE is the one at index
    // 1, hence the {1} in their last column.
    const std::vector<std::string> went_on = {WELCOME, question("FILER"), CLOSING};
    const char* abort = "Fatal error: User abort\n";
    // clang-format off
    check({
        {"Proceed", ONE_UNCLOSEABLE, {}, "Enter Enter Enter", 0, "", went_on, {1}},
        {"Proceed with Space", ONE_UNCLOSEABLE, {}, "Space Enter Enter", 0, "", went_on, {1}},
        {"Abort", ONE_UNCLOSEABLE, {}, "Tab Enter", 2, abort, {WELCOME}, {}},
        {"Abort by Shift-Tab", ONE_UNCLOSEABLE, {}, "Shift+Tab Enter", 2, abort, {WELCOME}, {}},
        {"Tab and back to Proceed", ONE_UNCLOSEABLE, {}, "Tab Shift+Tab Enter Enter Enter", 0, "",
         went_on, {1}},
        {"Esc goes on", ONE_UNCLOSEABLE, {}, "Esc Enter Enter", 0, "", went_on, {1}},
        {"F9 goes on", ONE_UNCLOSEABLE, {}, "F9 Enter Enter", 0, "", went_on, {1}},
        {"F10 goes on", ONE_UNCLOSEABLE, {}, "F10 Enter Enter", 0, "", went_on, {1}},
        {"F10 on Abort goes on", ONE_UNCLOSEABLE, {}, "Tab F10 Enter Enter", 0, "", went_on, {1}},
    });
    // clang-format on
}

// Only a No confirmed with Enter declines here. Esc, F9 and F10 patch, and Esc does so even after
// Tab has moved to No.
TEST_F(PatchRunTest, AnswersToTheQuestion) {
    const std::vector<std::string> patched_boxes = {WELCOME, question("FILER"), CLOSING};
    // The single candidate was declined, so nothing was patched and the no-changes note comes
    // before the closing one. That extra box is why the declining rows need one more Enter than
    // the patching ones.
    const std::vector<std::string> declined_boxes = {WELCOME, question("FILER"), NO_CHANGES,
                                                     CLOSING};
    // clang-format off
    check({
        {"Yes", ONE_UNCLOSEABLE, {}, "Enter Enter Enter", 0, "", patched_boxes, {1}},
        {"No", ONE_UNCLOSEABLE, {}, "Enter Tab Enter Enter Enter", 0, "", declined_boxes, {}},
        {"No by Shift-Tab", ONE_UNCLOSEABLE, {}, "Enter Shift+Tab Enter Enter Enter", 0, "",
         declined_boxes, {}},
        {"Tab twice is Yes again", ONE_UNCLOSEABLE, {}, "Enter Tab Tab Enter Enter", 0, "",
         patched_boxes, {1}},
        {"Esc patches", ONE_UNCLOSEABLE, {}, "Enter Esc Enter", 0, "", patched_boxes, {1}},
        {"F9 patches", ONE_UNCLOSEABLE, {}, "Enter F9 Enter", 0, "", patched_boxes, {1}},
        {"F10 patches", ONE_UNCLOSEABLE, {}, "Enter F10 Enter", 0, "", patched_boxes, {1}},
        {"Esc on No patches", ONE_UNCLOSEABLE, {}, "Enter Tab Esc Enter", 0, "", patched_boxes,
         {1}},
    });
    // clang-format on
}

// The count steers the reading, not the file's length, and it is signed: zero and negative values
// down to -32768 read no record and still end with status 0. With a count of 3 over two records,
// the first is asked about and patched, then the third read fails with status 4. The patch already
// made stays in the file and no closing note appears.
TEST_F(PatchRunTest, RecordCount) {
    const std::vector<std::string> nothing_read = {WELCOME, NO_CHANGES, CLOSING};
    const char* read_error = "Fatal error: Read error\n";
    // clang-format off
    check({
        {"0", ONE_UNCLOSEABLE, 0, "Enter Enter Enter", 0, "", nothing_read, {}},
        {"-1", ONE_UNCLOSEABLE, -1, "Enter Enter Enter", 0, "", nothing_read, {}},
        {"-32768", ONE_UNCLOSEABLE, -32768, "Enter Enter Enter", 0, "", nothing_read, {}},
        {"fewer than present: the rest is not read", {{U, "FILER"}, {U, "APPT"}}, 1,
         "Enter Enter Enter", 0, "", {WELCOME, question("FILER"), CLOSING}, {0}},
        {"more than present: records before the end are patched",
         {{U, "FILER"}, {0x0000, "MEMO"}}, 3, "Enter Enter", 4, read_error,
         {WELCOME, question("FILER")}, {0}},
        {"more than present, nothing uncloseable", {{0x0000, "MEMO"}}, 2, "Enter", 4, read_error,
         {WELCOME}, {}},
    });
    // clang-format on
}

// The name field is 105 bytes, so 104 characters and a terminator fill it. Cutting concerns the
// display only, as the record keeps its full name. In the rows with a second record, the NEXT
// question shows that the long name before it did not shift or spill into the following record.
TEST_F(PatchRunTest, NamesAreShownAsTheyAre) {
    const std::string long_name =
        "0123456789abcdefghijABCDEFGHIJ0123456789abcdefghijABCDEFGHIJ0123456789abcdefghijABCDEFG"
        "HIJ0123456789abcd";
    // The rows below rely on this length, the longest that still leaves a byte for the terminator,
    // so a miscounted literal stops the test here.
    ASSERT_EQ(long_name.size(), 104u);
    // Also the text expected for the 43 and 104 character names. The opening " The application '"
    // takes 18 characters and the closing quote with its space 2, so 18 + 42 + 2 makes a line of
    // 62.
    const std::string name42 = long_name.substr(0, 42);
    // clang-format off
    check({
        {"a '|' splits the line", {{U, "AB|CD"}}, {}, "Enter Enter Enter", 0, "",
         {WELCOME, "question[ The application 'AB][CD' ]", CLOSING}, {0}},
        {"a '%' is not a conversion", {{U, "100%s%d%%"}}, {}, "Enter Enter Enter", 0, "",
         {WELCOME, question("100%s%d%%"), CLOSING}, {0}},
        {"an empty name is asked about", {{U, ""}}, {}, "Enter Enter Enter", 0, "",
         {WELCOME, question(""), CLOSING}, {0}},
        {"42 characters fit", {{U, name42}}, {}, "Enter Enter Enter", 0, "",
         {WELCOME, question(name42), CLOSING}, {0}},
        {"43 characters: 42 shown", {{U, long_name.substr(0, 43)}}, {}, "Enter Enter Enter", 0,
         "", {WELCOME, question(name42), CLOSING}, {0}},
        {"104 characters: 42 shown, the record kept", {{U, long_name}, {U, "NEXT"}}, {},
         "Enter Enter Tab Enter Enter", 0, "",
         {WELCOME, question(name42), question("NEXT"), CLOSING}, {0}},
        {"no terminator: never read past the 105 bytes", {{U, std::string(105, 'N'), false},
                                                          {U, "NEXT"}},
         {}, "Enter Enter Enter Enter", 0, "",
         {WELCOME, question(std::string(42, 'N')), question("NEXT"), CLOSING}, {0, 1}},
    });
    // clang-format on
}

// What one box drew: its title, its button captions (each once, however
// often a button redrew) and its text lines.
struct BoxTexts {
    std::string title;
    std::vector<std::string> buttons;
    std::vector<std::string> lines;
    // Compares title, captions and lines exactly, including leading and trailing spaces and the
    // order of the entries.
    bool operator==(const BoxTexts&) const = default;
};

// Lets GoogleTest print a mismatch readably. The quotes around each text make empty lines and
// outer spaces visible.
std::ostream& operator<<(std::ostream& out, const BoxTexts& box) {
    out << "\n  title \"" << box.title << "\"\n  buttons";
    for (const std::string& b : box.buttons) out << " \"" << b << "\"";
    for (const std::string& l : box.lines) out << "\n  line \"" << l << "\"";
    return out;
}

// The boxes of a run in which every box read one key: the texts drawn
// before each key read, told apart by the line counts the boxes should have
// (title first, then the buttons, the lines last).
std::vector<BoxTexts> texts_of_boxes(const std::vector<std::string>& trace,
                                     const std::vector<BoxTexts>& expected) {
    // Starts with one open group, so that the texts drawn before the first key read have a place
    // to go.
    std::vector<std::vector<std::string>> drawn(1);
    for (const std::string& line : trace) {
        if (zt::box::is_text_request(line)) drawn.back().push_back(zt::box::drawn_of(line).text);
        // INT 16h is the BIOS keyboard service, so a call to it ends the box being drawn. The
        // check for an empty group keeps several keyboard calls in a row from opening groups
        // without texts.
        if (line.rfind("INT=16", 0) == 0 && !drawn.back().empty()) drawn.emplace_back();
    }
    std::vector<BoxTexts> boxes;
    // The last key read opens a group that may stay empty, and the bound on the expected size
    // leaves it out. A run with too few boxes still differs from the expected list.
    for (size_t i = 0; i < drawn.size() && i < expected.size(); ++i) {
        const std::vector<std::string>& texts = drawn[i];
        // Capped at the number of texts drawn, so that stepping back from the end below cannot
        // pass the beginning when a box drew too little.
        const size_t n_lines = std::min(expected[i].lines.size(), texts.size());
        BoxTexts box;
        if (!texts.empty()) box.title = texts.front();
        // Whatever lies between the title and the last n_lines texts is a button. For a question
        // with 5 lines and 8 texts, k takes 1 and 2, which are Yes and No; a redrawn button adds
        // texts here and is dropped as a duplicate.
        for (size_t k = 1; k + n_lines < texts.size(); ++k)
            if (std::find(box.buttons.begin(), box.buttons.end(), texts[k]) == box.buttons.end())
                box.buttons.push_back(texts[k]);
        box.lines.assign(texts.end() - static_cast<long>(n_lines), texts.end());
        boxes.push_back(box);
    }
    return boxes;
}

// The empty strings are lines too: they are drawn as texts of their own, and texts_of_boxes needs
// the exact line count to tell lines from buttons.
const BoxTexts WELCOME_TEXTS = {
    "Welcome to ZEBFIX",
    {" Proceed ", " Abort "},
    {"", " This program will try to patch your ", " APPMGR.DAT file to make FILER closeable. ", "",
     " Be sure to backup APPMGR.DAT first. ", ""}};
const BoxTexts CLOSING_TEXTS = {
    " Note ",
    {" OK "},
    {"", " To close Filer, first launch it, then ", " switch to APPMGR and close it there. ", "",
     " Good luck from your ZEBs ! ", ""}};

// The question with the lines that the name gives, then its own.
BoxTexts question_texts(std::vector<std::string> name_lines) {
    // A plain name gives 5 lines in all: the blank one, the name, two of question text and a
    // closing blank. A further piece of the name adds one more.
    std::vector<std::string> lines = {""};
    lines.insert(lines.end(), name_lines.begin(), name_lines.end());
    lines.insert(lines.end(), {" is marked uncloseable - shall ", " I make it closeable ? ", ""});
    return {" Mark this app as closeable ? ", {"  Yes ", "  No  "}, lines};
}

// Two runs cover all four kinds of box: one that asks and patches, and one whose count of 0 leads
// to the no-changes note.
TEST_F(PatchTest, EveryBoxShowsItsTextsExactly) {
    const BoxTexts& welcome = WELCOME_TEXTS;
    const BoxTexts question = question_texts({" The application 'FILER' "});
    const BoxTexts no_changes = {
        " Note ",
        {" OK "},
        {"", " No modifications were carried out - ", " you either cancelled them, or Filer ",
         " already IS closeable on your machine. ", ""}};
    const BoxTexts& closing = CLOSING_TEXTS;
    struct Run {
        // Left empty, no count is passed on and the record is read; 0 hides it from the run.
        std::optional<int16_t> count;
        std::vector<BoxTexts> boxes;
    };
    for (const Run& run :
         {Run{{}, {welcome, question, closing}}, Run{0, {welcome, no_changes, closing}}}) {
        fresh_machine();
        drive.write_appmgr(app_file(ONE_UNCLOSEABLE, run.count));
        // Both runs show three boxes, and one Enter for each meets the one-key-per-box condition
        // of texts_of_boxes.
        Outcome outcome = run_program("Enter Enter Enter");
        EXPECT_EQ(outcome.status, 0);
        // The expected boxes go in twice: first for their line counts, which split the trace, then
        // as the texts to match.
        EXPECT_EQ(texts_of_boxes(m().trace(), run.boxes), run.boxes);
    }
}

// A name is cut by what fits on each of its lines, and its '|' pieces never
// push the question's own lines out of the box, which stays on the screen.
TEST_F(PatchTest, LongAndSplitNamesLeaveTheQuestionReadable) {
    std::string pairs;
    // 52 times two characters is 104, the longest name that fits the field with its terminator.
    for (int i = 0; i < 52; ++i) pairs += "A|";
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> name_lines;
    };
    // Three characters over the 62 that a line holds. As the piece is cut, the name ends there and
    // the quote and space take two places, leaving 60; the C after the next bar is not shown. A
    // piece of exactly 62 stays whole and C follows on its own line.
    const std::string b65(65, 'B');
    // clang-format off
    const Case cases[] = {
        {"a short first piece, a second of 45 that fits whole", "ABC|" + std::string(45, 'X'),
         {" The application 'ABC", std::string(45, 'X') + "' "}},
        {"52 pieces: five bars kept, the question's lines shown", pairs,
         {" The application 'A", "A", "A", "A", "A", "A' "}},
        {"a middle piece too long ends the name, cut beside the quote", "A|" + b65 + "|C",
         {" The application 'A", std::string(60, 'B') + "' "}},
        {"a middle piece of 62 fits whole", "A|" + std::string(62, 'B') + "|C",
         {" The application 'A", std::string(62, 'B'), "C' "}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        drive.write_appmgr(app_file({{U, c.name}}));
        // Only the question differs between cases. With the 52 pieces it has 10 lines: six for the
        // name, since five bars are kept, and the four that belong to the question.
        const std::vector<BoxTexts> boxes = {WELCOME_TEXTS, question_texts(c.name_lines),
                                             CLOSING_TEXTS};
        Outcome outcome = run_program("Enter Enter Enter");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(texts_of_boxes(m().trace(), boxes), boxes);
    }
}

}  // namespace
