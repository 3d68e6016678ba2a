// A fixture for tests of one dialog item: a started library, an open dialog
// window whose client rectangle starts at (100, 50), and a one-item dialog
// around the item under test, whose messages the test sends directly.
#pragma once

#include <string>
#include <vector>

#include "gfx/gfx_state.h"
#include "support/draw_trace.h"
#include "support/harness.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace zt {

class ItemTest : public MachineTest {
protected:
    static constexpr int16_t CLIENT_X = 100;
    static constexpr int16_t CLIENT_Y = 50;

    Dialog dialog{};
    DialogItem item{};
    Window* window = nullptr;

    void SetUp() override {
        MachineTest::SetUp();
        start_library();
        // Style 52h has a frame two pixels thick and no title here.
        window = win_open(DLG_WINDOW_STYLE, CLIENT_X - 2, CLIENT_Y - 2, CLIENT_X + 297,
                          CLIENT_Y + 97, nullptr);
        dialog.items = &item;
        dialog.item_count = 1;
        dialog.proc = dlg_default_proc;
        dialog.initial_focus = -1;
        dialog.focus = -1;
        dialog.window = window;
        m().clear_trace();
    }

    void TearDown() override {
        if (item.proc != nullptr && item.private_data != nullptr) send(ITEM_DESTROY);
        if (window != nullptr) win_close(window);
        MachineTest::TearDown();
    }

    int16_t send(int16_t msg, int16_t arg = 0, void* ptr = nullptr) {
        return item.proc(msg, arg, ptr, &dialog, &item);
    }
    int16_t send_key(uint16_t key) { return send(ITEM_KEY, static_cast<int16_t>(key)); }

    // The strings drawn since the mark.
    std::vector<std::string> texts_since(size_t at) const {
        return gfx::drawn_texts(trace_since(at));
    }

    // The screen region as rows of '#' and '.'.
    std::string region(int x1, int y1, int x2, int y2) const {
        return machine_->screen().grid(x1, y1, x2, y2);
    }

    // The mirror as it is, for building the expected re-sends of a trace.
    static GfxState mirror() { return gfx_mirror; }
};

}  // namespace zt
