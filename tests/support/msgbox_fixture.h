// The fixture for message box tests: a started library whose machine notes
// the box's dialog records and window as they stand at the first key wait,
// and runs boxes from key scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/box_trace.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace zt {

using box::Drawn;

inline constexpr const char* WELCOME_TITLE = "Welcome to ZEBFIX";
inline constexpr const char* WELCOME_TEXT =
    "| This program will try to patch your | APPMGR.DAT file to make FILER closeable. "
    "|| Be sure to backup APPMGR.DAT first. |";
inline constexpr const char* WELCOME_BUTTONS = " Proceed | Abort ";

// One item as the open box holds it; the label is copied while it is valid.
struct ItemView {
    int x, y, width, height;
    std::string label;  // "(null)" for none
    bool operator==(const ItemView&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ItemView& i) {
    return out << "{" << i.x << ", " << i.y << ", " << i.width << " x " << i.height << ", \""
               << i.label << "\"}";
}

// The dialog as it stands while the box waits for its first key.
struct OpenBox {
    Dialog dialog{};
    Window window{};
    int first_item = -1;  // index of dialog.items in msg_items
    std::vector<ItemView> items;
};

class MsgBoxTest : public MachineTest {
protected:
    void SetUp() override { start_box_machine(); }

    // A fresh machine with the library started, which notes the box as it
    // stands when the box waits for its first key.
    void start_box_machine() {
        make_machine();
        start_library();
        open_box.reset();
        m().on_key_wait = [this](const zm::Screen&) {
            if (open_box || !msg_dialog.window) return;
            OpenBox box;
            box.dialog = msg_dialog;
            box.window = *msg_dialog.window;
            box.first_item = static_cast<int>(msg_dialog.items - msg_items);
            for (int i = 0; i < msg_dialog.item_count; ++i) {
                const DialogItem& item = msg_dialog.items[i];
                box.items.push_back(
                    {item.x, item.y, item.width, item.height, item.label ? item.label : "(null)"});
            }
            open_box = box;
        };
    }

    // Runs a box with the keys of a script; the box must return and read
    // every key of the script.
    std::optional<int16_t> run_box(const char* script, const std::function<int16_t()>& box) {
        keys(script);
        std::optional<int16_t> result;
        std::optional<int> status = m().run([&] { result = box(); });
        EXPECT_FALSE(status.has_value()) << "the box ended the process with " << *status;
        EXPECT_EQ(m().keys_left(), 0u) << "keys left unread after: " << script;
        return result;
    }

    std::optional<int16_t> run_welcome_box(const char* script) {
        return run_box(
            script, [] { return msg_box(WELCOME_TITLE, WELCOME_TEXT, nullptr, WELCOME_BUTTONS); });
    }

    std::vector<Drawn> lines() const { return box::lines_before_first_key(machine_->trace()); }

    // The lines at their client-relative places in the open box's window.
    std::vector<Drawn> client_lines() const {
        std::vector<Drawn> relative = lines();
        for (Drawn& d : relative) {
            d.x -= open_box->window.client_x;
            d.y -= open_box->window.client_y;
        }
        return relative;
    }

    std::optional<OpenBox> open_box;
};

}  // namespace zt
