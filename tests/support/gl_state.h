// Test support: GL state read back in one call each, so that a test states
// what it expects rather than how to ask GL for it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gl.h"

namespace testsupport {

using FloatMatrix = std::array<GLfloat, 16>;  // column-major, as GL keeps it
using DoubleMatrix = std::array<GLdouble, 16>;

inline constexpr FloatMatrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX or GL_TEXTURE_MATRIX.
FloatMatrix MatrixF(GLenum which);
DoubleMatrix MatrixD(GLenum which);
bool IsIdentity(GLenum which);  // exactly, element for element

GLint GetInteger(GLenum name);
std::array<GLint, 4> Viewport();
std::array<GLfloat, 4> CurrentColour();
GLint TexParameter(GLenum name);      // of the texture bound to GL_TEXTURE_2D
GLint TexGenMode(GLenum coordinate);  // GL_S, GL_T, GL_R or GL_Q

// The depth buffer's value at one pixel, (0, 0) = lower-left.
float DepthAt(int x, int y);

// RGBA pixels of a frame or of a texture level, row 0 first (the bottom row
// of a frame, the t = 0 row of a texture).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* At(int x, int y) const;  // the pixel's four bytes
    std::array<int, 4> Pixel(int x, int y) const;
};

// One level of a texture; binds the texture to GL_TEXTURE_2D to read it.
RgbaImage ReadTextureLevel(GLuint name, int level = 0);

// The sum of one channel (0 red … 3 alpha) over RGBA pixels.
long ChannelSum(const std::vector<std::uint8_t>& rgba, int channel);

}  // namespace testsupport
