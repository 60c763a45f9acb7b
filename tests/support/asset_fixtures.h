// Test support: small asset files and textures made by the tests themselves:
// EBR meshes, GLF fonts and flat-coloured GL textures.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/glf_font.h"
#include "platform/texture.h"

namespace testsupport {

// Builds an EBR file field by field, little-endian as the format stores it.
class Ebr {
public:
    Ebr& I32(std::int32_t value);
    Ebr& F32(float value);
    // A sub-mesh header; the name bytes would read as NaN floats if taken for vertices.
    Ebr& Block(std::int32_t vertexCount, std::int32_t triangleCount, std::int32_t nameLength);
    Ebr& Vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f);
    Ebr& Triangle(std::int32_t i0, std::int32_t i1, std::int32_t i2);

    std::vector<std::uint8_t> bytes;
};

struct EbrVertex {
    float x, y, z, u, v;
};
struct EbrTriangle {
    std::int32_t i0, i1, i2;
};
struct EbrBlock {
    std::vector<EbrVertex> vertices;
    std::vector<EbrTriangle> triangles;
};

// A whole EBR file: the sub-mesh count, then each block without a name.
std::vector<std::uint8_t> EbrFile(const std::vector<EbrBlock>& blocks);

// Builds a GLF file; every glyph by default is `width` wide and 1 high and
// covers the whole image.
struct Glf {
    std::int32_t textureSlot = 0x5A5A5A5A;  // ignored by the reader
    std::int32_t textureWidth = 4;
    std::int32_t textureHeight = 4;
    std::int32_t first = 32;
    std::int32_t last = 126;
    std::int32_t glyphSlot = 0x6B6B6B6B;  // ignored by the reader
    std::vector<GlfGlyph> glyphs;         // one per code; filled by Bytes() when empty
    std::vector<std::uint8_t> texels;     // filled with opaque white when empty
    float width = 1.0f;

    std::vector<std::uint8_t> Bytes() const;
};

// A texture without a picture file, given RGBA pixels of our own (row 0
// first), sampled nearest.
GLWrapper::Texture PixelTexture(int width, int height, const std::uint8_t* rgba);
// The same for a flat, opaque colour (2 x 2 texels).
GLWrapper::Texture SolidTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace testsupport
