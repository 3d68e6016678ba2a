// Reading the PNG screenshots back, as gray levels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zt {

struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> gray;  // row by row, 0 black to 255 white
    bool dark(int x, int y) const { return gray[static_cast<size_t>(y) * width + x] < 128; }
    // Rows of '#' (dark) and '.' for the inclusive rectangle, like Screen::grid.
    std::string grid(int x1, int y1, int x2, int y2) const;
};

// False when the file is no readable PNG.
bool read_png(const std::filesystem::path& file, GrayImage& image);

}  // namespace zt
