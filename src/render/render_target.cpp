/*
 * Keeps a power-of-two texture holding copies of the frame buffer's lower-left captureWidth ×
 * captureHeight corner, and draws it back as a quad over the whole viewport with identity
 * matrices. The capture order is SetViewport, draw the scene into that corner, then Capture, which
 * copies it and puts the screen's viewport back. CopyInto shrinks one target's image into
 * another's corner and copies it there. Blur runs horizontal and then vertical passes that add
 * shifted copies of the image in place. The drawing methods restore both matrices and leave
 * blending off, texturing off and depth testing on.
 */
#include "render/render_target.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "platform/gl.h"

// Takes the first power of two from 2 upward that is not below the side: 600 gives 1024 and 512
// stays 512, while a side of 1, 0 or below gives 2, since k starts at 1.
std::int32_t RenderTargetTextureSide(std::int32_t side) {
    for (int k = 1; k <= 30; ++k) {
        const std::int32_t power = std::int32_t{1} << k;
        if (side <= power) {
            return power;
        }
    }
    return side;
}

namespace {

// The captured image on one quad at z = 0, counter-clockwise from the
// lower-left corner, texture coordinate before each vertex.
void CapturedImageQuad(float x0, float y0, float x1, float y1, float maxU, float maxV) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(x0, y0, 0.0f);
    glTexCoord2f(maxU, 0.0f);
    glVertex3f(x1, y0, 0.0f);
    glTexCoord2f(maxU, maxV);
    glVertex3f(x1, y1, 0.0f);
    glTexCoord2f(0.0f, maxV);
    glVertex3f(x0, y1, 0.0f);
    glEnd();
}

// Saves both matrices and starts each from the identity; the modelview
// matrix is left current.
void PushIdentityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

}  // namespace

RenderTarget::RenderTarget(std::int32_t width, std::int32_t height, std::int32_t screenWidth,
                           std::int32_t screenHeight)
    : captureWidth(width),
      captureHeight(height),
      textureWidth(RenderTargetTextureSide(width)),
      textureHeight(RenderTargetTextureSide(height)),
      screenWidth(screenWidth),
      screenHeight(screenHeight) {
    GLuint name = 0;
    glGenTextures(1, &name);
    textureId = name;
    glBindTexture(GL_TEXTURE_2D, textureId);

    // Zeros from calloc: the system hands out zeroed pages without touching
    // them, so a target too large for GL (which then refuses the upload) costs
    // no time. Without memory for them the texture is still defined, its
    // contents undefined until the first capture.
    const std::size_t bytes =
        static_cast<std::size_t>(textureWidth) * static_cast<std::size_t>(textureHeight) * 4u;
    std::unique_ptr<void, decltype(&std::free)> zeros(std::calloc(bytes, 1), &std::free);
    // The whole texture is defined here, so the sub-image copies in Capture, CopyInto and BlurPass
    // only ever write into storage that already exists.
    glTexImage2D(GL_TEXTURE_2D, 0, 4, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    // The fraction of the texture the capture fills: with a capture 800 wide, the texture is 1024
    // wide and maxU is 0.78125, so quads sample only the captured part.
    maxU = static_cast<float>(static_cast<double>(captureWidth) / textureWidth);
    maxV = static_cast<float>(static_cast<double>(captureHeight) / textureHeight);
}

void RenderTarget::SetViewport() { glViewport(0, 0, captureWidth, captureHeight); }

void RenderTarget::Capture() {
    glBindTexture(GL_TEXTURE_2D, textureId);
    // Copies from the frame buffer's origin, so it only sees what SetViewport's viewport received;
    // the screen's viewport goes back afterwards so later drawing fills the window again.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, captureWidth, captureHeight);
    glViewport(0, 0, screenWidth, screenHeight);
}

void RenderTarget::DrawRect(float offsetX, float offsetY, float growX, float growY) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glDisable(GL_DEPTH_TEST);

    PushIdentityMatrices();

    const double w = static_cast<float>(screenWidth);
    const double h = static_cast<float>(screenHeight);
    // Offsets and growth are pixels turned into clip-space units: on an 800-wide screen, offsetX
    // 40 gives x0 = -0.9 and, with growX 80, x1 = -0.9 + 2 + 0.2 = 1.3.
    const float x0 = static_cast<float>(offsetX / w * 2.0 - 1.0);
    const float y0 = static_cast<float>(offsetY / h * 2.0 - 1.0);
    const float x1 = static_cast<float>(x0 + 2.0 + growX / w * 2.0);
    const float y1 = static_cast<float>(y0 + 2.0 + growY / h * 2.0);

    CapturedImageQuad(x0, y0, x1, y1, maxU, maxV);

    // PushIdentityMatrices left the modelview matrix current, so it is popped first and the
    // projection after, which leaves modelview current at the end.
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
}

