/*
 * Reads single pieces of GL state into zero-initialised arrays or scalars and returns them by
 * value. It also reads a texture level back into an RgbaImage and sums one channel over RGBA
 * bytes. Each function queries the current context. ReadTextureLevel is the one that also changes
 * state: it binds the texture and sets pack alignment to 1.
 */
#include "support/gl_state.h"

#include <cstddef>

namespace testsupport {

FloatMatrix MatrixF(GLenum which) {
    FloatMatrix m{};
    glGetFloatv(which, m.data());
    return m;
}

DoubleMatrix MatrixD(GLenum which) {
    DoubleMatrix m{};
    glGetDoublev(which, m.data());
    return m;
}

// All 16 floats must match exactly, so a matrix that only rounds to the identity does not count.
bool IsIdentity(GLenum which) { return MatrixF(which) == kIdentity; }

GLint GetInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

std::array<GLfloat, 4> CurrentColour() {
    std::array<GLfloat, 4> colour{};
    glGetFloatv(GL_CURRENT_COLOR, colour.data());
    return colour;
}

GLint TexParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint TexGenMode(GLenum coordinate) {
    GLint mode = 0;
    glGetTexGeniv(coordinate, GL_TEXTURE_GEN_MODE, &mode);
    return mode;
}

float DepthAt(int x, int y) {
    // Starts at -1, outside GL's 0 to 1 depth range, so a read that wrote nothing stands out.
    GLfloat depth = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

const std::uint8_t* RgbaImage::At(int x, int y) const {
    // Row-major, four bytes a pixel. For width 8, pixel (3, 2) starts at byte (2 × 8 + 3) × 4 =
    // 76.
    return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)) *
                 4];
}

std::array<int, 4> RgbaImage::Pixel(int x, int y) const {
    const std::uint8_t* p = At(x, y);
    return {p[0], p[1], p[2], p[3]};
}

RgbaImage ReadTextureLevel(GLuint name, int level) {
    RgbaImage image;
    glBindTexture(GL_TEXTURE_2D, name);
    // A level that does not exist reports 0 × 0. That leaves the vector empty and skips the read
    // below.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &image.height);
    image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    if (!image.rgba.empty()) {
        // Rows are packed without padding, matching the size reserved above.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    }
    return image;
}

long ChannelSum(const std::vector<std::uint8_t>& rgba, int channel) {
    long sum = 0;
    // Starts at the channel's byte offset and steps one pixel at a time. For example, channel 3
    // over two pixels adds bytes 3 and 7.
    for (std::size_t i = static_cast<std::size_t>(channel); i < rgba.size(); i += 4) {
        sum += rgba[i];
    }
    return sum;
}

}  // namespace testsupport
