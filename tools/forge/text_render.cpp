/*
 * Renders text with FreeType into coverage masks. TextFont owns one FreeType library and one face
 * for its lifetime; if loading fails they stay null, Measure and CapHeight return 0 and Draw does
 * nothing. Text is decoded from UTF-8 into code points and laid out from unscaled advances and
 * kerning converted to design units, so Measure, Draw and Wrap agree on widths. Draw sizes the
 * face separately per axis from the mask's scale, so glyphs follow a stretched design space.
 */
#include "forge/text_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdio>

namespace forge {

namespace {

// Turns the opaque pointer TextFont holds back into FreeType's face handle.
FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t code = 0;
        // The lead byte gives the sequence length and its payload bits; a stray continuation byte
        // or a lead of 0xF8 or above becomes U+FFFD and consumes one byte.
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            // A sequence cut off by the end of the text fails too.
            if (i + std::size_t(k) >= text.size()) {
                ok = false;
                break;
            }
            const unsigned char next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80) ok = false;
            code = (code << 6) | (next & 0x3F);
        }
        // Only the lead byte is consumed, so following bytes are decoded afresh: C3 41 yields
        // U+FFFD then 'A'.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(code);
        // E2 82 AC builds 0x2, then 0x82, then 0x20AC, and i moves on by 3.
        i += std::size_t(extra) + 1;
    }
    return out;
}

// Failures only print to standard error; if the face fails, library_ is still set so the
// destructor releases it.
TextFont::TextFont(const std::string& path) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "forge: FreeType could not start\n");
        return;
    }
    library_ = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "forge: cannot load font %s\n", path.c_str());
        return;
    }
    face_ = face;
}

TextFont::~TextFont() {
    if (face_) FT_Done_Face(Face(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

float TextFont::Measure(std::string_view text, float size, float tracking) const {
    if (!face_) return 0;
    FT_Face face = Face(face_);
    // Converts font units to design units: a 2048-unit em at size 32 gives 0.015625.
    const float unit = size / float(face->units_per_EM);
    float width = 0;
    FT_UInt previous = 0;
    const std::u32string codes = DecodeUtf8(text);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, codes[i]);
        FT_Fixed advance = 0;
        FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance);
        // Kerning applies between pairs, so the first glyph gets none.
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &kern);
            width += float(kern.x) * unit;
        }
        // Tracking goes only between glyphs, so five glyphs get four gaps.
        width += float(advance) * unit + (i + 1 < codes.size() ? tracking : 0.0f);
        previous = index;
    }
    return width;
}

float TextFont::CapHeight(float size) const {
    if (!face_) return 0;
    FT_Face face = Face(face_);
    // Cap height comes from the unscaled H glyph's top bearing, or 0.73 of the size if H cannot be
    // loaded.
    if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE) != 0) return size * 0.73f;
    return float(face->glyph->metrics.horiBearingY) * size / float(face->units_per_EM);
}

void TextFont::Draw(Mask& mask, std::string_view text, float x, float baseline, float size, Align align,
                    float tracking) const {
    if (!face_) return;
    FT_Face face = Face(face_);
    const float sx = mask.ScaleX(), sy = mask.ScaleY();
    // Sizes are 26.6 fixed point at 72 dpi, so one point is one pixel; each axis uses its own
    // scale.
    if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(size * sx * 64)),
                         FT_F26Dot6(std::lround(size * sy * 64)), 72, 72) != 0)
        return;
    const float width = Measure(text, size, tracking);
    // Text of width 120 centred at x 400 starts at 340.
    float pen = align == Align::kLeft ? x : align == Align::kCentre ? x - width * 0.5f : x - width;
    const float unit = size / float(face->units_per_EM);
    const int baselinePixel = int(std::lround(baseline * sy));
    FT_UInt previous = 0;
    const std::u32string codes = DecodeUtf8(text);
    for (char32_t code : codes) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        FT_Fixed advance = 0;
        FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance);
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &kern);
            pen += float(kern.x) * unit;
        }
        previous = index;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            // The pen is in design units and becomes stored pixels here, offset by the bitmap
            // bearing and the mask origin; rows and columns outside the window are skipped.
            const int left = int(std::lround(pen * sx)) + slot->bitmap_left - mask.OriginX();
            const int top = baselinePixel - slot->bitmap_top - mask.OriginY();
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const int y = top + int(row);
                if (y < 0 || y >= mask.Height()) continue;
                const unsigned char* src = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    const int px = left + int(column);
                    if (px < 0 || px >= mask.Width()) continue;
                    const float cover = float(src[column]) / 255.0f;
                    float& value = mask.At(px, y);
                    value = value + cover - value * cover;  // union of overlapping glyphs
                }
            }
        }
        // Same advance and tracking as Measure, so drawn width matches the width used for
        // alignment.
        pen += float(advance) * unit + tracking;
    }
}

std::vector<std::string> TextFont::Wrap(std::string_view text, float size, float maxWidth) const {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // Allowing start to equal the size handles the last word; stepping past the end stops the
    // loop.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        // Empty words from repeated spaces are skipped, so runs of spaces collapse to one.
        if (!word.empty()) {
            const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // A break happens only after a nonempty line, so a word wider than maxWidth still gets
            // its own line.
            if (!line.empty() && Measure(candidate, size) > maxWidth) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = candidate;
            }
        }
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace forge
