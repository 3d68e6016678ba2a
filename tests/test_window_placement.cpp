// The window's scale and position, chosen from the desktop's usable area
// and the window manager's borders.
#include <gtest/gtest.h>

#include <vector>

#include "host/display/window_placement.h"

namespace {

using zh::DesktopArea;
using zh::WindowBorders;
using zh::WindowPlacement;

TEST(WindowPlacement, ScaleAndPositionFromTheUsableArea) {
    struct Case {
        const char* what;
        DesktopArea area;
        WindowBorders borders;
        // Zero lets the scale be chosen, from 1 to 4 in these rows; another number is the scale
        // itself, even where the window then overflows the area.
        int requested;
        WindowPlacement expected;
    };
    const WindowBorders none{};
    const WindowBorders titled{30, 2, 2, 2};  // a title bar and thin edges
    // x and y are the corner of the 640 x 200 picture inside the borders. In the second row scale
    // 3 needs 1920 + 4 pixels of width, so 2 is due: x is (1920 - 1284) / 2 + 2 = 320 and y is 27
    // + (1053 - 432) / 2 + 30 = 367, halves rounded down. Where the window exceeds the area the
    // slack counts as zero: 10 + 2 and 20 + 30 give 12, 50.
    const std::vector<Case> cases = {
        {"full HD: width allows 3", {0, 0, 1920, 1080}, none, 0, {3, 0, 240}},
        {"full HD less a panel and borders: 2", {0, 27, 1920, 1053}, titled, 0, {2, 320, 367}},
        {"exactly 4 times the screen", {0, 0, 2560, 800}, none, 0, {4, 0, 0}},
        {"4K: never more than 4", {0, 0, 3840, 2160}, none, 0, {4, 640, 680}},
        {"height limits: 1400 x 500", {0, 0, 1400, 500}, none, 0, {2, 60, 50}},
        {"one pixel short of 2", {0, 0, 1279, 800}, none, 0, {1, 319, 300}},
        {"borders make 2 too wide", {0, 0, 1283, 800}, titled, 0, {1, 321, 314}},
        {"smaller than the screen: 1 at the area's corner",
         {10, 20, 600, 150},
         titled,
         0,
         {1, 12, 50}},
        {"unknown area", {0, 0, 0, 0}, none, 0, {1, 0, 0}},
        {"second monitor right of the first", {1920, 0, 1280, 1024}, none, 0, {2, 1920, 312}},
        {"as asked, though 3 would fit", {0, 0, 1920, 1080}, none, 1, {1, 640, 440}},
        {"as asked, larger than the area", {0, 24, 1400, 500}, titled, 16, {16, 2, 54}},
    };
    for (const Case& c : cases) {
        WindowPlacement got = zh::place_window(c.area, c.borders, c.requested);
        EXPECT_EQ(got.scale, c.expected.scale) << c.what;
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
    }
}

}  // namespace
