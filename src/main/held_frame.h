// A copy of the frame buffer's lower-left width x height, drawn back over the
// whole screen: the picture the viewer holds while paused or seeking. It is
// drawn after the show's frame, never into a render target, and leaves every
// GL state it touches as it found it.
#pragma once

#include <cstdint>

class HeldFrame {
public:
    HeldFrame(int width, int height);  // needs a current GL context
    ~HeldFrame();
    HeldFrame(const HeldFrame&) = delete;
    HeldFrame& operator=(const HeldFrame&) = delete;

    // Copies the frame buffer (the frame just drawn, before it is presented).
    void Capture();
    void Draw();

private:
    int width_;
    int height_;
    int textureWidth_;
    int textureHeight_;
    std::uint32_t texture_ = 0;
};
