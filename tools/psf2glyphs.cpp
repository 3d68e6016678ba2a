// psf2glyphs: converts two Linux console fonts into the glyph tables of the
// simulated graphics service, at build time.
//
//   psf2glyphs LARGE.psf.gz SMALL.psf.gz OUT.cpp
//
// The fonts are the gzip-compressed PSF1/PSF2 files that Debian's
// console-setup-linux package installs in /usr/share/consolefonts. LARGE
// fills the 10 x 11 cells of font 0A0Bh, SMALL the 8 x 8 cells of 0808h.
// Character codes 0..255 are read as Latin-1 and looked up through the
// font's unicode table when it has one (otherwise code = glyph index);
// codes the font does not map get a blank cell.
//
// Each cell row is stored with its leftmost pixel in bit cell_w - 1, so the
// graphics service shifts a text's rows in one cell after another.
//
// A glyph smaller than its cell is centred horizontally (an 8-wide glyph in
// a 10-wide cell gets a spacing column on each side). A glyph taller than
// its cell is cropped to the rows that printable ASCII actually inks; when
// even those do not fit, the bottom rows are kept so descenders survive.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct PsfFont {
    int width = 0;
    int height = 0;
    int bytes_per_glyph = 0;
    std::vector<uint8_t> glyphs;           // glyph_count * bytes_per_glyph
    std::array<int, 256> glyph_of_code{};  // -1 when the font has none
};

std::optional<std::vector<uint8_t>> read_gzip(const char* path) {
    gzFile file = gzopen(path, "rb");
    if (!file) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t chunk[16384];
    int got;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    bool ok = got == 0;
    gzclose(file);
    if (!ok) return std::nullopt;
    return data;
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// Stands for malformed UTF-8: no character code maps to it.
constexpr uint32_t NO_CODE_POINT = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at d[at]; advances `at`.
uint32_t utf8_at(const std::vector<uint8_t>& d, size_t& at) {
    uint8_t lead = d[at++];
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return NO_CODE_POINT;
    uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (at >= d.size() || (d[at] & 0xC0) != 0x80) return NO_CODE_POINT;
        cp = cp << 6 | (d[at++] & 0x3F);
    }
    return cp;
}

// Reads the unicode table: per glyph, single code points, then optional
// sequences (each introduced by the separator), then the terminator. Only
// the single code points below 256 are of use here.
template <typename NextValue>
void read_unicode_table(PsfFont& font, int glyph_count, uint32_t separator, uint32_t terminator,
                        NextValue next) {
    font.glyph_of_code.fill(-1);
    for (int glyph = 0; glyph < glyph_count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            std::optional<uint32_t> value = next();
            if (!value || *value == terminator) break;
            if (*value == separator)
                in_sequence = true;
            else if (!in_sequence && *value < 256 && font.glyph_of_code[*value] < 0)
                font.glyph_of_code[*value] = glyph;
        }
    }
}

std::optional<PsfFont> parse_psf(const std::vector<uint8_t>& d) {
    PsfFont font;
    int glyph_count = 0;
    size_t header = 0;
    bool has_table = false;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        uint8_t mode = d[2];
        font.width = 8;
        font.height = d[3];
        font.bytes_per_glyph = font.height;
        glyph_count = (mode & 0x01) ? 512 : 256;
        has_table = (mode & 0x06) != 0;
        header = 4;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
        psf2 = true;
        header = le32(d, 8);
        has_table = le32(d, 12) & 1;
        glyph_count = static_cast<int>(le32(d, 16));
        font.bytes_per_glyph = static_cast<int>(le32(d, 20));
        font.height = static_cast<int>(le32(d, 24));
        font.width = static_cast<int>(le32(d, 28));
    } else {
        return std::nullopt;
    }
    if (font.width < 1 || font.width > 16 || font.height < 1 || glyph_count < 1 ||
        font.bytes_per_glyph < font.height * ((font.width + 7) / 8))
        return std::nullopt;
    size_t glyph_bytes = static_cast<size_t>(glyph_count) * font.bytes_per_glyph;
    if (header > d.size() || d.size() - header < glyph_bytes) return std::nullopt;
    font.glyphs.assign(d.begin() + header, d.begin() + header + glyph_bytes);

    size_t at = header + glyph_bytes;
    if (!has_table) {
        for (int code = 0; code < 256; ++code)
            font.glyph_of_code[code] = code < glyph_count ? code : -1;
    } else if (psf2) {
        read_unicode_table(font, glyph_count, 0xFE, 0xFF, [&]() -> std::optional<uint32_t> {
            if (at >= d.size()) return std::nullopt;
            if (d[at] == 0xFE || d[at] == 0xFF) return d[at++];
            return utf8_at(d, at);
        });
    } else {
        read_unicode_table(font, glyph_count, 0xFFFE, 0xFFFF, [&]() -> std::optional<uint32_t> {
            if (at + 2 > d.size()) return std::nullopt;
            uint32_t value = d[at] | d[at + 1] << 8;
            at += 2;
            return value;
        });
    }
    return font;
}

