/*
 * Draws the spinning sphere-mapped model, copies the captured frame into a second target, blurs
 * that copy and adds it back over the sharp image; the remaining functions report or set the GL
 * state this leaves behind.
 */
#include "effects/glowing_model.h"

#include "effects/sphere_map.h"
#include "platform/gl.h"

float GlowingModelSpin(std::int32_t time) {
    // 1500 ms gives 1.5 s and a spin of 105 degrees.
    const float seconds = static_cast<float>(time / 1000.0);
    return static_cast<float>(seconds * 70.0);
}

void DrawGlowingModel(std::int32_t time, Mesh& model, GLWrapper::Texture& envTexture,
                      RenderTarget& sceneTarget, RenderTarget& glowTarget, float glow) {
    sceneTarget.SetViewport();

    // The aspect is the float nearest 1.333, not 4/3: the model is drawn that way.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(65.0, static_cast<double>(1.333f), 1.0, 1900.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(10.0, 10.0, 100.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glRotatef(GlowingModelSpin(time), 0.0f, 0.0f, 1.0f);

    EnableSphereMap();
    envTexture.Bind();
    model.Draw();
    envTexture.Unbind();
    DisableSphereMap();

    sceneTarget.Capture();
    sceneTarget.CopyInto(glowTarget);
    glowTarget.Blur(3, 1, 1.0f, glow);
    // The blur cleared the colour buffer: put the sharp frame back, then add the glow.
    sceneTarget.Draw();
    glowTarget.DrawAdditive(1.0f, 1.0f, 1.0f, 1.0f);
}

GlowLeftState GlowingModelLeftState(const RenderTarget& sceneTarget) {
    GlowLeftState left;
    // Only the viewport depends on the target; the blending fields keep GlowLeftState's defaults.
    left.viewport = {0, 0, sceneTarget.screenWidth, sceneTarget.screenHeight};
    return left;
}

void LeaveGlowingModelState(const RenderTarget& sceneTarget) {
    const GlowLeftState left = GlowingModelLeftState(sceneTarget);
    glDisable(GL_BLEND);
    // Blending is left off but with the additive function set, as GlowingModelLeftState reports.
    glBlendFunc(left.blendSource, left.blendDestination);
    glViewport(left.viewport[0], left.viewport[1], left.viewport[2], left.viewport[3]);
}
