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

// Reads the file into `font` (all but `texture`) and `texels` without any GL
// call. False, leaving `font` without glyphs, when the file cannot be read or
// is damaged: last code below the first, a side of 0 or less, or fewer bytes
// than the header announces (or too many to hold in memory). A side that is
// not a power of two is no damage: the image is uploaded as it is.
bool ReadGlfFont(GlfFont& font, const char* path, std::vector<std::uint8_t>& texels);

// Reads the font and uploads its image into the GL texture `textureName`.
// The upload leaves the unpack alignment alone unless the image's rows are not
// a multiple of four bytes long (an odd width); then it sets 1 and puts the
// old value back.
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
