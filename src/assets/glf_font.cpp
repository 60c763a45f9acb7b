#include "assets/glf_font.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "assets/byte_reader.h"
#include "platform/files.h"
#include "platform/gl.h"

namespace {

constexpr std::size_t kHeaderSize = 24;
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

bool IsUsableSide(std::int32_t side) {
    return side > 0 && side <= kGlfMaxTextureSide && std::has_single_bit(static_cast<std::uint32_t>(side));
}

}  // namespace

bool ReadGlfFont(GlfFont& font, const char* path, std::vector<std::uint8_t>& texels) {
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
    if (reader.Failed() || last < first || !IsUsableSide(width) || !IsUsableSide(height)) {
        return false;
    }
    const std::int64_t glyphCount = std::int64_t{last} - first + 1;
    if (!reader.HasRecords(glyphCount, kGlyphRecordSize)) {
        return false;
    }
    // Both sides are at most 8192, so the texel count fits easily.
    const std::size_t texelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2;
    if (reader.Remaining() - static_cast<std::size_t>(glyphCount) * kGlyphRecordSize < texelBytes) {
        return false;
    }

    auto glyphs = std::make_unique<GlfGlyph[]>(static_cast<std::size_t>(glyphCount));
    for (std::int64_t k = 0; k < glyphCount; ++k) {
        GlfGlyph& glyph = glyphs[static_cast<std::size_t>(k)];
        reader.ReadF32(glyph.width);
        reader.ReadF32(glyph.height);
        reader.ReadF32(glyph.s0);
        reader.ReadF32(glyph.t0);
        reader.ReadF32(glyph.s1);
        reader.ReadF32(glyph.t1);
    }
    const std::uint8_t* image = reader.Take(texelBytes);
    if (image == nullptr) {
        return false;
    }
    texels.assign(image, image + texelBytes);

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

    // Rows are tightly packed; a one-texel-wide image has 2-byte rows, which
    // the default 4-byte row alignment would overread.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 2, font.textureWidth, font.textureHeight, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return true;
}

void SelectGlfFont(const GlfFont& font) {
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
        const GlfGlyph& glyph = font.glyphs[static_cast<std::size_t>(std::int64_t{code} - font.firstChar)];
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
    if (!LoadGlfFont(font, "demofont.glf", 0)) {
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1024.0, 0.0, 768.0, -1.0, 1.0);
    SelectGlfFont(font);
    const auto s = static_cast<float>(scale * 18.0);
    glScalef(s, s, s);
    glTranslatef(5.0f, 6.0f, 0.0f);
    DrawGlfString(text, static_cast<float>(x), static_cast<float>(y), 0.0f);
    DeselectGlfFont();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFlush();
}
