// demofont.glf: the printable ASCII characters of DejaVu Sans Bold in one
// luminance-alpha texture, with a table of glyph rectangles in text units
// (a capital letter is one unit high).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_renderer.h"
#include "forge/forge.h"
#include "forge/raster.h"
#include "forge/write_file.h"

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

// The printable characters rendered at kPixelsPerEm, with the capital
// height in pixels; false after printing why.
bool RenderGlyphs(std::vector<RenderedGlyph>& glyphs, float& capHeight) {
    tools::TextRenderer renderer;
    std::string error;
    if (!renderer.Load(MORVENDEL_FONT_FILE, error)) {
        std::fprintf(stderr, "forge: %s\n", error.c_str());
        return false;
    }
    tools::Glyph glyph;
    capHeight = 0;
    if (renderer.RenderGlyph('H', kPixelsPerEm, kPixelsPerEm, tools::Hinting::kFull, glyph))
        capHeight = float(glyph.bearingY) / 64.0f;
    for (int code = kFirstChar; code <= kLastChar; ++code) {
        if (!renderer.RenderGlyph(char32_t(code), kPixelsPerEm, kPixelsPerEm, tools::Hinting::kFull, glyph)) {
            std::fprintf(stderr, "forge: cannot render character %d\n", code);
            return false;
        }
        RenderedGlyph rendered;
        rendered.advance = std::max(1, int((glyph.advance + 32) >> 6));
        rendered.width = glyph.width;
        rendered.rows = glyph.rows;
        rendered.top = glyph.top;
        // Ink that pokes out of the advance box (the hook of a 'j') would be
        // cut off by the cell; moved inside instead when it fits.
        rendered.inkLeft = glyph.left;
        if (rendered.width <= rendered.advance)
            rendered.inkLeft = std::clamp(rendered.inkLeft, 0, rendered.advance - rendered.width);
        rendered.coverage.resize(std::size_t(rendered.width) * std::size_t(rendered.rows));
        for (int row = 0; row < rendered.rows; ++row)
            std::memcpy(&rendered.coverage[std::size_t(row) * std::size_t(rendered.width)],
                        glyph.coverage + std::ptrdiff_t(row) * glyph.pitch, std::size_t(rendered.width));
        glyphs.push_back(std::move(rendered));
    }
    if (capHeight <= 0) {
        std::fprintf(stderr, "forge: the font has no capital H\n");
        return false;
    }
    return true;
}

// One top line for all glyphs (the pen sits on it), so every quad has the
// same height and the text shares one baseline: the rows above it (ascent)
// and the cell's height.
void CellRows(const std::vector<RenderedGlyph>& glyphs, int& ascent, int& cellHeight) {
    ascent = 0;
    int descent = 0;
    for (const RenderedGlyph& glyph : glyphs) {
        if (glyph.rows == 0) continue;
        ascent = std::max(ascent, glyph.top);
        descent = std::max(descent, glyph.rows - glyph.top);
    }
    cellHeight = ascent + descent;
}

// Packs the cells into the smallest texture (by area, then the squarer)
// that holds every one.
Layout PackSmallest(std::vector<RenderedGlyph>& glyphs, int cellHeight) {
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
    return best;
}

// Luminance is full everywhere; alpha carries the coverage.
std::vector<std::uint8_t> Texels(const std::vector<RenderedGlyph>& glyphs, Layout texture, int ascent,
                                 int cellHeight) {
    std::vector<std::uint8_t> texels(std::size_t(texture.width) * std::size_t(texture.height) * 2);
    for (std::size_t i = 0; i < texels.size(); i += 2) texels[i] = 255;
    for (const RenderedGlyph& glyph : glyphs) {
        for (int row = 0; row < glyph.rows; ++row) {
            const int y = glyph.cellY + ascent - glyph.top + row;
            if (y < glyph.cellY || y >= glyph.cellY + cellHeight) continue;
            for (int column = 0; column < glyph.width; ++column) {
                const int cx = glyph.inkLeft + column;
                if (cx < 0 || cx >= glyph.advance) continue;  // ink wider than the cell
                const std::size_t at =
                    (std::size_t(y) * std::size_t(texture.width) + std::size_t(glyph.cellX + cx)) * 2;
                texels[at + 1] =
                    glyph.coverage[std::size_t(row) * std::size_t(glyph.width) + std::size_t(column)];
            }
        }
    }
    return texels;
}

// The GLF file: header, glyph rectangles in text units, then the texels.
std::vector<std::uint8_t> GlfFile(const std::vector<RenderedGlyph>& glyphs, Layout texture, int cellHeight,
                                  float capHeight, const std::vector<std::uint8_t>& texels) {
    std::vector<std::uint8_t> file;
    file.reserve(24 + glyphs.size() * 24 + texels.size());
    PutU32(file, 0);  // texture name: filled in by the loader
    PutU32(file, std::uint32_t(texture.width));
    PutU32(file, std::uint32_t(texture.height));
    PutU32(file, std::uint32_t(kFirstChar));
    PutU32(file, std::uint32_t(kLastChar));
    PutU32(file, 0);  // glyph table pointer: filled in by the loader
    for (const RenderedGlyph& glyph : glyphs) {
        PutFloat(file, float(glyph.advance) / capHeight);
        PutFloat(file, float(cellHeight) / capHeight);
        PutFloat(file, float(glyph.cellX) / float(texture.width));
        PutFloat(file, float(glyph.cellY) / float(texture.height));
        PutFloat(file, float(glyph.cellX + glyph.advance) / float(texture.width));
        PutFloat(file, float(glyph.cellY + cellHeight) / float(texture.height));
    }
    file.insert(file.end(), texels.begin(), texels.end());
    return file;
}

}  // namespace

bool MakeFont(const std::filesystem::path& fontPath) {
    std::vector<RenderedGlyph> glyphs;
    float capHeight = 0;
    if (!RenderGlyphs(glyphs, capHeight)) return false;
    int ascent = 0, cellHeight = 0;
    CellRows(glyphs, ascent, cellHeight);
    const Layout texture = PackSmallest(glyphs, cellHeight);
    return WriteFile(fontPath, GlfFile(glyphs, texture, cellHeight, capHeight,
                                       Texels(glyphs, texture, ascent, cellHeight)));
}

}  // namespace forge
