/*
 * Letterboxes the show. FitFrame computes the centred rectangle that keeps the frame's aspect.
 * Presenter owns a State with framebuffer entry points looked up from the driver and the offscreen
 * colour, depth and stencil renderbuffers. A frame runs Create once, then drawing into the
 * offscreen frame, ScaleToWindow, presenting, and Resume before the next frame. Release and
 * Destroy call GL, so they need the context current.
 */
#include "platform/presenter.h"

#include <cmath>
#include <cstring>

// clang-format off
#include "platform/gl.h"
#include <GL/glext.h>  // after gl.h, whose types it needs
// clang-format on
#include "platform/window_backend.h"

namespace platform {

PresentRect FitFrame(int frameWidth, int frameHeight, int drawableWidth, int drawableHeight) {
    PresentRect rect;
    // Any size that is not positive gives the all-zero rectangle.
    if (frameWidth <= 0 || frameHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) {
        return rect;
    }
    // The smaller ratio decides the scale. A 640×480 frame on 1920×1080 gives min(3, 2.25) = 2.25,
    // so the frame becomes 1440×1080 at x = 240, y = 0.
    const double scale = std::fmin(static_cast<double>(drawableWidth) / frameWidth,
                                   static_cast<double>(drawableHeight) / frameHeight);
    rect.width = static_cast<int>(std::lround(frameWidth * scale));
    rect.height = static_cast<int>(std::lround(frameHeight * scale));
    rect.x = (drawableWidth - rect.width) / 2;
    rect.y = (drawableHeight - rect.height) / 2;
    return rect;
}

namespace {

// Framebuffer objects are GL 3.0: their entry points come from the driver.
struct FramebufferFunctions {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    template <typename Function>
    static bool Load(Function& function, const char* name) {
        void* address = backend::GetGLProcAddress(name);
        // The address is copied into the function pointer, because converting a data pointer to a
        // function pointer directly is not portable C++.
        std::memcpy(&function, &address, sizeof address);
        return function != nullptr;
    }

    bool Load() {
        // The && chain stops at the first entry point the driver lacks; pointers loaded before it
        // stay set.
        return Load(genFramebuffers, "glGenFramebuffers") &&
               Load(deleteFramebuffers, "glDeleteFramebuffers") &&
               Load(bindFramebuffer, "glBindFramebuffer") && Load(genRenderbuffers, "glGenRenderbuffers") &&
               Load(deleteRenderbuffers, "glDeleteRenderbuffers") &&
               Load(bindRenderbuffer, "glBindRenderbuffer") &&
               Load(renderbufferStorage, "glRenderbufferStorage") &&
               Load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               Load(checkFramebufferStatus, "glCheckFramebufferStatus") &&
               Load(blitFramebuffer, "glBlitFramebuffer");
    }
};

}  // namespace

// Created in the constructor and never reset, so every method dereferences state_ without a check.
struct Presenter::State {
    FramebufferFunctions gl;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    GLuint stencil = 0;  // 0 when depth and stencil share one packed buffer
    int width = 0;
    int height = 0;

    // Depth 16 and stencil 8 where the driver takes them apart, else one
    // packed depth-stencil buffer (depth 24 is no less than 16).
    bool AttachDepthAndStencil() {
        // Expects the framebuffer to be bound and width and height to be set, as Create arranges.
        gl.genRenderbuffers(1, &depth);
        gl.bindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        gl.genRenderbuffers(1, &stencil);
        gl.bindRenderbuffer(GL_RENDERBUFFER, stencil);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            return true;
        }
        // Fallback: the separate stencil is detached and deleted. The same depth renderbuffer gets
        // packed storage and is attached at the combined point, which covers depth and stencil
        // together.
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.deleteRenderbuffers(1, &stencil);
        stencil = 0;
        gl.bindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        return gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // The renderbuffers are deleted only when a framebuffer exists, after the window's buffer is
    // bound again. A stencil of 0, which the packed case leaves, is skipped.
    void Release() {
        if (framebuffer != 0) {
            gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.deleteFramebuffers(1, &framebuffer);
            GLuint buffers[] = {colour, depth, stencil};
            for (GLuint& buffer : buffers) {
                if (buffer != 0) {
                    gl.deleteRenderbuffers(1, &buffer);
                }
            }
        }
        framebuffer = colour = depth = stencil = 0;
    }
};

Presenter::Presenter() : state_(std::make_unique<State>()) {}

Presenter::~Presenter() = default;

bool Presenter::Create(int frameWidth, int frameHeight) {
    Destroy();
    State& s = *state_;
    // The entry points are looked up again on each Create.
    if (frameWidth <= 0 || frameHeight <= 0 || !s.gl.Load()) {
        return false;
    }
    GLint largest = 0;
    // The driver's renderbuffer size limit decides whether either side is too large.
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (frameWidth > largest || frameHeight > largest) {
        return false;
    }
    s.width = frameWidth;
    s.height = frameHeight;
    s.gl.genFramebuffers(1, &s.framebuffer);
    s.gl.bindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    s.gl.genRenderbuffers(1, &s.colour);
    s.gl.bindRenderbuffer(GL_RENDERBUFFER, s.colour);
    // No alpha, as the window's own frame buffer has none: the glow looks the
    // same scaled as in a window of the frame's size.
    s.gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, frameWidth, frameHeight);
    s.gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.colour);
    const bool complete = s.AttachDepthAndStencil();
    // Only the renderbuffer binding is cleared. On success the offscreen framebuffer stays bound
    // to both read and draw targets.
    s.gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!complete) {
        // Release binds framebuffer 0, so a failed Create leaves nothing bound.
        s.Release();
        return false;
    }
    return true;
}

bool Presenter::Active() const { return state_->framebuffer != 0; }

void Presenter::ScaleToWindow(int drawableWidth, int drawableHeight) {
    State& s = *state_;
    if (s.framebuffer == 0) {
        return;
    }
    // The blit reads from the offscreen frame and writes into the window's buffer.
    s.gl.bindFramebuffer(GL_READ_FRAMEBUFFER, s.framebuffer);
    s.gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The bars: the window's buffer cleared to black, the show's clear colour
    // put back after. (glClearBuffer leaves the window's buffer as it was on
    // some drivers.)
    GLfloat clearColour[4] = {};
    // Saves the show's clear colour so the black clear for the bars does not change it.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    const PresentRect to = FitFrame(s.width, s.height, drawableWidth, drawableHeight);
    // The whole frame is copied into the fitted rectangle; linear filtering smooths the scaling.
    s.gl.blitFramebuffer(0, 0, s.width, s.height, to.x, to.y, to.x + to.width, to.y + to.height,
                         GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void Presenter::Resume() {
    State& s = *state_;
    if (s.framebuffer != 0) {
        // GL_FRAMEBUFFER binds the frame as both read and draw target, undoing ScaleToWindow's
        // split binding.
        s.gl.bindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    }
}

void Presenter::Destroy() { state_->Release(); }

}  // namespace platform
