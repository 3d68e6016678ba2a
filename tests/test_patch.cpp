#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "machine/file_layer.h"
#include "shell/patch.h"
#include "support/box_trace.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One application record of a test file.
struct App {
    uint16_t flags;
    std::string name;
    bool terminated = true;  // false: the name fills all 105 bytes
};

constexpr uint16_t U = APP_UNCLOSEABLE;

// A data file: a header word that is not used, the count, the records with
// distinct bytes in every field, and a few bytes behind the last record.
Bytes app_file(const std::vector<App>& apps, std::optional<int16_t> count = std::nullopt) {
    const auto n = static_cast<uint16_t>(count.value_or(static_cast<int16_t>(apps.size())));
    Bytes bytes = {0x34, 0x12, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
    for (size_t i = 0; i < apps.size(); ++i) {
        const App& app = apps[i];
        for (int k = 0; k < 6; ++k) bytes.push_back(static_cast<uint8_t>(0xA0 + i * 7 + k));
        bytes.push_back(static_cast<uint8_t>(app.flags & 0xFF));
        bytes.push_back(static_cast<uint8_t>(app.flags >> 8));
        bytes.push_back(0x5A);
        bytes.push_back(static_cast<uint8_t>(i));
        std::string name = app.name.substr(0, APP_NAME_SIZE);
        for (char c : name) bytes.push_back(static_cast<uint8_t>(c));
        if (name.size() < APP_NAME_SIZE && app.terminated) bytes.push_back(0);
        while (bytes.size() < APP_HEADER_SIZE + (i + 1) * APP_RECORD_SIZE)
            bytes.push_back(static_cast<uint8_t>(0xE0 + i));
    }
    for (uint8_t tail : {'T', 'A', 'I', 'L'}) bytes.push_back(tail);
    return bytes;
}

// The file with the uncloseable bit of the given records cleared.
Bytes patched(Bytes bytes, const std::vector<int>& records) {
    for (int i : records) bytes[APP_HEADER_SIZE + APP_RECORD_SIZE * i + 6] &= ~APP_UNCLOSEABLE;
    return bytes;
}

// Box names as the trace shows them.
const std::string WELCOME = "welcome";
const std::string NO_CHANGES = "no-changes";
const std::string CLOSING = "closing";
std::string question(const std::string& name) {
    return "question[ The application '" + name + "' ][ is marked uncloseable - shall ]";
}

// The boxes a run showed, from the texts drawn: each box by its title or
// first line; a question with its application line and the line after it.
std::vector<std::string> boxes_of(const std::vector<std::string>& trace) {
    std::vector<std::string> boxes;
    const std::vector<zt::box::Drawn> texts = zt::box::drawn_texts(trace);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i].text;
        if (t == "Welcome to ZEBFIX") {
            boxes.push_back(WELCOME);
        } else if (t == " Mark this app as closeable ? ") {
            boxes.push_back("question");
        } else if (t.rfind(" The application '", 0) == 0 && !boxes.empty()) {
            boxes.back() += "[" + t + "]";
            if (i + 1 < texts.size()) boxes.back() += "[" + texts[i + 1].text + "]";
        } else if (t == " No modifications were carried out - ") {
            boxes.push_back(NO_CHANGES);
        } else if (t == " To close Filer, first launch it, then ") {
            boxes.push_back(CLOSING);
        }
    }
    return boxes;
}

struct Outcome {
    std::optional<int> status;
    std::string error;
    std::vector<std::string> boxes;
};

class PatchTest : public zt::MachineTest {
protected:
    fs::path dir;

    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("zebfix-patch-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "_DAT");
        config.drive_c = dir;
        fresh_machine();
    }

    void TearDown() override {
        MachineTest::TearDown();
        fs::remove_all(dir);
    }

    void fresh_machine() {
        make_machine();
        m().capture_stderr();
    }

    fs::path data_file() const { return dir / "_DAT" / "APPMGR.DAT"; }

