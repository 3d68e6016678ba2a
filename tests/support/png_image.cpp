/*
 * Loads a PNG through libpng's simplified API as one gray byte per pixel, and prints regions as
 * text rows for comparison.
 */
#include "support/png_image.h"

#include <png.h>

#include <cstring>

namespace zt {

std::string GrayImage::grid(int x1, int y1, int x2, int y2) const {
    std::string out;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) out += dark(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

bool read_png(const std::filesystem::path& file, GrayImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return false;
    png.format = PNG_FORMAT_GRAY;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // The size depends on the dimensions read above and on the format just set.
    image.gray.assign(PNG_IMAGE_SIZE(png), 0);
    // Row stride 0 packs the rows without gaps, as the indexing in dark() requires.
    if (!png_image_finish_read(&png, nullptr, image.gray.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace zt
