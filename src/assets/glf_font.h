// The GLF texture font: a table of glyph rectangles and one luminance-alpha
// image, and DrawText, the one call that writes a line of text on screen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct GlfGlyph {
    float width = 0.0f;   // quad width and advance, text units
    float height = 0.0f;  // measured downward from the pen
    float s0 = 0.0f;      // left edge
    float t0 = 0.0f;      // top edge
    float s1 = 0.0f;      // right edge
    float t1 = 0.0f;      // bottom edge
};

struct GlfFont {
    std::uint32_t texture = 0;  // GL texture name holding the image
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
    std::int32_t firstChar = 0;
    std::int32_t lastChar = 0;
    std::unique_ptr<GlfGlyph[]> glyphs;  // lastChar - firstChar + 1 records; null when none loaded
};

// Sides above this are refused as damaged; real font images are far smaller.
constexpr std::int32_t kGlfMaxTextureSide = 8192;

// Reads the file into `font` (all but `texture`) and `texels` without any GL
// call. False, leaving `font` without glyphs, when the file cannot be read or
// is damaged: last code below the first, a side that is not a power of two
// from 1 to kGlfMaxTextureSide, or fewer bytes than the header announces.
bool ReadGlfFont(GlfFont& font, const char* path, std::vector<std::uint8_t>& texels);

// Reads the font and uploads its image into the GL texture `textureName`.
bool LoadGlfFont(GlfFont& font, const char* path, std::uint32_t textureName);

// Makes `font` current when it has glyphs (otherwise none is current); binds
// its texture either way.
void SelectGlfFont(const GlfFont& font);
void DeselectGlfFont();
const GlfFont* CurrentGlfFont();

// One quad per character with the current font, pen at (x, y, z). Bytes
// outside the font's codes are skipped without advancing.
void DrawGlfString(const char* text, float x, float y, float z);

// Reads "demofont.glf" into texture name 0 and draws `text` in a 1024 x 768
// screen space, in the current colour, pen at 18 * scale * (x + 5, y + 6).
// Leaves the projection matrix current and identity, texturing and blending on.
void DrawText(double x, double y, double scale, const char* text);
