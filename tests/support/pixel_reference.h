// The graphics service's drawing rules applied one pixel at a time, as
// plainly as they read: the judge for the service's byte-wise drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/fonts.h"
#include "machine/screen.h"

namespace zt {

struct PixelReference {
    zm::Screen screen;
    int color = 1;
    uint16_t rule = 0;
    uint16_t style = 0xFFFF;
    uint8_t pattern[8] = {};
    const zm::Font* font = &zm::FONT_10X11;

    // Combines a source pixel into the screen by a rule or put mode code.
    void combine(int x, int y, bool source, int code);
    // Horizontal and vertical lines only, from (x1, y1) to (x2, y2).
    void line(int x1, int y1, int x2, int y2);
    void rect(int x1, int y1, int x2, int y2, int fill_mode);
    void text(int x, int y, const std::string& s);
    // `image` holds the header and the rows.
    void put_image(int x, int y, int mode, const std::vector<uint8_t>& image);
    std::vector<uint8_t> get_image(int x1, int y1, int x2, int y2) const;
};

}  // namespace zt
