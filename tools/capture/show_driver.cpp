/*
 * Wraps the show's window, resources and replay so the capture tool can draw frames at chosen
 * clocks without a display. OpenWindow must come before Load: it fills settings_, makes the window
 * and stores the size that Load's scissor restore and the reads use. Open runs both in that order.
 * Draw draws at a raw clock, while SeekTo and DrawRunFrame go through replay_ so the show's state
 * advances frame by frame as in a full run. Read and ReadPixels copy the frame buffer back as
 * BGRA.
 */
#include "capture/show_driver.h"

#include <cstdlib>

#include "platform/gl.h"
#include "render/render_target.h"

namespace capture {

void UseHeadlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // SDL_VIDEODRIVER is set only when it is unset or empty, so a driver the user chose is kept.
    if (driver == nullptr || driver[0] == '\0') {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
}

ShowDriver::~ShowDriver() {
    // Resources are freed only when OpenWindow got as far as making a window.
    if (resources_.window != nullptr) {
        DestroyResources(resources_);
    }
}

bool ShowDriver::Open(int width, int height, LoadingObserver* observer, std::string& error) {
    if (!OpenWindow(width, height, error)) {
        return false;
    }
    Load(observer);
    return true;
}

bool ShowDriver::OpenWindow(int width, int height, std::string& error) {
    UseHeadlessVideo();
    SetDefaultSettings(settings_);
    settings_.windowWidth = width;
    settings_.windowHeight = height;
    settings_.fullScreen = false;

    // Taken before the window is made, so the timing includes its creation.
    windowStart = std::chrono::steady_clock::now();
    resources_.window = std::make_unique<GLWindow>(width, height, 32, false, settings_.windowName);
    // No GL context. The window is already held in resources_, so the destructor still calls
    // DestroyResources.
    if (resources_.window->hglrc == nullptr) {
        error = "no GL window of " + std::to_string(width) + " x " + std::to_string(height) +
                " could be made on the '" +
                (std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "") + "' video driver";
        return false;
    }
    // The size is kept only on success, for Load, DrawingLimitProblem and the reads.
    width_ = width;
    height_ = height;
    return true;
}

void ShowDriver::Load(LoadingObserver* observer, bool unseen) {
    loadStart = std::chrono::steady_clock::now();
    if (unseen) {
        // A zero-sized box with the test on discards every fragment the loading draws.
        glScissor(0, 0, 0, 0);
        glEnable(GL_SCISSOR_TEST);
    }
    LoadResources(settings_, resources_, observer);
    if (unseen) {
        // As a new context has them: the test off, the box the whole window.
        glDisable(GL_SCISSOR_TEST);
        glScissor(0, 0, width_, height_);
    }
    loadEnd = std::chrono::steady_clock::now();
}

std::string ShowDriver::DrawingLimitProblem() const {
    GLint textureSide = 0;
    GLint viewport[2] = {};
    // These queries need the GL context, so this must run after OpenWindow.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSide);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const std::string size = std::to_string(width_) + " x " + std::to_string(height_);
    const std::int32_t textureWidth = RenderTargetTextureSide(width_);
    const std::int32_t textureHeight = RenderTargetTextureSide(height_);
    // E.g. with GL_MAX_TEXTURE_SIZE 8192, any side above 8192 returned by RenderTargetTextureSide
    // fails here.
    if (textureWidth > textureSide || textureHeight > textureSide) {
        return "GL here cannot draw " + size + ": the show's render target takes a texture of " +
               std::to_string(textureWidth) + " x " + std::to_string(textureHeight) +
               ", beyond GL_MAX_TEXTURE_SIZE " + std::to_string(textureSide);
    }
    if (width_ > viewport[0] || height_ > viewport[1]) {
        return "GL here cannot draw " + size + ": GL_MAX_VIEWPORT_DIMS is " + std::to_string(viewport[0]) +
               " x " + std::to_string(viewport[1]);
    }
    return {};
}

FrameOutcome ShowDriver::Draw(std::uint32_t clock) { return DrawFrame(clock, resources_); }

void ShowDriver::SeekTo(std::int64_t frame, const std::function<void(std::int64_t)>& onFrame) {
    // Step runs until it returns false. After each step, NextFrame() - 1 is the frame just
    // advanced, which onFrame is given.
    replay_.SetTargetFrame(frame);
    while (replay_.Step(resources_)) {
        if (onFrame) {
            onFrame(replay_.NextFrame() - 1);
        }
    }
}

FrameOutcome ShowDriver::DrawRunFrame(std::int64_t frame) { return replay_.DrawRunFrame(frame, resources_); }

void ShowDriver::Finish() { glFinish(); }

void ShowDriver::Read(Frame& frame) const {
    frame.width = width_;
    frame.height = height_;
    // 4 bytes a pixel, so 1920 x 1080 gives 8,294,400 bytes.
    frame.bgra.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    ReadPixels(frame.bgra.data());
}

void ShowDriver::ReadPixels(std::uint8_t* bgra) const {
    // Rows are tightly packed, as the width*height*4 buffer that Read sizes assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // BGRA is the frame buffer's own order: a plain copy.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
}

}  // namespace capture
