/*
 * Wraps one FreeType library and face behind TextRenderer: Load opens the font, and until it
 * succeeds every other call draws nothing or returns 0 or false. Measure, Draw and Wrap decode
 * UTF-8 and share Walk, which steps a pen either by exact outline advances with kerning or by
 * hinted whole-pixel advances. Sizes are set on the one face before walking, and each rendered
 * glyph lives in its single slot until the next one loads.
 */
#include "common/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>

#include "common/utf8.h"

namespace tools {

struct TextRenderer::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face is released before the library that owns it.
    ~Face() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    // FreeType takes sizes in 26.6 fixed point at 72 dpi, so 12.5 pixels becomes 800 and points
    // equal pixels.
    bool SetSize(float across, float down) const {
        return FT_Set_Char_Size(face, FT_F26Dot6(std::lround(across * 64)),
                                FT_F26Dot6(std::lround(down * 64)), 72, 72) == 0;
    }

    // Loads the glyph into the face's slot, rendered when asked.
    bool Load(FT_UInt index, Hinting hinting, bool render) const {
        FT_Int32 flags = render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT;
        if (hinting == Hinting::kLight) {
            flags |= FT_LOAD_TARGET_LIGHT;
        }
        return FT_Load_Glyph(face, index, flags) == 0;
    }

    Glyph Slot() const {
        const FT_GlyphSlot slot = face->glyph;
        Glyph glyph;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        glyph.pitch = slot->bitmap.pitch;
        glyph.coverage = slot->bitmap.buffer;
        glyph.advance = slot->advance.x;
        glyph.bearingY = slot->metrics.horiBearingY;
        return glyph;
    }
};

TextRenderer::TextRenderer() = default;
TextRenderer::~TextRenderer() = default;

// On failure the new Face is destroyed with whatever it had opened, and a font loaded earlier
// stays in place.
bool TextRenderer::Load(const std::string& path, std::string& error) {
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0) {
        error = "FreeType could not start";
        return false;
    }
    if (FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0) {
        error = "cannot load font " + path;
        return false;
    }
    face_ = std::move(face);
    return true;
}

bool TextRenderer::Ok() const { return face_ != nullptr; }

bool TextRenderer::RenderGlyph(char32_t code, float across, float down, Hinting hinting, Glyph& glyph) const {
    if (!face_ || !face_->SetSize(across, down) ||
        !face_->Load(FT_Get_Char_Index(face_->face, code), hinting, true)) {
        return false;
    }
    glyph = face_->Slot();
    return true;
}

// Steps the pen over the run from `pen` and returns where it ends, without the
// tracking after the last glyph. With a painter every glyph is rendered and
// handed over on the way.
float TextRenderer::Walk(const std::u32string& codes, const TextStyle& style, float pen,
                         const GlyphPainter* paint, int baselinePixel) const {
    const FT_Face face = face_->face;
    const bool outline = style.spacing == Spacing::kOutline;
    const Hinting hinting = outline ? Hinting::kLight : Hinting::kFull;
    const float unit = style.size / float(face->units_per_EM);
    FT_UInt previous = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const FT_UInt index = FT_Get_Char_Index(face, codes[i]);
        // Tracking goes between glyphs only: three glyphs with tracking 2 add 4.
        const float tracking = i + 1 < codes.size() ? style.tracking : 0.0f;
        if (!outline) {
            // The hinted advance comes with the loaded glyph; one that cannot
            // be loaded takes no room.
            if (!face_->Load(index, hinting, paint != nullptr)) {
                continue;
            }
            const Glyph glyph = face_->Slot();
            if (paint != nullptr) {
                (*paint)(glyph, int(std::lround(pen * style.scaleX)) + glyph.left, baselinePixel - glyph.top);
            }
            // The advance is in 1/64 pixel; shifting by 6 keeps whole pixels, so 672 gives 10.
            pen += float(glyph.advance >> 6) + tracking;
            continue;
        }
        // Outline spacing reads unscaled font-unit advances and kerning and scales them by unit,
        // the em over units per em, so hinting never enters the layout: at size 16 with a
        // 2048-unit em, 1024 units become 8.
        FT_Fixed advance = 0;
        FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance);
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &kern);
            pen += float(kern.x) * unit;
        }
        previous = index;
        // Glyphs are loaded here only to paint; the pen needs just the advance.
        if (paint != nullptr && face_->Load(index, hinting, true)) {
            const Glyph glyph = face_->Slot();
            (*paint)(glyph, int(std::lround(pen * style.scaleX)) + glyph.left, baselinePixel - glyph.top);
        }
        pen += float(advance) * unit + tracking;
    }
    return pen;
}

float TextRenderer::Measure(std::string_view text, const TextStyle& style) const {
    if (!face_) return 0;
    // Pixel spacing reads hinted advances from loaded glyphs, which depend on the face's current
    // size; outline spacing measures unscaled and needs no size.
    if (style.spacing == Spacing::kPixel &&
        !face_->SetSize(style.size * style.scaleX, style.size * style.scaleY)) {
        return 0;
    }
    return Walk(DecodeUtf8(text), style, 0.0f, nullptr, 0);
}

float TextRenderer::CapHeight(float size) const {
    if (!face_) return 0;
    const FT_Face face = face_->face;
    // When 'H' cannot be loaded the height is taken as 0.73 of the em.
    if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE) != 0) return size * 0.73f;
    return float(face->glyph->metrics.horiBearingY) * size / float(face->units_per_EM);
}

void TextRenderer::Draw(std::string_view text, float x, float baseline, Align align, const TextStyle& style,
                        const GlyphPainter& paint) const {
    if (!face_) return;
    float pen = x;
    // Centre and right alignment measure the whole text first and move the pen back by half or all
    // of its width.
    if (align != Align::kLeft) {
        const float width = Measure(text, style);
        pen = align == Align::kCentre ? x - width * 0.5f : x - width;
    }
    // Set after Measure, which may have set it too, so glyphs render at the stretched em.
    if (!face_->SetSize(style.size * style.scaleX, style.size * style.scaleY)) return;
    Walk(DecodeUtf8(text), style, pen, &paint, int(std::lround(baseline * style.scaleY)));
}

std::vector<std::string> TextRenderer::Wrap(std::string_view text, const TextStyle& style,
                                            float maxWidth) const {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // Running up to start == size takes the word after the last space; repeated spaces give empty
    // words, which are skipped.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        if (!word.empty()) {
            const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // A word starts a new line only when the line already holds one, so a single word
            // wider than maxWidth still gets a line of its own.
            if (!line.empty() && Measure(candidate, style) > maxWidth) {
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

}  // namespace tools