// Row r of a glyph with its leftmost pixel in bit 15.
uint16_t glyph_row(const PsfFont& font, int glyph, int r) {
    int row_bytes = (font.width + 7) / 8;
    const uint8_t* p =
        &font.glyphs[static_cast<size_t>(glyph) * font.bytes_per_glyph + r * row_bytes];
    uint16_t bits = row_bytes == 1 ? p[0] << 8 : p[0] << 8 | p[1];
    return bits & static_cast<uint16_t>(0xFFFF << (16 - font.width));
}

// The first font row to show in a cell `cell_h` rows high (see the top).
int first_row_for(const PsfFont& font, int cell_h) {
    if (font.height <= cell_h) return 0;
    int top = font.height, bottom = -1;
    for (int code = 32; code <= 126; ++code) {
        int glyph = font.glyph_of_code[code];
        if (glyph < 0) continue;
        for (int r = 0; r < font.height; ++r) {
            if (!glyph_row(font, glyph, r)) continue;
            top = std::min(top, r);
            bottom = std::max(bottom, r);
        }
    }
    if (bottom < 0) return 0;
    int span = bottom - top + 1;
    int first = span >= cell_h ? bottom - cell_h + 1 : top - (cell_h - span + 1) / 2;
    return std::clamp(first, 0, font.height - cell_h);
}

std::vector<uint16_t> cell_glyphs(const PsfFont& font, int cell_w, int cell_h) {
    std::vector<uint16_t> rows(256 * static_cast<size_t>(cell_h), 0);
    int first = first_row_for(font, cell_h);
    int shift = font.width < cell_w ? (cell_w - font.width) / 2 : 0;
    uint16_t cell_mask = static_cast<uint16_t>(0xFFFF << (16 - cell_w));
    for (int code = 0; code < 256; ++code) {
        int glyph = font.glyph_of_code[code];
        if (glyph < 0) continue;
        for (int r = 0; r < cell_h && first + r < font.height; ++r)
            rows[code * cell_h + r] =
                ((glyph_row(font, glyph, first + r) >> shift) & cell_mask) >> (16 - cell_w);
    }
    return rows;
}

void write_table(FILE* out, const char* name, const std::vector<uint16_t>& rows, int cell_h) {
    std::fprintf(out, "constexpr uint16_t %s[256 * %d] = {\n", name, cell_h);
    for (int code = 0; code < 256; ++code) {
        bool printable = code > 32 && code < 127 && code != '\\' && code != '*' && code != '/';
        std::fprintf(out, "    /* %02X %c */", code, printable ? code : ' ');
        for (int r = 0; r < cell_h; ++r) std::fprintf(out, " 0x%04X,", rows[code * cell_h + r]);
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "};\n\n");
}

std::optional<PsfFont> load(const char* path) {
    std::optional<std::vector<uint8_t>> data = read_gzip(path);
    if (!data) {
        std::fprintf(stderr, "psf2glyphs: cannot read %s\n", path);
        return std::nullopt;
    }
    std::optional<PsfFont> font = parse_psf(*data);
    if (!font) std::fprintf(stderr, "psf2glyphs: %s is not a PSF font\n", path);
    return font;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: psf2glyphs LARGE.psf.gz SMALL.psf.gz OUT.cpp\n");
        return 2;
    }
    std::optional<PsfFont> large = load(argv[1]);
    std::optional<PsfFont> small = load(argv[2]);
    if (!large || !small) return 1;

    std::string temp = std::string(argv[3]) + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "psf2glyphs: cannot write %s\n", temp.c_str());
        return 1;
    }
    std::fprintf(out,
                 "// Generated by psf2glyphs from %s (10 x 11) and %s (8 x 8); do not edit.\n"
                 "#include \"machine/fonts.h\"\n\n"
                 "namespace zm {\n\nnamespace {\n\n// clang-format off\n",
                 base_name(argv[1]), base_name(argv[2]));
    write_table(out, "GLYPHS_10X11", cell_glyphs(*large, 10, 11), 11);
    write_table(out, "GLYPHS_8X8", cell_glyphs(*small, 8, 8), 8);
    std::fprintf(out,
                 "// clang-format on\n\n}  // namespace\n\n"
                 "const Font FONT_10X11{0x0A0B, 10, 11, GLYPHS_10X11};\n"
                 "const Font FONT_8X8{0x0808, 8, 8, GLYPHS_8X8};\n\n"
                 "const Font* font_by_code(uint16_t code) {\n"
                 "    if (code == FONT_10X11.code) return &FONT_10X11;\n"
                 "    if (code == FONT_8X8.code) return &FONT_8X8;\n"
                 "    return nullptr;\n"
                 "}\n\n}  // namespace zm\n");
    bool ok = std::ferror(out) == 0;
    ok = std::fclose(out) == 0 && ok;
    // Written aside and renamed, so a failed run leaves no half file that
    // the build would take as up to date.
    if (!ok || std::rename(temp.c_str(), argv[3]) != 0) {
        std::fprintf(stderr, "psf2glyphs: cannot write %s\n", argv[3]);
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
