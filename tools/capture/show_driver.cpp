#include "capture/show_driver.h"

#include <cstdlib>

#include "effects/morphing_blob.h"
#include "effects/star_field.h"
#include "main/scene_schedule.h"
#include "platform/gl.h"

namespace capture {


void UseHeadlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr || driver[0] == '\0') {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
}

ShowDriver::~ShowDriver() {
    if (resources_.window != nullptr) {
        DestroyResources(resources_);
    }
}

bool ShowDriver::Open(int width, int height, LoadingObserver* observer, std::string& error) {
    UseHeadlessVideo();
    SetDefaultSettings(settings_);
    settings_.windowWidth = width;
    settings_.windowHeight = height;
    settings_.fullScreen = false;

    windowStart = std::chrono::steady_clock::now();
    resources_.window = std::make_unique<GLWindow>(width, height, 32, false, settings_.windowName);
    if (resources_.window->hglrc == nullptr) {
        error = "no GL window of " + std::to_string(width) + " x " + std::to_string(height) +
                " could be made on the '" +
                (std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "") + "' video driver";
        return false;
    }
    width_ = width;
    height_ = height;
    loadStart = std::chrono::steady_clock::now();
    LoadResources(settings_, resources_, observer);
    loadEnd = std::chrono::steady_clock::now();
    return true;
}

FrameOutcome ShowDriver::Draw(std::uint32_t clock) {
    CatchUpGLState();
    return DrawFrame(clock, resources_);
}

void ShowDriver::Replay(std::uint32_t clock) {
    if (clock < kFadeEnd || clock >= kShowEnd) {
        return;
    }
    const SceneCall call = DecideScene(clock);
    DemoResources& r = resources_;
    switch (call.effect) {
        case SceneEffect::Stars:
            StepStars(static_cast<std::uint32_t>(call.time),
                      call.stars == StarArray::A ? r.starsA.data() : r.starsB.data());
            break;
        case SceneEffect::Blob:
            DeformBlob(static_cast<std::int32_t>(call.time), *r.spikeballA, *r.spikeballB,
                       r.distanceRoots.data(), r.twistAngles.data(), kBlobWeight);
            break;
        case SceneEffect::Glow:
            glowReplayed_ = true;
            break;
        case SceneEffect::Picture:
        case SceneEffect::Panels:
            break;  // nothing outlives the frame
    }
}

void ShowDriver::CatchUpGLState() {
    if (!glowReplayed_) {
        return;
    }
    glowReplayed_ = false;
    // The render-target work of a glow frame leaves blending off with the
    // additive blend function, and the viewport at the window's size.
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (resources_.sceneTarget != nullptr) {
        glViewport(0, 0, resources_.sceneTarget->screenWidth, resources_.sceneTarget->screenHeight);
    }
}

void ShowDriver::Finish() { glFinish(); }

void ShowDriver::Read(Frame& frame) const {
    frame.width = width_;
    frame.height = height_;
    frame.bgra.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // BGRA is the frame buffer's own order: a plain copy.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, frame.bgra.data());
}

}  // namespace capture
