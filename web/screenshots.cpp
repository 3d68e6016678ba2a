// The page takes no screenshots (it has no folder to put them in): this
// stands in for host/run/screenshots.cpp, which writes PNG files with libpng.
#include "host/run/screenshots.h"

namespace zh {

Screenshots::Screenshots(std::filesystem::path dir) : dir_(std::move(dir)) {
    error_ = "screenshots are not taken in the browser";
}

void Screenshots::take(const zm::Screen&, std::span<const zm::DrawnText>) {}

}  // namespace zh
