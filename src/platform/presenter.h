// The show's frame on a drawable of another size: the show draws into an
// offscreen frame of exactly its own size (a framebuffer object with depth
// and stencil), which is then scaled onto the window keeping its aspect, with
// black bars. The GL context is a compatibility context, so the show's
// fixed-function drawing into the offscreen frame is unchanged, and the
// render targets copy from it as they would from the window.
#pragma once

#include <memory>

namespace platform {

// Where a frame of frameWidth x frameHeight lands on a drawable: the largest
// rectangle of the frame's aspect that fits, centred. Sizes in pixels.
struct PresentRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
PresentRect FitFrame(int frameWidth, int frameHeight, int drawableWidth, int drawableHeight);

class Presenter {
public:
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Makes the offscreen frame (colour, depth 16, stencil 8) and binds it for
    // drawing and reading. Needs a current GL context. False, with nothing
    // bound or kept, when the frame size is not positive or the context has
    // no framebuffer objects of that kind.
    bool Create(int frameWidth, int frameHeight);
    bool Active() const;

    // Scales the frame onto the window's drawable (linear filtering, black
    // bars) and leaves the window's frame buffer bound for presenting.
    void ScaleToWindow(int drawableWidth, int drawableHeight);
    // Binds the offscreen frame again for the next frame's drawing.
    void Resume();

    // Releases the offscreen frame (the context must still be current).
    void Destroy();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
