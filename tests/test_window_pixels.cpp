// The window's picture of the screen, and when there is a new one to present.
#include <gtest/gtest.h>

#include "host/display/window_pixels.h"

namespace {

using zh::WindowPixels;

TEST(WindowPixels, NewPictureOnlyWhenTheScreenChanged) {
    zm::Screen screen;
    WindowPixels pixels;
    EXPECT_FALSE(pixels.update(screen)) << "the window starts with a clear screen's picture";

    screen.set_pixel(0, 0, true);
    screen.set_pixel(9, 3, true);  // inside a byte, not on its edge
    screen.set_pixel(639, 199, true);
    ASSERT_TRUE(pixels.update(screen));
    EXPECT_EQ(pixels.at(0, 0), WindowPixels::DARK);
    EXPECT_EQ(pixels.at(9, 3), WindowPixels::DARK);
    EXPECT_EQ(pixels.at(639, 199), WindowPixels::DARK);
    EXPECT_EQ(pixels.at(8, 3), WindowPixels::LIGHT);
    EXPECT_EQ(pixels.at(10, 3), WindowPixels::LIGHT);
    EXPECT_EQ(pixels.at(9, 4), WindowPixels::LIGHT);
    EXPECT_FALSE(pixels.update(screen)) << "the same screen again";

    // One pixel back to light is a change, and the picture follows it.
    screen.set_pixel(9, 3, false);
    ASSERT_TRUE(pixels.update(screen));
    EXPECT_EQ(pixels.at(9, 3), WindowPixels::LIGHT);
    EXPECT_EQ(pixels.at(0, 0), WindowPixels::DARK);
    EXPECT_FALSE(pixels.update(screen));
}

}  // namespace
