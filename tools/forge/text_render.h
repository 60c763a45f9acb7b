// Text for the forge's pictures, rendered with FreeType into coverage masks.
// Sizes and positions are in the mask's design units; a stretched design
// space (a 4:3 picture stored square) stretches the glyphs with it, so the
// text looks right when the picture is shown at 4:3.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forge/raster.h"

namespace forge {

enum class Align { kLeft, kCentre, kRight };

class TextFont {
public:
    explicit TextFont(const std::string& path);
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    // False when FreeType or the font file could not be loaded; drawing then
    // does nothing and measuring gives 0.
    bool Ok() const { return face_ != nullptr; }

    // Width of the UTF-8 text at the given em size, in design units of a
    // mask with the given horizontal scale (stored pixels per design unit).
    float Measure(std::string_view text, float size, float tracking = 0) const;
    // Height of a capital letter above the baseline, in design units.
    float CapHeight(float size) const;

    // Adds the text's coverage to the mask; x is the left edge, the centre or
    // the right edge by align, baseline the y of the baseline.
    void Draw(Mask& mask, std::string_view text, float x, float baseline, float size,
              Align align = Align::kLeft, float tracking = 0) const;

    // Splits text into lines no wider than maxWidth (breaking at spaces).
    std::vector<std::string> Wrap(std::string_view text, float size, float maxWidth) const;

private:
    // Opaque FreeType handles, so that users need no FreeType headers.
    void* library_ = nullptr;
    void* face_ = nullptr;
};

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace forge
