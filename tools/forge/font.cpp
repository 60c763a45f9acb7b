// demofont.glf: the printable ASCII characters of DejaVu Sans Bold in one
// luminance-alpha texture, with a table of glyph rectangles in text units
// (a capital letter is one unit high).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "forge/forge.h"
#include "forge/raster.h"

namespace forge {

namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;
// Pixels per em: capitals come out about 32 texels high, close to their size
// on screen (27 of 768 units), so the linear filter neither blurs nor aliases.
constexpr int kPixelsPerEm = 44;
// Empty texels between glyph cells and around the texture's edge, so that
// linear filtering at a cell's border never picks up a neighbour.
constexpr int kGap = 2;

struct RenderedGlyph {
    int advance = 0;  // pixels; the cell's width
    int inkLeft = 0;  // column of the bitmap's left edge inside the cell
    int top = 0;      // bitmap rows above the baseline
    int width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;
    int cellX = 0, cellY = 0;
};

struct Layout {
    int width = 0, height = 0;
};

int NextPowerOfTwo(int value) {
    int p = 1;
    while (p < value) p *= 2;
    return p;
}

// Places the cells in rows (shelves) in character order; returns the texture
// size for a texture `width` texels wide.
Layout Pack(std::vector<RenderedGlyph>& glyphs, int width, int cellHeight) {
    int x = kGap, y = kGap;
    for (RenderedGlyph& glyph : glyphs) {
        if (x + glyph.advance + kGap > width) {
            x = kGap;
            y += cellHeight + kGap;
        }
        glyph.cellX = x;
        glyph.cellY = y;
        x += glyph.advance + kGap;
    }
    return {width, NextPowerOfTwo(y + cellHeight + kGap)};
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}
void PutFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}

}  // namespace

bool MakeFont(const std::filesystem::path& fontPath) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "forge: FreeType could not start\n");
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, MORVENDEL_FONT_FILE, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, kPixelsPerEm) != 0) {
        std::fprintf(stderr, "forge: cannot load font %s\n", MORVENDEL_FONT_FILE);
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }

    std::vector<RenderedGlyph> glyphs;
    bool ok = true;
    float capHeight = 0;
    if (FT_Load_Char(face, 'H', FT_LOAD_DEFAULT) == 0)
        capHeight = float(face->glyph->metrics.horiBearingY) / 64.0f;
    for (int code = kFirstChar; code <= kLastChar && ok; ++code) {
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) != 0) {
            std::fprintf(stderr, "forge: cannot render character %d\n", code);
            ok = false;
            break;
        }
        const FT_GlyphSlot slot = face->glyph;
        RenderedGlyph glyph;
        glyph.advance = std::max(1, int((slot->advance.x + 32) >> 6));
        glyph.width = int(slot->bitmap.width);
        glyph.rows = int(slot->bitmap.rows);
        glyph.top = slot->bitmap_top;
        // Ink that pokes out of the advance box (the hook of a 'j') would be
        // cut off by the cell; moved inside instead when it fits.
        glyph.inkLeft = slot->bitmap_left;
        if (glyph.width <= glyph.advance)
            glyph.inkLeft = std::clamp(glyph.inkLeft, 0, glyph.advance - glyph.width);
        glyph.coverage.resize(std::size_t(glyph.width) * std::size_t(glyph.rows));
        for (int row = 0; row < glyph.rows; ++row)
            std::memcpy(&glyph.coverage[std::size_t(row) * std::size_t(glyph.width)],
                        slot->bitmap.buffer + std::ptrdiff_t(row) * slot->bitmap.pitch,
                        std::size_t(glyph.width));
        glyphs.push_back(std::move(glyph));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) return false;
    if (capHeight <= 0) {
        std::fprintf(stderr, "forge: the font has no capital H\n");
        return false;
    }

    // One top line for all glyphs (the pen sits on it), so every quad has the
    // same height and the text shares one baseline.
    int ascent = 0, descent = 0;
    for (const RenderedGlyph& glyph : glyphs) {
        if (glyph.rows == 0) continue;
        ascent = std::max(ascent, glyph.top);
        descent = std::max(descent, glyph.rows - glyph.top);
    }
    const int cellHeight = ascent + descent;

    // The smallest texture (by area, then the squarer) that holds every cell.
    Layout best{};
    int bestWidth = 0;
    for (int width : {256, 512, 1024, 2048}) {
        const Layout layout = Pack(glyphs, width, cellHeight);
        const long area = long(layout.width) * layout.height;
        const long bestArea = long(best.width) * best.height;
        if (bestWidth == 0 || area < bestArea ||
            (area == bestArea &&
             std::abs(layout.width - layout.height) < std::abs(best.width - best.height))) {
            best = layout;
            bestWidth = width;
        }
    }
    Pack(glyphs, bestWidth, cellHeight);
    const int texWidth = best.width, texHeight = best.height;

    // Luminance is full everywhere; alpha carries the coverage.
    std::vector<std::uint8_t> texels(std::size_t(texWidth) * std::size_t(texHeight) * 2);
    for (std::size_t i = 0; i < texels.size(); i += 2) texels[i] = 255;
    for (const RenderedGlyph& glyph : glyphs) {
        for (int row = 0; row < glyph.rows; ++row) {
            const int y = glyph.cellY + ascent - glyph.top + row;
            if (y < glyph.cellY || y >= glyph.cellY + cellHeight) continue;
            for (int column = 0; column < glyph.width; ++column) {
                const int cx = glyph.inkLeft + column;
                if (cx < 0 || cx >= glyph.advance) continue;  // ink wider than the cell
                const std::size_t at =
                    (std::size_t(y) * std::size_t(texWidth) + std::size_t(glyph.cellX + cx)) * 2;
                texels[at + 1] =
                    glyph.coverage[std::size_t(row) * std::size_t(glyph.width) + std::size_t(column)];
            }
        }
    }

    std::vector<std::uint8_t> file;
    file.reserve(24 + glyphs.size() * 24 + texels.size());
    PutU32(file, 0);  // texture name: filled in by the loader
    PutU32(file, std::uint32_t(texWidth));
    PutU32(file, std::uint32_t(texHeight));
    PutU32(file, std::uint32_t(kFirstChar));
    PutU32(file, std::uint32_t(kLastChar));
    PutU32(file, 0);  // glyph table pointer: filled in by the loader
    for (const RenderedGlyph& glyph : glyphs) {
        PutFloat(file, float(glyph.advance) / capHeight);
        PutFloat(file, float(cellHeight) / capHeight);
        PutFloat(file, float(glyph.cellX) / float(texWidth));
        PutFloat(file, float(glyph.cellY) / float(texHeight));
        PutFloat(file, float(glyph.cellX + glyph.advance) / float(texWidth));
        PutFloat(file, float(glyph.cellY + cellHeight) / float(texHeight));
    }
    file.insert(file.end(), texels.begin(), texels.end());
    return WriteFile(fontPath, file);
}

}  // namespace forge
