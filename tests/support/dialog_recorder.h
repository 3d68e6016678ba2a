// Recording items for tests of the dialog manager: each item writes every
// message it gets into one log and answers from its own script, and the
// fixture builds dialogs of them on a started library.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kbd/keys.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "support/key_words.h"
#include "ui/dialog.h"

namespace zt {

inline std::string hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

inline const char* const MESSAGE_NAMES[] = {"INIT",  "DRAW", "SET", "KEY",
                                            "FOCUS", "BLUR", "GET", "DESTROY"};

// What one recording item answers. Keys are answered by the key word as
// read; any key not listed is ignored.
struct ItemScript {
    int16_t answers[8] = {1, 1, 1, ITEM_KEY_IGNORED, 1, 1, 1, 1};
    std::map<uint16_t, int16_t> key_answers;

    int16_t& on(int16_t msg) { return answers[msg]; }
};

constexpr uint16_t RECORD_SIZE = 6;

// Items behave like controls towards the heap: an accepted ITEM_INIT takes a
// private record, an accepted ITEM_DESTROY gives it back. Any message other
// than ITEM_INIT to an item without its record is a stray.
struct Recorder {
    std::vector<ItemScript> scripts;
    std::vector<bool> holds_record;
    std::vector<std::string> log;
    std::vector<std::string> strays;
};

inline Recorder* recorder = nullptr;

inline int16_t recording_proc(int16_t msg, int16_t arg, void* ptr, Dialog* dialog,
                              DialogItem* item) {
    Recorder& r = *recorder;
    auto index = static_cast<size_t>(item - dialog->items);
    std::string line = std::to_string(index) + " " + MESSAGE_NAMES[msg];
    if (msg == ITEM_INIT) line += " " + std::to_string(arg);
    if (msg == ITEM_KEY) line += " " + hex4(static_cast<uint16_t>(arg));
    if (msg == ITEM_SET || msg == ITEM_GET) {
        line += " " + std::to_string(arg) + (ptr == nullptr ? " null" : " value");
    }
    r.log.push_back(line);
    if (msg != ITEM_INIT && !r.holds_record[index]) r.strays.push_back(line);

    const ItemScript& script = r.scripts[index];
    int16_t answer = script.answers[msg];
    if (msg == ITEM_KEY) {
        auto found = script.key_answers.find(static_cast<uint16_t>(arg));
        answer = found == script.key_answers.end() ? int16_t{ITEM_KEY_IGNORED} : found->second;
    }
    if (msg == ITEM_INIT && answer != 0) {
        item->private_data = plat_alloc(item->private_size);
        r.holds_record[index] = true;
    }
    if (msg == ITEM_DESTROY && answer != 0) {
        plat_free(item->private_data);
        item->private_data = nullptr;
        r.holds_record[index] = false;
    }
    return answer;
}

class DialogTest : public MachineTest {
protected:
    Recorder rec;
    std::vector<DialogItem> items;
    Dialog dialog{};

    void SetUp() override {
        MachineTest::SetUp();
        start_library();
        recorder = &rec;
    }

    void TearDown() override {
        EXPECT_EQ(rec.strays, std::vector<std::string>{}) << "messages to items without a record";
        recorder = nullptr;
        MachineTest::TearDown();
    }

    // n recording items without flags or labels, accepting every message
    // but ignoring every key.
    void build(int n, int16_t initial_focus = -1) {
        rec = Recorder{};
        rec.scripts.resize(static_cast<size_t>(n));
        rec.holds_record.assign(static_cast<size_t>(n), false);
        items.assign(static_cast<size_t>(n), DialogItem{});
        for (DialogItem& item : items) {
            item.width = 40;
            item.height = 15;
            item.proc = recording_proc;
            item.private_size = RECORD_SIZE;
        }
        dialog = Dialog{};
        dialog.width = 300;
        dialog.height = 100;
        dialog.initial_focus = initial_focus;
        dialog.item_count = static_cast<int16_t>(n);
        dialog.items = items.empty() ? nullptr : items.data();
        dialog.proc = dlg_default_proc;
        dialog.focus = -1;
    }

    ItemScript& script(int index) { return rec.scripts[static_cast<size_t>(index)]; }

    // dlg_init and dlg_open, then a fresh log.
    void start() {
        ASSERT_EQ(dlg_init(&dialog), 1);
        ASSERT_EQ(dlg_open(&dialog, 100, 40, nullptr), 1);
        rec.log.clear();
    }

    std::vector<std::string> take_log() {
        std::vector<std::string> log = std::move(rec.log);
        rec.log.clear();
        return log;
    }

    // Feeds one key word and lets dlg_run handle exactly that key.
    int16_t run_one(uint16_t key) {
        keys(hex4(key));
        uint16_t read = 0;
        int16_t result = dlg_run(&dialog, &read);
        EXPECT_EQ(read, key) << "the key destination holds the key word read";
        return result;
    }

    void close_if_open() {
        if (dialog.window != nullptr) dlg_close(&dialog);
    }
};

}  // namespace zt
