// Text drawn with FreeType, for every picture the tools make: the forge's
// pictures and texture font, the capture tool's storyboard labels. Glyphs come
// out as 8-bit coverage bitmaps at pixel positions; BlendGlyph clips one to a
// picture and each caller blends it into its own kind of pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

enum class Align { kLeft, kCentre, kRight };

// How the outlines are fitted to the pixel grid.
enum class Hinting { kFull, kLight };

// How a run of text steps from glyph to glyph.
enum class Spacing {
    // The outlines' own advances and kerning, scaled exactly, and light
    // hinting: the layout does not snap to pixels, so text keeps its
    // proportions at any (also stretched) size.
    kOutline,
    // Each glyph's fully hinted advance in whole pixels, no kerning: crisp
    // small labels.
    kPixel,
};

// Sizes and positions are in layout units, drawn at scaleX × scaleY pixels
// per unit; a stretched scale (a 4:3 picture stored square) stretches the
// glyphs with it.
struct TextStyle {
    float size = 0;      // the em
    float tracking = 0;  // extra space between characters
    Spacing spacing = Spacing::kOutline;
    float scaleX = 1;
    float scaleY = 1;
};

// One glyph as FreeType rendered it; valid until the next glyph is rendered.
struct Glyph {
    int left = 0;  // the bitmap's left edge, pixels right of the pen
    int top = 0;   // the bitmap's top row, pixels above the baseline
    int width = 0;
    int rows = 0;
    int pitch = 0;
    const std::uint8_t* coverage = nullptr;
    long advance = 0;   // the pen's hinted advance, in 1/64 pixel
    long bearingY = 0;  // the outline's top above the baseline, in 1/64 pixel

    std::uint8_t At(int column, int row) const {
        return coverage[static_cast<std::ptrdiff_t>(row) * pitch + column];
    }
};

// Receives each rendered glyph with the pixel position of its bitmap's
// top-left corner.
using GlyphPainter = std::function<void(const Glyph& glyph, int x, int y)>;

// Calls blend(x, y, coverage) for every pixel of the glyph, its bitmap's
// top-left corner at (left, top), that lies inside a width × height picture;
// the rest is clipped.
template <typename Blend>
void BlendGlyph(const Glyph& glyph, int left, int top, int width, int height, Blend&& blend) {
    for (int row = 0; row < glyph.rows; ++row) {
        const int y = top + row;
        if (y < 0 || y >= height) continue;
        for (int column = 0; column < glyph.width; ++column) {
            const int x = left + column;
            if (x < 0 || x >= width) continue;
            blend(x, y, glyph.At(column, row));
        }
    }
}

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // false with a reason when FreeType or the font cannot be loaded; the
    // renderer then draws nothing and measures 0.
    bool Load(const std::string& path, std::string& error);
    bool Ok() const;

    // One character at an em of across × down pixels, for callers that lay
    // glyphs out themselves. false when the font cannot render it.
    bool RenderGlyph(char32_t code, float across, float down, Hinting hinting, Glyph& glyph) const;

    // Width of the UTF-8 text, in layout units.
    float Measure(std::string_view text, const TextStyle& style) const;
    // Height of a capital letter above the baseline at an em of `size`,
    // from the unhinted outline.
    float CapHeight(float size) const;

    // Draws the UTF-8 text with its baseline at `baseline`; x is its left
    // edge, centre or right edge by align.
    void Draw(std::string_view text, float x, float baseline, Align align, const TextStyle& style,
              const GlyphPainter& paint) const;

    // Splits text into lines no wider than maxWidth, breaking at spaces.
    std::vector<std::string> Wrap(std::string_view text, const TextStyle& style, float maxWidth) const;

private:
    struct Face;
    float Walk(const std::u32string& codes, const TextStyle& style, float pen, const GlyphPainter* paint,
               int baselinePixel) const;
    std::unique_ptr<Face> face_;
};

}  // namespace tools