void RenderTarget::Draw() { DrawRect(0.0f, 0.0f, 0.0f, 0.0f); }

void RenderTarget::DrawAdditive(float red, float green, float blue, float alpha) {
    glEnable(GL_BLEND);
    // The texture's colour, scaled by its alpha, is added to what is already there; white is put
    // back afterwards so later drawing is not tinted.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(red, green, blue, alpha);
    Draw();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
}

void RenderTarget::CopyInto(RenderTarget& other) {
    // Drawing into the other target's capture size shrinks the whole image into that corner, and
    // with blending off it replaces what the frame buffer held there.
    glViewport(0, 0, other.captureWidth, other.captureHeight);
    glDisable(GL_BLEND);
    Draw();
    glBindTexture(GL_TEXTURE_2D, other.textureId);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, other.captureWidth, other.captureHeight);
    glViewport(0, 0, other.screenWidth, other.screenHeight);
}

void RenderTarget::BlurPass(std::int32_t passes, std::int32_t radius, float spread, float brightness,
                            float dx, float dy) {
    PushIdentityMatrices();

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    // Each of the 2·radius + 1 additive copies gets an equal share: with radius 2 and brightness
    // 1, every copy's alpha is 0.2.
    const float alpha = static_cast<float>(static_cast<double>(brightness) / (2.0 * radius + 1.0));
    glColor4f(1.0f, 1.0f, 1.0f, alpha);

    glBindTexture(GL_TEXTURE_2D, textureId);
    glEnable(GL_TEXTURE_2D);

    // The capture width is the divisor in both directions, also vertically.
    const float step = static_cast<float>(spread * 2.0 / captureWidth);

    // 64-bit counters: the loops end even for the largest 32-bit arguments.
    for (std::int64_t i = 1; i <= passes; ++i) {
        // Set again on every pass because each pass ends by restoring the screen's viewport.
        glViewport(0, 0, captureWidth, captureHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // glClear ignores the viewport, so this clears the whole colour buffer to black, and the
        // additive copies then sum on top of it.
        glClear(GL_COLOR_BUFFER_BIT);

        for (std::int64_t j = -static_cast<std::int64_t>(radius); j <= radius; ++j) {
            // The spacing grows with the pass: with spread 1 and a capture 256 wide, step is
            // 2/256, so copy j is 2j/256 apart on pass 1 and 4j/256 apart on pass 2.
            const double f = static_cast<double>(j) * (static_cast<double>(i) * step);
            const double ox = dx * f;
            const double oy = dy * f;
            CapturedImageQuad(static_cast<float>(ox - 1.0), static_cast<float>(oy - 1.0),
                              static_cast<float>(ox + 1.0), static_cast<float>(oy + 1.0), maxU, maxV);
        }

        // The next repetition blurs this one's result.
        glBindTexture(GL_TEXTURE_2D, textureId);
        // Copies the pass's result back into the same texture, in place.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, captureWidth, captureHeight);
        glViewport(0, 0, screenWidth, screenHeight);
    }

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

void RenderTarget::Blur(std::int32_t passes, std::int32_t radius, float spread, float brightness) {
    // The horizontal passes run in full before the vertical ones, and each direction gets `passes`
    // passes of its own.
    BlurPass(passes, radius, spread, brightness, 1.0f, 0.0f);
    BlurPass(passes, radius, spread, brightness, 0.0f, 1.0f);
}
