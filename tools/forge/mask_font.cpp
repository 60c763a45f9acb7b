/*
 * Wraps the tools' text renderer so measuring, wrapping and drawing share one loaded font; Draw
 * lets the renderer lay out glyphs and merges each one's coverage into the mask.
 */
#include "forge/mask_font.h"

#include <cstdint>
#include <cstdio>

namespace forge {

MaskFont::MaskFont(const std::string& path) {
    std::string error;
    if (!renderer_.Load(path, error)) {
        std::fprintf(stderr, "forge: %s\n", error.c_str());
    }
}

float MaskFont::Measure(std::string_view text, float size, float tracking) const {
    return renderer_.Measure(text, tools::TextStyle{.size = size, .tracking = tracking});
}

void MaskFont::Draw(Mask& mask, std::string_view text, float x, float baseline, float size, Align align,
                    float tracking) const {
    const tools::TextStyle style{
        .size = size, .tracking = tracking, .scaleX = mask.ScaleX(), .scaleY = mask.ScaleY()};
    renderer_.Draw(text, x, baseline, align, style, [&mask](const tools::Glyph& glyph, int x, int y) {
        // Renderer positions are shifted by the mask's origin into mask pixels, and the mask's
        // size bounds where coverage is written.
        tools::BlendGlyph(glyph, x - mask.OriginX(), y - mask.OriginY(), mask.Width(), mask.Height(),
                          [&mask](int px, int py, std::uint8_t coverage) {
                              const float cover = float(coverage) / 255.0f;
                              float& value = mask.At(px, py);
                              // With value 0.5 and cover 0.5 this gives 0.75; inputs within 0..1
                              // keep the result within 0..1.
                              value = value + cover - value * cover;  // union of overlapping glyphs
                          });
    });
}

std::vector<std::string> MaskFont::Wrap(std::string_view text, float size, float maxWidth) const {
    // Only the size is set here, so tracking is not applied when wrapping.
    return renderer_.Wrap(text, tools::TextStyle{.size = size}, maxWidth);
}

}  // namespace forge
