// The fixture for patch run tests: data files built from records on a
// temporary drive C:, the whole program run from a key script, and the boxes
// it showed read back from the trace.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/patch.h"
#include "support/box_trace.h"
#include "support/e2e_data.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace zt {

using Bytes = std::vector<uint8_t>;

// Marks an uncloseable record in the tests' tables.
inline constexpr uint16_t U = APP_UNCLOSEABLE;

// One application record of a test file.
struct App {
    uint16_t flags;
    std::string name;
    bool terminated = true;  // false: the name fills all 105 bytes
};

// A data file: a header word that is not used, the count (by default the
// records present), the records with distinct bytes in every field, and a
// few bytes behind the last record.
inline Bytes app_file(const std::vector<App>& apps, std::optional<int16_t> count = std::nullopt) {
    e2e::DataFile file;
    for (const App& app : apps) file.app({app.name, app.flags, app.terminated});
    if (count) file.record_count(*count);
    return file.trailer({'T', 'A', 'I', 'L'}).bytes();
}

// The file with the uncloseable bit of the given records cleared.
inline Bytes patched(Bytes bytes, const std::vector<int>& records) {
    for (int i : records) bytes[APP_HEADER_SIZE + APP_RECORD_SIZE * i + 6] &= ~APP_UNCLOSEABLE;
    return bytes;
}

// Box names as the trace shows them.
inline const std::string WELCOME = "welcome";
inline const std::string NO_CHANGES = "no-changes";
inline const std::string CLOSING = "closing";
inline std::string question(const std::string& name) {
    return "question[ The application '" + name + "' ][ is marked uncloseable - shall ]";
}

// The boxes a run showed, from the texts drawn: each box by its title or
// first line; a question with its application line and the line after it.
inline std::vector<std::string> boxes_of(const std::vector<std::string>& trace) {
    std::vector<std::string> boxes;
    const std::vector<zt::box::Drawn> texts = box::drawn_texts(trace);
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

class PatchTest : public MachineTest {
protected:
    // Drive C: with its _DAT folder; the data file is written by each test.
    e2e::ScratchDrive drive;

    void SetUp() override {
        std::filesystem::create_directories(drive.root() / "_DAT");
        config.drive_c = drive.root();
        fresh_machine();
    }

    void fresh_machine() {
        make_machine();
        m().capture_stderr();
    }

    // Runs the whole program with a key script. Every box must lie on the
    // screen, the data file must be open while a question is asked and only
    // then (closed before the notes), and the script must be used up.
    Outcome run_program(const char* script) {
        keys(script);
        m().on_key_wait = [this](const zm::Screen&) {
            const Window* w = msg_dialog.window;
            if (!w) return;
            EXPECT_GE(w->x1, 0);
            EXPECT_LE(w->x2, 639);
            EXPECT_GE(w->y1, 0);
            EXPECT_LE(w->y2, 199);
            const char* first_button = msg_dialog.item_count > 0 ? msg_dialog.items[0].label : "";
            const bool question = std::string(first_button) == "  Yes ";
            EXPECT_EQ(m().files().open_count(), question ? 1u : 0u)
                << "files open while the box of \"" << first_button << "\" waits";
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
inline testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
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
            drive.write_appmgr(before);
            Outcome outcome = run_program(c.keys);
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(outcome.boxes, c.boxes);
            EXPECT_TRUE(same_bytes(patched(before, c.patched), drive.read()));
            // Records left alone are not even rewritten as they were.
            EXPECT_EQ(m().files().count(zm::FileOp::write), c.patched.size());
        }
    }
};

inline const std::vector<App> ONE_UNCLOSEABLE = {{0x0000, "MEMO"}, {U, "FILER"}};

}  // namespace zt
