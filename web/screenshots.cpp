// The page takes no screenshots (it has no folder to put them in): this
// stands in for host/screenshots.cpp, which writes PNG files with libpng.
#include "host/screenshots.h"

namespace zh {

bool write_screen_png(const zm::Screen&, FILE*, const std::filesystem::path&, std::string& error) {
    error = "no PNG pictures in the browser";
    return false;
}

Screenshots::Screenshots(std::filesystem::path dir) : dir_(std::move(dir)) {
    error_ = "screenshots are not taken in the browser";
    count_ = 0;
}

void Screenshots::write_text(const zm::Screen&, std::span<const zm::DrawnText>,
                             const std::filesystem::path&) {}

void Screenshots::take(const zm::Screen&, std::span<const zm::DrawnText>) {}

}  // namespace zh