    void write_file(const Bytes& bytes) {
        std::ofstream out(data_file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }

    Bytes read_file() const {
        std::ifstream in(data_file(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the whole program with a key script. Every box must lie on the
    // screen, and the script must be used up.
    Outcome run_program(const char* script) {
        keys(script);
        m().on_key_wait = [](const zm::Screen&) {
            const Window* w = msg_dialog.window;
            if (!w) return;
            EXPECT_GE(w->x1, 0);
            EXPECT_LE(w->x2, 639);
            EXPECT_GE(w->y1, 0);
            EXPECT_LE(w->y2, 199);
        };
        Outcome outcome;
        outcome.status = m().run(zebfix_main);
        outcome.error = m().captured_stderr();
        outcome.boxes = boxes_of(m().trace());
        EXPECT_EQ(m().keys_left(), 0u) << "keys left unread";
        return outcome;
    }
};

// Byte-for-byte comparison that names the first differing offset.
testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) return testing::AssertionSuccess();
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    auto failure = testing::AssertionFailure();
    failure << "files differ: " << expected.size() << " bytes expected, " << actual.size()
            << " found; first difference at offset " << i;
    if (i < expected.size() && i < actual.size())
        failure << " (expected " << int(expected[i]) << ", found " << int(actual[i]) << ")";
    return failure;
}

struct PatchCase {
    const char* what;
    std::vector<App> apps;
    std::optional<int16_t> count;  // the count word; by default the records present
    const char* keys;
    int status;
    const char* error;
    std::vector<std::string> boxes;
    std::vector<int> patched;
};

class PatchRunTest : public PatchTest {
protected:
    void check(const std::vector<PatchCase>& cases) {
        for (const PatchCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " (keys: " + c.keys + ")");
            fresh_machine();
            const Bytes before = app_file(c.apps, c.count);
            write_file(before);
            Outcome outcome = run_program(c.keys);
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(outcome.boxes, c.boxes);
            EXPECT_TRUE(same_bytes(patched(before, c.patched), read_file()));
        }
    }
};

const std::vector<App> ONE_UNCLOSEABLE = {{0x0000, "MEMO"}, {U, "FILER"}};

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

TEST_F(PatchRunTest, AnswersToTheWelcomeBox) {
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

TEST_F(PatchRunTest, AnswersToTheQuestion) {
    const std::vector<std::string> patched_boxes = {WELCOME, question("FILER"), CLOSING};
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

TEST_F(PatchRunTest, NamesAreShownAsTheyAre) {
    const std::string long_name =
        "0123456789abcdefghijABCDEFGHIJ0123456789abcdefghijABCDEFGHIJ0123456789abcdefghijABCDEFG"
        "HIJ0123456789abcd";
    ASSERT_EQ(long_name.size(), 104u);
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

TEST_F(PatchTest, MoreThan570RecordsArePatchedAtTheirTruePositions) {
    std::vector<App> apps;
    for (int i = 0; i < 600; ++i) apps.push_back({0x0000, "APP" + std::to_string(i)});
    apps[590].flags = 0x0011;
    apps[599].flags = 0x8010;
    const Bytes before = app_file(apps);
    write_file(before);

    Outcome outcome = run_program("Enter Enter Enter Enter");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.boxes,
              (std::vector<std::string>{WELCOME, question("APP590"), question("APP599"), CLOSING}));
    EXPECT_TRUE(same_bytes(patched(before, {590, 599}), read_file()));
}

TEST_F(PatchTest, FileShorterThanItsHeaderIsAReadError) {
    const std::vector<Bytes> files = {{}, {0x34}, {0x34, 0x12}, {0x34, 0x12, 0x01}};
    for (const Bytes& file : files) {
        SCOPED_TRACE(std::to_string(file.size()) + " bytes");
        fresh_machine();
        write_file(file);
        Outcome outcome = run_program("Enter");
        EXPECT_EQ(outcome.status, 4);
        EXPECT_EQ(outcome.error, "Fatal error: Read error\n");
        EXPECT_EQ(outcome.boxes, std::vector<std::string>{WELCOME});
        EXPECT_TRUE(same_bytes(file, read_file()));
    }
}

TEST_F(PatchTest, HeaderAloneHoldsNoRecord) {
    write_file({0x34, 0x12, 0x00, 0x00});
    Outcome outcome = run_program("Enter Enter Enter");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.boxes, (std::vector<std::string>{WELCOME, NO_CHANGES, CLOSING}));
    EXPECT_TRUE(same_bytes({0x34, 0x12, 0x00, 0x00}, read_file()));
}

TEST_F(PatchTest, MissingFile) {
    Outcome outcome = run_program("Enter");
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.error, "Fatal error: Could not open C:\\_DAT\\APPMGR.DAT\n");
    EXPECT_EQ(outcome.boxes, std::vector<std::string>{WELCOME});
    EXPECT_FALSE(fs::exists(data_file()));
}

TEST_F(PatchTest, AbortDoesNotOpenTheFile) {
    Outcome outcome = run_program("Tab Enter");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.error, "Fatal error: User abort\n");
    EXPECT_FALSE(fs::exists(data_file()));
}

