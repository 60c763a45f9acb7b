// A sphere-mapped model spinning about its own z axis, with a blurred glow laid
// over it through the two render targets.
#pragma once

#include <array>
#include <cstdint>

#include "assets/mesh.h"
#include "platform/gl.h"
#include "platform/texture.h"
#include "render/render_target.h"

// The spin in degrees for a time in milliseconds: 70 degrees per second.
float GlowingModelSpin(std::int32_t time);

// Draws the model into sceneTarget's capture area, captures it, shrinks it into
// glowTarget, blurs that with brightness glow and adds it over the sharp frame.
void DrawGlowingModel(std::int32_t time, Mesh& model, GLWrapper::Texture& envTexture,
                      RenderTarget& sceneTarget, RenderTarget& glowTarget, float glow);

// The GL state a glow frame leaves for the frames after it: blending off with
// the additive blend function, and the viewport at the targets' screen size.
struct GlowLeftState {
    GLboolean blending = GL_FALSE;
    GLenum blendSource = GL_SRC_ALPHA;
    GLenum blendDestination = GL_ONE;
    std::array<GLint, 4> viewport{};
};
// Those values, without touching GL: for a copy of the show's state advanced
// away from the GL context.
GlowLeftState GlowingModelLeftState(const RenderTarget& sceneTarget);

// Sets that state without drawing. Frames that skip a glow (a replay) call
// this in its place.
void LeaveGlowingModelState(const RenderTarget& sceneTarget);
