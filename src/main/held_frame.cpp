/*
 * Keeps one GL texture at least as large as the requested frame, cleared to black when made.
 * Capture copies the frame buffer's lower-left width x height into the texture's corner, and Draw
 * stretches exactly that corner over a full quad with blending off and a white colour.
 */
#include "main/held_frame.h"

#include <algorithm>
#include <vector>

#include "main/viewer_gl_state.h"
#include "platform/gl.h"
#include "render/render_target.h"

HeldFrame::HeldFrame(int width, int height)
    : width_(width),
      height_(height),
      textureWidth_(RenderTargetTextureSide(std::max(width, 1))),
      textureHeight_(RenderTargetTextureSide(std::max(height, 1))) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
    const SavedTextureBinding binding;
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The black fill gives defined values to the texels beyond width x height, which Capture never
    // writes.
    std::vector<std::uint8_t> black(static_cast<std::size_t>(textureWidth_) * textureHeight_ * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth_, textureHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 black.data());
    // One texel a pixel: nearest gives the frame back exactly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

HeldFrame::~HeldFrame() {
    const GLuint name = texture_;
    glDeleteTextures(1, &name);
}

void HeldFrame::Capture() {
    const SavedTextureBinding binding;
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Copies into texel (0, 0) from frame buffer pixel (0, 0), so pixel (x, y) lands at texel (x,
    // y) and the nearest filter returns it unchanged.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width_, height_);
}

void HeldFrame::Draw() {
    const SavedGLState saved;
    FlatState(width_, height_);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);  // modulated by white: the texture as it is
    // Only the captured corner is sampled: were the width 800 in a 1024-wide texture, maxU would
    // be 0.78125.
    const float maxU = static_cast<float>(static_cast<double>(width_) / textureWidth_);
    const float maxV = static_cast<float>(static_cast<double>(height_) / textureHeight_);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(maxU, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(maxU, maxV);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, maxV);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}
