/*
 * Turns the emulated screen into numbered picture files, each a grayscale PNG with a text
 * rendering beside it. The constructor makes or accepts the directory, opens it and sets ready_
 * last, so an early return leaves a message in error_ and turns later captures into no-ops. Each
 * capture goes to a temporary file in that directory and gets its final name by a rename once it
 * is written and closed; only then is the text file written the same way. Write failures return
 * nothing to the caller: the first one stays in failure_.
 */
#include "host/run/screenshots.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/display/text_screen.h"
#include "host/run/host_limits.h"
#include "host/run/host_path.h"
#include "host/run/output_files.h"
#include "system/host_calls.h"

namespace zh {

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

// The stream stays open on every path; the caller closes it and must check that result too.
bool write_screen_png(const zm::Screen& screen, FILE* stream, const std::filesystem::path& file,
                      std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since info stays null when png could not be made.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return false;
    }

    // Every object with a destructor is made before setjmp: libpng's error
    // path jumps back into this frame and must not skip one.
    std::vector<png_byte> pixels(static_cast<size_t>(zm::Screen::WIDTH) * zm::Screen::HEIGHT);
    // The row pointers point into pixels, so that buffer must stay alive and unresized until the
    // image is written.
    std::vector<png_bytep> rows(zm::Screen::HEIGHT);
    for (int y = 0; y < zm::Screen::HEIGHT; ++y) {
        // Rows lie end to end, one byte per pixel: at a width of 640, row 2 starts at byte 1280.
        png_bytep row = &pixels[static_cast<size_t>(y) * zm::Screen::WIDTH];
        for (int x = 0; x < zm::Screen::WIDTH; ++x) row[x] = screen.pixel(x, y) ? 0 : 255;
        rows[y] = row;
    }

    // The direct call returns 0 and goes on; an error in a libpng call below comes back here with
    // a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed writing " + file.string();
        return false;
    }
    png_init_io(png, stream);
    png_set_IHDR(png, info, zm::Screen::WIDTH, zm::Screen::HEIGHT, 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    // libpng writes through stdio's buffer, so a full disk may show only at this flush.
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

Screenshots::Screenshots(std::filesystem::path dir) : dir_(std::move(dir)) {
    // The directory itself, never its parents: a missing parent is more
    // likely a mistyped path than a wish for a new tree.
    std::error_code ec;
    std::filesystem::create_directory(dir_, ec);
    struct stat st {};
    // Something is there: what it is, or why it cannot be followed (a link
    // loop, say).
    if (ec && ec.value() == EEXIST && ::stat(dir_.c_str(), &st) != 0) {
        error_ =
            "cannot use '" + dir_.string() + "' as the screenshot directory: " +
            (errno == ENOENT ? std::string("it is a link that leads nowhere") : error_text(errno));
        return;
    }
    // The stat above succeeded if this is reached with EEXIST, so st is filled in.
    if (ec && ec.value() == EEXIST && !S_ISDIR(st.st_mode)) {
        error_ = "cannot use '" + dir_.string() + "' as the screenshot directory: it is " +
                 file_kind(st.st_mode) + ", not a directory";
        return;
    }
    // is_directory overwrites ec, so a path that is simply no directory gets a message without a
    // reason.
    if (ec || !std::filesystem::is_directory(dir_, ec)) {
        error_ = "cannot make the screenshot directory " + dir_.string() +
                 (ec ? ": " + error_text(ec.value()) : std::string());
        return;
    }
    folder_ = open_folder(dir_);
    if (!folder_.valid()) {
        error_ = "cannot open the screenshot directory " + dir_.string() + ": " + error_text(errno);
        return;
    }
    const std::string by_fd = zm::host_calls::path_of_open_file(folder_.get());
    // Files are created and renamed through reach_, while messages keep dir_, the name the user
    // gave.
    reach_ = by_fd.empty() ? dir_ : std::filesystem::path(by_fd);
    ready_ = true;
}

void Screenshots::write_text(const zm::Screen& screen, std::span<const zm::DrawnText> texts,
                             const std::filesystem::path& final_name) {
    std::filesystem::path partial;
    const std::string content = text_screen_file(render_text_screen(screen, texts));
    std::error_code ec;
    FILE* file = create_temporary(reach_, final_name.filename().string(), partial);
    // A short write counts as a failure, as does a temporary file that could not be created.
    bool written = file && std::fwrite(content.data(), 1, content.size(), file) == content.size();
    if (file && std::fclose(file) != 0) written = false;
    if (written) std::filesystem::rename(partial, reach_ / final_name.filename(), ec);
    if (written && !ec) return;
    std::filesystem::remove(partial, ec);
    // The picture keeps its number even when its text fails, as count_ has already moved on.
    if (failure_.empty()) failure_ = "cannot write " + final_name.string();
}

void Screenshots::take(const zm::Screen& screen, std::span<const zm::DrawnText> texts) {
    // reach_ is still empty then, and a name joined to it would land in the working directory.
    if (!ready_) return;
    char name[16];
    // count_ grows only after a successful rename, so if 0003.png fails the next capture tries
    // 0003.png again. Four digits is a minimum: picture 10000 becomes 10000.png, and even the
    // largest 32-bit int fits in the buffer.
    std::snprintf(name, sizeof name, "%04d.png", count_ + 1);
    std::string error;
    // Written under a new temporary name and renamed, so whoever watches
    // the directory never sees half a picture, and a link planted under
    // either name is replaced, never followed.
    const std::filesystem::path final_name = dir_ / name;
    std::filesystem::path partial;
    std::error_code ec;
    std::unique_ptr<FILE, FileCloser> out(create_temporary(reach_, name, partial));
    bool written = false;
    if (!out) {
        error = "cannot write " + final_name.string() + ": " + error_text(errno);
    } else {
        written = write_screen_png(screen, out.get(), final_name, error);
        // release() keeps the deleter from closing the file a second time. The close comes first
        // in the condition so that it happens even after a failed write, whose own message is then
        // kept.
        if (std::fclose(out.release()) != 0 && written) {
            error = "cannot write " + final_name.string();
            written = false;
        }
    }
    if (written) {
        std::filesystem::rename(partial, reach_ / name, ec);
        if (!ec) {
            ++count_;
            write_text(screen, texts, std::filesystem::path(final_name).replace_extension(".txt"));
            return;
        }
        error = "cannot write " + final_name.string() + ": " + error_text(ec.value());
    }
    // Reuses ec, so the rename's error must already be in the message.
    std::filesystem::remove(partial, ec);
    if (failure_.empty()) failure_ = error;
}

}  // namespace zh
