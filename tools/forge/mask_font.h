// A font for the forge's pictures that draws into coverage masks: the tools'
// text renderer (common/text_renderer.h) lays out and renders, this blends
// each glyph into the mask as a union of coverages. Sizes and positions are
// in the mask's design units; a stretched design space (a 4:3 picture stored
// square) stretches the glyphs with it, so the text looks right when the
// picture is shown at 4:3.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text_renderer.h"
#include "forge/raster.h"

namespace forge {

using Align = tools::Align;

class MaskFont {
public:
    // Prints why to standard error when the font cannot be loaded.
    explicit MaskFont(const std::string& path);

    // False when FreeType or the font file could not be loaded; drawing then
    // does nothing and measuring gives 0.
    bool Ok() const { return renderer_.Ok(); }

    // Width of the UTF-8 text at the given em size, in design units.
    float Measure(std::string_view text, float size, float tracking = 0) const;
    // Height of a capital letter above the baseline, in design units.
    float CapHeight(float size) const { return renderer_.CapHeight(size); }

    // Adds the text's coverage to the mask; x is the left edge, the centre or
    // the right edge by align, baseline the y of the baseline.
    void Draw(Mask& mask, std::string_view text, float x, float baseline, float size,
              Align align = Align::kLeft, float tracking = 0) const;

    // Splits text into lines no wider than maxWidth (breaking at spaces).
    std::vector<std::string> Wrap(std::string_view text, float size, float maxWidth) const;

private:
    tools::TextRenderer renderer_;
};

}  // namespace forge
