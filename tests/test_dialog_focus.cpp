// The dialog manager's focus moves: stepping with Tab and Shift-Tab (one
// full matrix of counts, starts, directions and refusals) and moving to one
// item, with recording items in place of controls.
#include <string>
#include <vector>

#include "support/dialog_recorder.h"
#include "ui/dialog.h"

namespace {

using zt::DialogTest;

// ---------------------------------------------------------------------------
// Stepping the focus

// The walk the focus takes, written as the list of items offered the focus:
// from no focus every item from the near end, from item f every other item
// in turn and f itself last.
struct StepOutcome {
    std::vector<std::string> log;
    int16_t focus;
};

StepOutcome expected_step(int n, int start, int d, bool blur_accepted, unsigned accepting) {
    StepOutcome out{{}, static_cast<int16_t>(start)};
    if (start >= 0) {
        out.log.push_back(std::to_string(start) + " BLUR");
        if (!blur_accepted) return out;
    }
    std::vector<int> order;
    for (int k = 0; k < n; ++k) {
        if (start < 0) {
            order.push_back(d > 0 ? k : n - 1 - k);
        } else {
            order.push_back(((start + d * (k + 1)) % n + n) % n);
        }
    }
    for (int candidate : order) {
        out.log.push_back(std::to_string(candidate) + " FOCUS");
        if (accepting & (1u << candidate)) {
            out.focus = static_cast<int16_t>(candidate);
            return out;
        }
    }
    out.focus = -1;
    return out;
}

TEST_F(DialogTest, StepFocusMatrixOverCountsStartsDirectionsAndRefusals) {
    for (int n = 1; n <= 4; ++n) {
        for (int start = -1; start < n; ++start) {
            for (int d : {1, -1}) {
                for (bool blur_accepted : {true, false}) {
                    if (start < 0 && !blur_accepted) continue;
                    for (unsigned accepting = 0; accepting < (1u << n); ++accepting) {
                        build(n, static_cast<int16_t>(start));
                        ASSERT_EQ(dlg_init(&dialog), 1);
                        for (int i = 0; i < n; ++i) {
                            script(i).on(ITEM_FOCUS) = (accepting >> i) & 1;
                        }
                        if (start >= 0) script(start).on(ITEM_BLUR) = blur_accepted;
                        rec.log.clear();

                        dlg_step_focus(&dialog, static_cast<int16_t>(d));

                        StepOutcome want = expected_step(n, start, d, blur_accepted, accepting);
                        SCOPED_TRACE("items " + std::to_string(n) + ", focus " +
                                     std::to_string(start) + ", step " + std::to_string(d) +
                                     (blur_accepted ? "" : ", blur refused") + ", accepting mask " +
                                     std::to_string(accepting));
                        EXPECT_EQ(take_log(), want.log);
                        EXPECT_EQ(dialog.focus, want.focus);
                        dlg_close(&dialog);
                    }
                }
            }
        }
    }
}

TEST_F(DialogTest, TabAndShiftTabStepTheFocusThroughTheKeyLoop) {
    build(3);
    start();
    EXPECT_EQ(run_one(0x0F09), DLG_CONTINUE);  // Tab from no focus: item 0 first
    EXPECT_EQ(dialog.focus, 0);
    EXPECT_EQ(run_one(0x0F00), DLG_CONTINUE);  // Shift+Tab on item 0 wraps to the last
    EXPECT_EQ(dialog.focus, 2);
    EXPECT_EQ(run_one(0x0F09), DLG_CONTINUE);  // Tab on the last wraps to item 0
    EXPECT_EQ(dialog.focus, 0);
    EXPECT_EQ(take_log(), (std::vector<std::string>{
                              "0 FOCUS",                            // Tab, no item had the focus
                              "0 KEY 0x0F00", "0 BLUR", "2 FOCUS",  // Shift+Tab
                              "2 KEY 0x0F09", "2 BLUR", "0 FOCUS",  // Tab
                          }));
    close_if_open();
}

TEST_F(DialogTest, OnlyTheSignOfTheStepCounts) {
    build(4, 1);
    ASSERT_EQ(dlg_init(&dialog), 1);
    rec.log.clear();
    dlg_step_focus(&dialog, 2);
    EXPECT_EQ(dialog.focus, 2);
    dlg_step_focus(&dialog, 0);
    EXPECT_EQ(dialog.focus, 1);
    dlg_close(&dialog);
}

// ---------------------------------------------------------------------------
// Moving the focus

struct MoveCase {
    int16_t focus;
    int16_t target;
    int16_t blur_answer;
    int16_t focus_answer;
    int16_t result;
    int16_t focus_after;
    std::vector<std::string> log;
};

TEST_F(DialogTest, SetFocusMovesByBlurThenFocusAndGivesTheFocusBackOnRefusal) {
    const std::vector<MoveCase> cases = {
        {-1, 1, 1, 1, 1, 1, {"1 FOCUS"}},
        {-1, 1, 1, 0, 0, -1, {"1 FOCUS"}},
        {0, 2, 1, 1, 1, 2, {"0 BLUR", "2 FOCUS"}},
        {0, 2, 1, 5, 5, 2, {"0 BLUR", "2 FOCUS"}},
        {0, 2, 1, 0, 0, 0, {"0 BLUR", "2 FOCUS", "0 FOCUS"}},
        {0, 2, 0, 1, 0, 0, {"0 BLUR"}},
        {1, 1, 1, 1, 1, 1, {"1 BLUR", "1 FOCUS"}},
        {1, 1, 1, 0, 0, 1, {"1 BLUR", "1 FOCUS", "1 FOCUS"}},
        {1, 3, 1, 1, 0, 1, {}},  // no such item: nothing is sent
        {1, -1, 1, 1, 0, 1, {}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.focus) + " to " + std::to_string(c.target) +
                     ", blur " + std::to_string(c.blur_answer) + ", focus " +
                     std::to_string(c.focus_answer));
        build(3, c.focus);
        start();
        if (c.target >= 0 && c.target < 3) script(c.target).on(ITEM_FOCUS) = c.focus_answer;
        if (c.focus >= 0) script(c.focus).on(ITEM_BLUR) = c.blur_answer;
        EXPECT_EQ(dlg_set_focus(&dialog, c.target), c.result);
        EXPECT_EQ(dialog.focus, c.focus_after);
        EXPECT_EQ(take_log(), c.log);
        close_if_open();
    }
}

}  // namespace
