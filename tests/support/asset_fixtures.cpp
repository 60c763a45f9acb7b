/*
 * Builds test fixtures as raw bytes in the layouts the asset readers take, and makes small GL
 * textures from the caller's own pixels. Ebr appends little-endian fields to its byte vector
 * through chained calls, and EbrFile feeds it the blocks in file order. Glf::Bytes writes a
 * header, a glyph table and texels, filling the last two with defaults when they are left empty.
 */
#include "support/asset_fixtures.h"

#include <bit>
#include <cstddef>

#include "platform/gl.h"

namespace testsupport {

namespace {

// Both formats store little-endian 32-bit fields.
void PutI32(std::vector<std::uint8_t>& out, std::int32_t value) {
    // Shifting the unsigned bits keeps negatives well defined: -1 gives FF FF FF FF, and 1 gives
    // 01 00 00 00, lowest byte first.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
}

// The float's raw bits go out as an integer, so 1.0f is written 00 00 80 3F.
void PutF32(std::vector<std::uint8_t>& out, float value) { PutI32(out, std::bit_cast<std::int32_t>(value)); }

}  // namespace

Ebr& Ebr::I32(std::int32_t value) {
    PutI32(bytes, value);
    return *this;
}

Ebr& Ebr::F32(float value) {
    PutF32(bytes, value);
    return *this;
}

Ebr& Ebr::Block(std::int32_t vertexCount, std::int32_t triangleCount, std::int32_t nameLength) {
    I32(vertexCount).I32(triangleCount).I32(nameLength);
    // EbrFile always passes 0 here, so no name bytes follow the three counts.
    bytes.insert(bytes.end(), static_cast<std::size_t>(nameLength), 0xFF);
    return *this;
}

Ebr& Ebr::Vertex(float x, float y, float z, float u, float v) { return F32(x).F32(y).F32(z).F32(u).F32(v); }

Ebr& Ebr::Triangle(std::int32_t i0, std::int32_t i1, std::int32_t i2) { return I32(i0).I32(i1).I32(i2); }

// One block with three vertices and one triangle gives 4 + 12 + 3 x 20 + 12 = 88 bytes.
std::vector<std::uint8_t> EbrFile(const std::vector<EbrBlock>& blocks) {
    Ebr ebr;
    ebr.I32(static_cast<std::int32_t>(blocks.size()));
    for (const EbrBlock& block : blocks) {
        ebr.Block(static_cast<std::int32_t>(block.vertices.size()),
                  static_cast<std::int32_t>(block.triangles.size()), 0);
        for (const EbrVertex& v : block.vertices) {
            ebr.Vertex(v.x, v.y, v.z, v.u, v.v);
        }
        for (const EbrTriangle& t : block.triangles) {
            ebr.Triangle(t.i0, t.i1, t.i2);
        }
    }
    return ebr.bytes;
}

std::vector<std::uint8_t> Glf::Bytes() const {
    std::vector<std::uint8_t> out;
    for (std::int32_t value : {textureSlot, textureWidth, textureHeight, first, last, glyphSlot}) {
        PutI32(out, value);
    }
    std::vector<GlfGlyph> table = glyphs;
    // The default table has one glyph per code from first to last, so 32 to 126 gives 95. The
    // 64-bit difference cannot overflow for extreme values, and the 1000 limit keeps an absurd
    // range from building a huge table.
    if (table.empty() && last >= first && std::int64_t{last} - first < 1000) {
        table.assign(static_cast<std::size_t>(last - first + 1),
                     GlfGlyph{width, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    }
    for (const GlfGlyph& g : table) {
        for (float value : {g.width, g.height, g.s0, g.t0, g.s1, g.t1}) {
            PutF32(out, value);
        }
    }
    // Default texels are two 0xFF bytes each, and only for sizes from 1 to 64 each way: 4 x 4
    // gives 32 bytes. Any other case writes texels as given, possibly none.
    if (texels.empty() && textureWidth > 0 && textureHeight > 0 && textureWidth <= 64 &&
        textureHeight <= 64) {
        out.insert(out.end(), static_cast<std::size_t>(textureWidth * textureHeight * 2), 0xFF);
    } else {
        out.insert(out.end(), texels.begin(), texels.end());
    }
    return out;
}

GLWrapper::Texture PixelTexture(int width, int height, const std::uint8_t* rgba) {
    GLWrapper::Texture texture("no-such-picture.png");
    glBindTexture(GL_TEXTURE_2D, texture.textureId);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // GL's default minification filter uses mipmaps, and only level 0 exists here. NEAREST makes
    // the texture complete and keeps texels unblended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

GLWrapper::Texture SolidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint8_t pixels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    return PixelTexture(2, 2, pixels);
}

}  // namespace testsupport
