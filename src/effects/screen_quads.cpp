/*
 * Draws one textured rectangle in normalised device coordinates. DrawTexturedQuad resets both
 * matrices, binds the texture and sends four corners. DrawScreenQuad fills such a rectangle with
 * the whole picture at a fixed depth.
 */
#include "effects/screen_quads.h"

#include "platform/gl.h"

void DrawTexturedQuad(double x0, double y0, double z, double x1, double y1, GLWrapper::Texture texture,
                      double s0, double t0, double s1, double t1) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    texture.Bind();
    const auto fx0 = static_cast<float>(x0);
    const auto fy0 = static_cast<float>(y0);
    const auto fz = static_cast<float>(z);
    const auto fx1 = static_cast<float>(x1);
    const auto fy1 = static_cast<float>(y1);
    const auto fs0 = static_cast<float>(s0);
    const auto ft0 = static_cast<float>(t0);
    const auto fs1 = static_cast<float>(s1);
    const auto ft1 = static_cast<float>(t1);
    // The corners go first corner, then (x0, y1), opposite corner, then (x1, y0). With x0 < x1 and
    // y0 > y1 that turns counter-clockwise on screen.
    glBegin(GL_QUADS);
    glTexCoord2f(fs0, ft0);
    glVertex3f(fx0, fy0, fz);
    glTexCoord2f(fs0, ft1);
    glVertex3f(fx0, fy1, fz);
    glTexCoord2f(fs1, ft1);
    glVertex3f(fx1, fy1, fz);
    glTexCoord2f(fs1, ft0);
    glVertex3f(fx1, fy0, fz);
    glEnd();
    texture.Unbind();
}

void DrawScreenQuad(double x0, double y0, double x1, double y1, GLWrapper::Texture texture) {
    DrawTexturedQuad(x0, y0, 0.01, x1, y1, texture, 0.0, 0.0, 1.0, 1.0);
}