TEST_F(PatchTest, FileFaults) {
    struct Case {
        const char* what;
        zm::FileOp op;
        size_t n;
        const char* keys;
        int status;
        const char* error;
        std::vector<std::string> boxes;
        std::vector<int> patched;
    };
    const char* read_error = "Fatal error: Read error\n";
    const char* write_error = "Fatal error: Write error\n";
    // Three uncloseable records, answered Yes. The stream is unbuffered: the
    // header is read operation 1, and each record is one seek and one read,
    // then a seek and a write when it is patched. A flush failure makes the
    // stream buffered, so each fflush pushes one record.
    // clang-format off
    const std::vector<Case> cases = {
        {"header read", zm::FileOp::read, 1, "Enter", 4, read_error, {WELCOME}, {}},
        {"second record read", zm::FileOp::read, 3, "Enter Enter", 4, read_error,
         {WELCOME, question("FILER")}, {0}},
        {"seek before the first read", zm::FileOp::seek, 1, "Enter", 4, read_error, {WELCOME}, {}},
        {"seek before the first write", zm::FileOp::seek, 2, "Enter Enter", 5, write_error,
         {WELCOME, question("FILER")}, {}},
        {"seek before the second read", zm::FileOp::seek, 3, "Enter Enter", 4, read_error,
         {WELCOME, question("FILER")}, {0}},
        {"first write", zm::FileOp::write, 1, "Enter Enter", 5, write_error,
         {WELCOME, question("FILER")}, {}},
        {"second write", zm::FileOp::write, 2, "Enter Enter Enter", 5, write_error,
         {WELCOME, question("FILER"), question("APPT")}, {0}},
        {"first flush", zm::FileOp::flush, 1, "Enter Enter", 5, write_error,
         {WELCOME, question("FILER")}, {}},
        {"second flush", zm::FileOp::flush, 2, "Enter Enter Enter", 5, write_error,
         {WELCOME, question("FILER"), question("APPT")}, {0}},
    };
    // clang-format on
    const Bytes before = app_file({{U, "FILER"}, {U, "APPT"}, {U, "PHONE"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_machine();
        write_file(before);
        m().files().fail_at(c.op, c.n);
        Outcome outcome = run_program(c.keys);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.boxes, c.boxes);
        EXPECT_TRUE(same_bytes(patched(before, c.patched), read_file()));
    }
}

TEST_F(PatchTest, LibraryThatCannotStart) {
    config.graphics = zm::GraphicsPresence::absent;
    fresh_machine();
    write_file(app_file(ONE_UNCLOSEABLE));
    Outcome outcome = run_program("");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error, "Fatal error: ZEB Init failed\n");
    EXPECT_TRUE(outcome.boxes.empty());
    EXPECT_TRUE(same_bytes(app_file(ONE_UNCLOSEABLE), read_file()));
}

}  // namespace
