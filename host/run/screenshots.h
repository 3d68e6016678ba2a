// PNG pictures of the handheld's screen: one each time the program waits
// for a key and one when it ends, numbered in order (0001.png, 0002.png, ...),
// each with its rendering as text beside it (0001.txt, ...).
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "machine/machine.h"
#include "system/unique_fd.h"

namespace zh {

// Writes the 640 x 200 screen as an 8-bit grayscale PNG to stream: dark
// pixels (set bits) black, light ones white. False with a message (naming
// file) when it cannot.
bool write_screen_png(const zm::Screen& screen, FILE* stream, const std::filesystem::path& file,
                      std::string& error);

class Screenshots {
public:
    // The directory is created when missing; its parent must exist.
    explicit Screenshots(std::filesystem::path dir);
    // Whether the directory could be made; otherwise error() says why.
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    // The directory, open: the pictures go there whatever its names become.
    int folder_fd() const { return folder_.get(); }

    // Writes the next numbered picture. A failed write does not stop the
    // program; the first failure is kept for failure().
    void take(const zm::Screen& screen, std::span<const zm::DrawnText> texts);
    // Why a picture could not be written, empty while all went well.
    const std::string& failure() const { return failure_; }

private:
    void write_text(const zm::Screen& screen, std::span<const zm::DrawnText> texts,
                    const std::filesystem::path& final_name);

    std::filesystem::path dir_;  // its name in messages
    zm::UniqueFd folder_;
    std::filesystem::path reach_;  // a path to the open directory itself
    bool ready_ = false;
    std::string error_;
    std::string failure_;
    int count_ = 0;
};

}  // namespace zh
