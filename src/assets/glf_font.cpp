/*
 * Loads a GLF texture font and draws text with it. ReadGlfFont decodes the file through a
 * ByteReader into a glyph table and a texel buffer, checking every count against the bytes left
 * before allocating; LoadGlfFont adds the GL upload. A module-wide pointer names the font
 * DrawGlfString uses: SelectGlfFont sets it and DeselectGlfFont clears it, so selection must come
 * before drawing. DrawText runs the whole chain on each call with a font on its own stack, and
 * clears the pointer before it returns.
 */
#include "assets/glf_font.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "assets/byte_reader.h"
#include "platform/files.h"
#include "platform/gl.h"
#include "platform/show_files.h"

namespace {

// Six floats a glyph: width, height, s0, t0, s1, t1, in the order the loop below reads them.
constexpr std::size_t kGlyphRecordSize = 24;

// The module's state: the current font, set only while DrawText draws (the
// record lives on DrawText's stack).
struct FontModule {
    const GlfFont* currentFont = nullptr;
};

FontModule& Module() {
    static FontModule module;
    return module;
}

// Two bytes a texel (luminance, alpha).
constexpr std::uint64_t kTexelBytes = 2;

}  // namespace

// The file is a 24-byte header (a skipped u32, width, height, first and last codes, another
// skipped u32), then the glyph records, then the image.
bool ReadGlfFont(GlfFont& font, const char* path, std::vector<std::uint8_t>& texels) {
    // Cleared first so that every false return below leaves the font without glyphs.
    font.glyphs.reset();
    texels.clear();
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes)) {
        return false;
    }
    assets::ByteReader reader(bytes);
    std::uint32_t ignoredSlot = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    reader.ReadU32(ignoredSlot);
    reader.ReadI32(width);
    reader.ReadI32(height);
    reader.ReadI32(first);
    reader.ReadI32(last);
    reader.ReadU32(ignoredSlot);
    // The six reads are checked once here, since a reader that fails stays failed.
    if (reader.Failed() || last < first || width <= 0 || height <= 0) {
        return false;
    }
    // Computed in 64 bits so that last − first + 1 cannot overflow; codes 32 to 127 give 96
    // glyphs, or 2304 bytes of records.
    const std::int64_t glyphCount = std::int64_t{last} - first + 1;
    if (!reader.HasRecords(glyphCount, kGlyphRecordSize)) {
        return false;
    }
    // Sides below 2^31 keep the product below 2^63: no overflow.
    const std::uint64_t texelBytes =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * kTexelBytes;
    // HasRecords has already shown that the glyph bytes fit, so this subtraction cannot wrap; it
    // asks whether the image still fits after them. A 64 × 64 image needs 8192 bytes.
    if (reader.Remaining() - static_cast<std::size_t>(glyphCount) * kGlyphRecordSize < texelBytes) {
        return false;
    }

    // Kept local until every check has passed, so the font is only filled in on success.
    std::unique_ptr<GlfGlyph[]> glyphs(new (std::nothrow) GlfGlyph[static_cast<std::size_t>(glyphCount)]);
    if (glyphs == nullptr) {
        return false;
    }
    // These reads cannot fail because the byte count was checked above, so their results are not
    // tested.
    for (std::int64_t k = 0; k < glyphCount; ++k) {
        GlfGlyph& glyph = glyphs[static_cast<std::size_t>(k)];
        reader.ReadF32(glyph.width);
        reader.ReadF32(glyph.height);
        reader.ReadF32(glyph.s0);
        reader.ReadF32(glyph.t0);
        reader.ReadF32(glyph.s1);
        reader.ReadF32(glyph.t1);
    }
    const std::uint8_t* image = reader.Take(static_cast<std::size_t>(texelBytes));
    if (image == nullptr) {
        return false;
    }
    try {
        texels.assign(image, image + texelBytes);
    } catch (const std::bad_alloc&) {
        return false;  // no memory for the image: the font cannot be loaded
    }

    font.textureWidth = width;
    font.textureHeight = height;
    font.firstChar = first;
    font.lastChar = last;
    font.glyphs = std::move(glyphs);
    return true;
}

bool LoadGlfFont(GlfFont& font, const char* path, std::uint32_t textureName) {
    std::vector<std::uint8_t> texels;
    if (!ReadGlfFont(font, path, texels)) {
        return false;
    }
    font.texture = textureName;

    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // Rows are tightly packed. An even width makes them a multiple of four
    // bytes, as GL's default unpack alignment expects; an odd one (a font one
    // texel wide) would be misread, so only then is the alignment changed.
    const bool oddRows = (static_cast<std::uint64_t>(font.textureWidth) * kTexelBytes) % 4 != 0;
    GLint alignment = 4;
    if (oddRows) {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    // Internal format 2 asks for two components, matching the luminance-alpha texels; a width of 5
    // gives 10-byte rows, the case that needs alignment 1.
    glTexImage2D(GL_TEXTURE_2D, 0, 2, font.textureWidth, font.textureHeight, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, texels.data());
    if (oddRows) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    return true;
}

void SelectGlfFont(const GlfFont& font) {
    // A font without glyphs is never made current, so DrawGlfString never indexes a null table.
    Module().currentFont = font.glyphs ? &font : nullptr;
    glBindTexture(GL_TEXTURE_2D, font.texture);
}

void DeselectGlfFont() { Module().currentFont = nullptr; }

const GlfFont* CurrentGlfFont() { return Module().currentFont; }

void DrawGlfString(const char* text, float x, float y, float z) {
    const GlfFont* current = Module().currentFont;
    if (current == nullptr) {
        return;
    }
    const GlfFont& font = *current;
    glBegin(GL_QUADS);
    for (const char* at = text != nullptr ? text : ""; *at != '\0'; ++at) {
        // Bytes of 128 and above are negative codes, as the font files count them.
        const std::int32_t code = static_cast<signed char>(*at);
        if (code < font.firstChar || code > font.lastChar) {
            continue;  // no glyph: nothing drawn, no advance
        }
        // With firstChar 32, 'A' (65) takes record 33.
        const GlfGlyph& glyph = font.glyphs[static_cast<std::size_t>(std::int64_t{code} - font.firstChar)];
        // Corners go from the pen's top-left down by the glyph height and right by its width; the
        // pen then moves right by that width.
        glTexCoord2f(glyph.s0, glyph.t0);
        glVertex3f(x, y, z);
        glTexCoord2f(glyph.s0, glyph.t1);
        glVertex3f(x, y - glyph.height, z);
        glTexCoord2f(glyph.s1, glyph.t1);
        glVertex3f(x + glyph.width, y - glyph.height, z);
        glTexCoord2f(glyph.s1, glyph.t0);
        glVertex3f(x + glyph.width, y, z);
        x = x + glyph.width;
    }
    glEnd();
}

void DrawText(double x, double y, double scale, const char* text) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Read from disk on every call, into the context's default texture.
    GlfFont font;
    // On failure nothing is selected and both matrices are left as identity.
    if (!LoadGlfFont(font, kFontFile, 0)) {
        return;
    }
    // The ortho, scale and translate all go onto the projection matrix; the modelview stays
    // identity.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1024.0, 0.0, 768.0, -1.0, 1.0);
    SelectGlfFont(font);
    const auto s = static_cast<float>(scale * 18.0);
    glScalef(s, s, s);
    glTranslatef(5.0f, 6.0f, 0.0f);
    DrawGlfString(text, static_cast<float>(x), static_cast<float>(y), 0.0f);
    // The selected font lives in this stack frame, so it must be deselected before the function
    // returns.
    DeselectGlfFont();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFlush();
}
