// The graphics service requests: exact registers of every operation, what
// each records in the mirror, and the address arguments in ES:DI.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/gfx_calls.h"
#include "support/answering_machine.h"
#include "support/gfx_checks.h"
#include "support/harness.h"
#include "ui/window.h"

namespace {

using zt::describe;
using zt::request;

// A request that passes the far address of size bytes at buffer in ES:DI.
std::string with_address(uint16_t ax, uint16_t cx, uint16_t dx, const void* buffer, size_t size,
                         uint16_t si = 0, uint16_t bp = 0) {
    FarAddr addr = plat_far(buffer, size);
    return request(GFX_INT, ax, 0, cx, dx, si, addr.off, bp, addr.seg);
}

GfxState state(int16_t pen_x, int16_t pen_y, uint16_t font, uint16_t rule, uint16_t color,
               uint16_t style) {
    return GfxState{pen_x, pen_y, font, rule, color, style, {}};
}

class GfxCallsTest : public zt::MachineTest {};

// Operations without an address argument, each from the all-zero mirror.
TEST_F(GfxCallsTest, RequestsAndMirrorOfEachOperation) {
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> requests;
        GfxState mirror;
    };
    const Case cases[] = {
        {"move_to",
         [] { gfx_move_to(-3, 199); },
         {request(GFX_INT, 0x0800, 0, 0xFFFD, 199)},
         state(-3, 199, 0, 0, 0, 0)},
        {"color 1", [] { gfx_set_color(1); }, {request(GFX_INT, 0x0901)}, state(0, 0, 0, 0, 1, 0)},
        // Equal to the mirror's value, still sent.
        {"color 0", [] { gfx_set_color(0); }, {request(GFX_INT, 0x0900)}, state(0, 0, 0, 0, 0, 0)},
        {"rule 3", [] { gfx_set_rule(3); }, {request(GFX_INT, 0x0A03)}, state(0, 0, 0, 3, 0, 0)},
        {"rule 8", [] { gfx_set_rule(8); }, {request(GFX_INT, 0x0A08)}, state(0, 0, 0, 8, 0, 0)},
        {"line style",
         [] { gfx_set_line_style(0xAAAA); },
         {request(GFX_INT, 0x0B00, 0, 0xAAAA)},
         state(0, 0, 0, 0, 0, 0xAAAA)},
        // Lines and rectangles move the pen to the first corner and draw from there.
        {"line",
         [] { gfx_line(10, 20, 300, 150); },
         {request(GFX_INT, 0x0800, 0, 10, 20), request(GFX_INT, 0x0600, 0, 300, 150)},
         state(10, 20, 0, 0, 0, 0)},
        {"rect outline",
         [] { gfx_rect(5, 6, 7, 8, GFX_OUTLINE); },
         {request(GFX_INT, 0x0800, 0, 5, 6), request(GFX_INT, 0x0500, 0, 7, 8)},
         state(5, 6, 0, 0, 0, 0)},
        {"rect solid, corners reversed",
         [] { gfx_rect(400, 150, 10, 20, GFX_SOLID); },
         {request(GFX_INT, 0x0800, 0, 400, 150), request(GFX_INT, 0x0501, 0, 10, 20)},
         state(400, 150, 0, 0, 0, 0)},
        {"rect patterned, negative corner",
         [] { gfx_rect(-1, -2, 639, 199, GFX_PATTERN); },
         {request(GFX_INT, 0x0800, 0, 0xFFFF, 0xFFFE), request(GFX_INT, 0x0502, 0, 639, 199)},
         state(-1, -2, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_reset_mirror();
        size_t from = mark();
        c.run();
        EXPECT_TRUE(zt::lines_match(c.requests, zt::requests_of(trace_since(from))));
        EXPECT_EQ(describe(c.mirror), describe(gfx_mirror));
    }
}

// A setter records its value before its first request reaches the service,
// so whatever the service does in answer already finds the new setting.
TEST_F(GfxCallsTest, SettersRecordBeforeTheirFirstRequest) {
    struct Case {
        const char* name;
        std::function<void()> run;
        GfxState mirror_at_first_request;
    };
    const Case cases[] = {
        {"move_to", [] { gfx_move_to(4, 5); }, state(4, 5, 0, 0, 0, 0)},
        {"color", [] { gfx_set_color(1); }, state(0, 0, 0, 0, 1, 0)},
        {"rule", [] { gfx_set_rule(3); }, state(0, 0, 0, 3, 0, 0)},
        {"line style", [] { gfx_set_line_style(0xAAAA); }, state(0, 0, 0, 0, 0, 0xAAAA)},
        {"font", [] { gfx_set_font(FONT_SMALL); }, state(0, 0, FONT_SMALL, 0, 0, 0)},
        {"pattern", [] { gfx_set_pattern(WIN_HALFTONE); },
         GfxState{0, 0, 0, 0, 0, 0, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}}},
        {"rect", [] { gfx_rect(6, 7, 8, 9, GFX_SOLID); }, state(6, 7, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_reset_mirror();
        std::vector<std::string> seen;
        zt::AnsweringMachine machine(
            GFX_INT, [&](const Regs&, Regs&) { seen.push_back(describe(gfx_mirror)); });
        c.run();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(describe(c.mirror_at_first_request), seen[0]);
    }
}

// Each operation gives back the AX of its last request's answer: the drawing
// request after the pen move, service 11h after 10h. The service here answers
// every request with its own serial number in AX (10h keeps its address).
TEST_F(GfxCallsTest, EachOperationAnswersTheAXOfItsLastRequest) {
    struct Case {
        const char* name;
        std::function<uint16_t()> run;
        uint16_t requests;
    };
    static const char text[] = "Hi";
    static uint8_t image[30] = {};
    const Case cases[] = {
        {"move_to", [] { return gfx_move_to(1, 2); }, 1},
        {"color", [] { return gfx_set_color(1); }, 1},
        {"rule", [] { return gfx_set_rule(3); }, 1},
        {"line style", [] { return gfx_set_line_style(0xAAAA); }, 1},
        {"font", [] { return gfx_set_font(FONT_SMALL); }, 2},
        {"pattern", [] { return gfx_set_pattern(WIN_HALFTONE); }, 1},
        {"line", [] { return gfx_line(1, 2, 3, 4); }, 2},
        {"rect", [] { return gfx_rect(1, 2, 3, 4, GFX_SOLID); }, 2},
        {"text", [] { return gfx_text(5, 6, text); }, 1},
        {"put image", [] { return gfx_put_image(0, 0, 0, image, sizeof image); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t serial = 0;
        zt::AnsweringMachine machine(GFX_INT, [&](const Regs& in, Regs& out) {
            ++serial;
            if (in.ax >> 8 != 0x10) out.ax = static_cast<uint16_t>(0x7700 + serial);
        });
        EXPECT_EQ(c.run(), 0x7700 + c.requests);
        EXPECT_EQ(serial, c.requests);
    }
}

TEST_F(GfxCallsTest, SameColorTwiceMakesTwoRequests) {
    gfx_set_color(1);
    gfx_set_color(1);
    EXPECT_TRUE(zt::lines_match({request(GFX_INT, 0x0901), request(GFX_INT, 0x0901)},
                                zt::requests_of(m().trace())));
}

TEST_F(GfxCallsTest, FontSelectUsesTheAddressThatServiceTenAnswered) {
    gfx_set_font(FONT_SMALL);
    const auto& trace = m().trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(zt::requests_of(trace)[0], request(GFX_INT, 0x1000, 0, FONT_SMALL));
    EXPECT_EQ(zt::requests_of(trace)[1], zt::font_select_after(trace[0]));
    // The answer must be a real address for the check above to mean anything.
    EXPECT_NE(zt::answer_of(trace[0]).dx, 0);
    EXPECT_EQ(gfx_mirror.font, FONT_SMALL);
}

// Service 11h gets every register as 10h left it, AH = 11h and the answered
// DX:AX in ES:DI.
TEST_F(GfxCallsTest, FontSelectKeepsEveryRegisterThatServiceTenReturned) {
    zt::AnsweringMachine machine(GFX_INT, [](const Regs& in, Regs& out) {
        if (in.ax != 0x1000) return;
        out = Regs{0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x1111, 0x2222, 0, 0};
    });
    gfx_set_font(0x0A0B);
    EXPECT_TRUE(zt::lines_match(
        {request(GFX_INT, 0x1000, 0, 0x0A0B),
         request(GFX_INT, 0x1134, 0x5678, 0x9ABC, 0xDEF0, 0x1111, 0x1234, 0, 0xDEF0)},
        zt::requests_of(machine.trace())));
    EXPECT_EQ(gfx_mirror.font, 0x0A0B);
}

TEST_F(GfxCallsTest, PatternRecordsExactlyEightBytesAndPassesTheCallersAddress) {
    uint8_t bytes[9] = {0x55, 0xAA, 0x55, 0xAA, 0x11, 0x22, 0x33, 0x44, 0xEE};
    gfx_set_pattern(bytes);
    EXPECT_TRUE(
        zt::lines_match({with_address(0x0100, 0, 0, bytes, 8)}, zt::requests_of(m().trace())));
    EXPECT_EQ(0, std::memcmp(gfx_mirror.pattern, bytes, 8));
    EXPECT_EQ(bytes[8], 0xEE);
    // The service read the eight bytes through that address.
    EXPECT_EQ(0, std::memcmp(m().graphics().settings().pattern, bytes, 8));
}

TEST_F(GfxCallsTest, TextAndImagesPassAddressesAndLeaveTheMirror) {
    start_library();
    GfxState before = gfx_mirror;
    static const char text[] = "Hi \"there\"";
    uint8_t image[30] = {};
    gfx_text(12, 34, text);
    gfx_put_image(3, 4, 0, image, 30);
    gfx_put_image(3, 4, 5, image, 30);
    EXPECT_TRUE(zt::lines_match(
        {with_address(0x0F00, 12, 34, text, sizeof text), with_address(0x0E00, 3, 4, image, 30),
         with_address(0x0E05, 3, 4, image, 30)},
        zt::requests_of(m().trace())));
    // The whole string, terminator included, was within reach of the service.
    EXPECT_NE(m().trace()[0].find(" TEXT=\"Hi \\\"there\\\"\""), std::string::npos);
    EXPECT_EQ(describe(before), describe(gfx_mirror));
}

// y2 travels in BP; nothing the service answers reaches the mirror, and the
// service writes inside the given size only.
TEST_F(GfxCallsTest, GetImageRequestAndRoundTrip) {
    start_library();
    gfx_rect(2, 0, 9, 1, GFX_SOLID);
    GfxState before = gfx_mirror;
    const uint16_t size = gfx_image_size(0, 0, 15, 1);
    uint8_t buffer[13];
    ASSERT_EQ(size, 12);
    buffer[12] = 0xEE;
    size_t from = mark();
    gfx_get_image(0, 0, 15, 1, buffer, size);
    EXPECT_TRUE(zt::lines_match({with_address(0x0D00, 0, 0, buffer, size, 15, 1)},
                                zt::requests_of(trace_since(from))));
    EXPECT_EQ(buffer[12], 0xEE);
    EXPECT_EQ(describe(before), describe(gfx_mirror));

    gfx_rect(0, 0, 15, 1, GFX_OUTLINE);
    gfx_put_image(0, 0, 0, buffer, size);
    EXPECT_TRUE(zt::grids_equal(zt::grid("..########......\n"
                                         "..########......\n"),
                                m().screen().grid(0, 0, 15, 1)));
}

TEST_F(GfxCallsTest, SettersRecordWithTheServiceAbsent) {
    config.graphics = zm::GraphicsPresence::absent;
    make_machine();
    gfx_move_to(7, 9);
    gfx_set_font(FONT_SMALL);
    gfx_set_rule(3);
    gfx_set_color(1);
    gfx_set_line_style(0xAAAA);
    gfx_set_pattern(WIN_HALFTONE);
    GfxState expected = state(7, 9, FONT_SMALL, 3, 1, 0xAAAA);
    std::memcpy(expected.pattern, WIN_HALFTONE, 8);
    EXPECT_EQ(describe(expected), describe(gfx_mirror));
    EXPECT_EQ(m().trace().size(), 7u);
}

// With a record of the caller's, SI and DI go in as the record holds them
// and every register that comes back lands in the record.
TEST_F(GfxCallsTest, CallWithARecordReturnsEveryRegister) {
    Regs regs{};
    regs.si = 0x1234;
    regs.di = 0x5678;
    uint16_t ax = gfx_call(0x15, 0x4DD4, 0, 0, 0, &regs);
    EXPECT_EQ(zt::requests_of(m().trace())[0], request(0x15, 0x4DD4, 0, 0, 0, 0x1234, 0x5678));
    zt::Answer answer = zt::answer_of(m().trace()[0]);
    EXPECT_EQ(ax, answer.ax);
    EXPECT_EQ(regs.bx, 0x4850);
    EXPECT_EQ(regs.cx, 0x0102);
    EXPECT_EQ(regs.si, 0x1234);
    EXPECT_EQ(regs.flags, answer.flags);
}

TEST(GfxImageSize, RowsRoundUpToBytesPlusHeader) {
    struct Case {
        int16_t x1, y1, x2, y2;
        uint16_t bytes;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 9},           {0, 0, 7, 0, 9},           {0, 0, 8, 0, 10},
        {100, 50, 405, 153, 4064}, {540, 100, 645, 154, 778}, {0, 0, 639, 199, 16008},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx_image_size(c.x1, c.y1, c.x2, c.y2), c.bytes)
            << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
    }
}

}  // namespace
