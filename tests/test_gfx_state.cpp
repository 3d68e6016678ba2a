// Re-sending the mirror, drawing brackets and the two box operations.
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfx_calls.h"
#include "gfx/gfx_state.h"
#include "support/gfx_checks.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

using zt::describe;
using zt::request;

// The seven requests that re-send state s, whose pattern bytes the service
// reads at pattern_bytes. The select-font line follows from what the
// font-address request in `actual` at index at + 1 answered. Stricter than
// zt::gfx::resend, which leaves the addresses open.
std::vector<std::string> exact_resend(const GfxState& s, const uint8_t* pattern_bytes,
                                      const std::vector<std::string>& actual, size_t at) {
    FarAddr pattern = plat_far(pattern_bytes, 8);
    return {
        request(GFX_INT, 0x0800, 0, static_cast<uint16_t>(s.pen_x), static_cast<uint16_t>(s.pen_y)),
        request(GFX_INT, 0x1000, 0, s.font),
        at + 1 < actual.size() ? zt::font_select_after(actual[at + 1]) : "(font select)",
        request(GFX_INT, 0x0B00, 0, s.line_style),
        request(GFX_INT, static_cast<uint16_t>(0x0900 | s.color)),
        request(GFX_INT, 0x0100, 0, 0, 0, 0, pattern.off, 0, pattern.seg),
        request(GFX_INT, static_cast<uint16_t>(0x0A00 | s.rule))};
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class GfxStateTest : public zt::MachineTest {};

// Before any pattern was set the re-send carries the mirror's eight zeros.
TEST_F(GfxStateTest, EmptyOutermostBracketResendsEverySettingInFixedOrder) {
    gfx_begin();
    EXPECT_TRUE(m().trace().empty());
    gfx_end();
    const auto actual = zt::requests_of(m().trace());
    EXPECT_TRUE(
        zt::lines_match(exact_resend(GfxState{}, gfx_mirror.pattern, m().trace(), 0), actual));
    EXPECT_EQ(describe(GfxState{}), describe(gfx_mirror));
    const uint8_t zeros[8] = {};
    EXPECT_EQ(0, std::memcmp(m().graphics().settings().pattern, zeros, 8));
}

TEST_F(GfxStateTest, ThreeNestedBracketsResendOnceAtTheOutermostClose) {
    start_library();
    gfx_begin();
    gfx_begin();
    gfx_begin();
    gfx_end();
    gfx_end();
    EXPECT_TRUE(m().trace().empty());
    EXPECT_EQ(bracket_depth, 1);
    gfx_end();
    EXPECT_EQ(bracket_depth, 0);
    EXPECT_TRUE(zt::lines_match(exact_resend(gfx_mirror, gfx_mirror.pattern, m().trace(), 0),
                                zt::requests_of(m().trace())));
}

// Nothing is restored at the close: what was set inside stays, in the
// mirror, in the re-send and in the service.
TEST_F(GfxStateTest, SettingsMadeInsideABracketStayInForce) {
    start_library();
    gfx_begin();
    gfx_set_font(FONT_SMALL);
    gfx_set_color(0);
    gfx_set_pattern(WIN_HALFTONE);
    gfx_move_to(30, 40);
    size_t from = mark();
    gfx_end();
    GfxState expected{30, 40, FONT_SMALL, 0, 0, 0xFFFF, {}};
    std::memcpy(expected.pattern, WIN_HALFTONE, 8);
    EXPECT_EQ(describe(expected), describe(gfx_mirror));
    const auto closing = trace_since(from);
    EXPECT_TRUE(zt::lines_match(exact_resend(expected, gfx_mirror.pattern, closing, 0),
                                zt::requests_of(closing)));
    const auto& service = m().graphics().settings();
    EXPECT_EQ(service.font, FONT_SMALL);
    EXPECT_EQ(service.color, 0);
    EXPECT_EQ(0, std::memcmp(service.pattern, WIN_HALFTONE, 8));
}

TEST_F(GfxStateTest, InvertBoxLeavesRuleZeroColorOne) {
    start_library();
    gfx_set_rule(3);
    gfx_set_color(0);
    size_t from = mark();
    gfx_invert_box(10, 20, 30, 40);
    GfxState expected{10, 20, FONT_LARGE, 0, 1, 0xFFFF, {}};
    EXPECT_EQ(describe(expected), describe(gfx_mirror));
    const auto actual = trace_since(from);
    EXPECT_TRUE(
        zt::lines_match(concat({request(GFX_INT, 0x0A03), request(GFX_INT, 0x0901),
                                request(GFX_INT, 0x0800, 0, 10, 20),
                                request(GFX_INT, 0x0501, 0, 30, 40), request(GFX_INT, 0x0A00)},
                               exact_resend(expected, gfx_mirror.pattern, actual, 5)),
                        zt::requests_of(actual)));
}

TEST_F(GfxStateTest, FillBoxInColorZeroLeavesColorOne) {
    start_library();
    gfx_set_rule(3);
    size_t from = mark();
    gfx_fill_box(1, 2, 3, 4, 0);
    GfxState expected{1, 2, FONT_LARGE, 0, 1, 0xFFFF, {}};
    EXPECT_EQ(describe(expected), describe(gfx_mirror));
    const auto actual = trace_since(from);
    EXPECT_TRUE(zt::lines_match(
        concat(
            {request(GFX_INT, 0x0900), request(GFX_INT, 0x0A00), request(GFX_INT, 0x0800, 0, 1, 2),
             request(GFX_INT, 0x0501, 0, 3, 4), request(GFX_INT, 0x0901)},
            exact_resend(expected, gfx_mirror.pattern, actual, 5)),
        zt::requests_of(actual)));
}

// Inside an open bracket the boxes cost no re-send; on the screen the fill
// paints and the invert flips what lies beneath.
TEST_F(GfxStateTest, BoxesInsideABracketDrawWithoutResend) {
    start_library();
    gfx_begin();
    gfx_fill_box(0, 0, 3, 1, 1);
    gfx_invert_box(2, 0, 5, 1);
    EXPECT_EQ(m().trace().size(), 10u);
    gfx_end();
    EXPECT_EQ(m().trace().size(), 17u);
    EXPECT_TRUE(zt::grids_equal(zt::grid("##..##..\n"
                                         "##..##..\n"),
                                m().screen().grid(0, 0, 7, 1)));
}

// The service reads the pattern from the applied record's own bytes.
TEST_F(GfxStateTest, ApplyingAnotherRecordMakesTheMirrorEqualToIt) {
    start_library();
    GfxState other{-5, 199, FONT_SMALL, 8, 0, 0xAAAA, {1, 2, 3, 4, 5, 6, 7, 8}};
    gfx_apply_state(&other);
    EXPECT_EQ(describe(other), describe(gfx_mirror));
    EXPECT_TRUE(zt::lines_match(exact_resend(other, other.pattern, m().trace(), 0),
                                zt::requests_of(m().trace())));
}

TEST_F(GfxStateTest, CopyStateTakesEveryFieldWithoutARequest) {
    start_library();
    static const uint8_t bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    gfx_set_pattern(bytes);
    gfx_move_to(-1, 2);
    m().clear_trace();
    GfxState copy;
    std::memset(&copy, 0xCC, sizeof copy);
    gfx_copy_state(&copy);
    GfxState expected{-1, 2, FONT_LARGE, 0, 1, 0xFFFF, {9, 8, 7, 6, 5, 4, 3, 2}};
    EXPECT_EQ(describe(expected), describe(copy));
    EXPECT_TRUE(m().trace().empty());
}

}  // namespace
