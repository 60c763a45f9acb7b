// A texture that receives copies of the frame buffer's lower-left corner and
// can be drawn back, shrunk into another target and blurred in place. The
// show has no off-screen frame buffers; this is how it gets its glow.
#pragma once

#include <cstdint>

class RenderTarget {
public:
    // width × height is the captured region; the texture gets power-of-two
    // sides. screenWidth × screenHeight is the viewport every capture puts
    // back: the window's client size, so the picture keeps filling the window.
    RenderTarget(std::int32_t width, std::int32_t height, std::int32_t screenWidth = 800,
                 std::int32_t screenHeight = 600);

    void SetViewport();
    void Capture();
    void DrawRect(float offsetX, float offsetY, float growX, float growY);
    void Draw();
    void DrawAdditive(float red, float green, float blue, float alpha);
    void CopyInto(RenderTarget& other);
    void BlurPass(std::int32_t passes, std::int32_t radius, float spread, float brightness, float dx,
                  float dy);
    void Blur(std::int32_t passes, std::int32_t radius, float spread, float brightness);

    std::uint32_t textureId = 0;
    std::int32_t captureWidth = 0;
    std::int32_t captureHeight = 0;
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
    float maxU = 0.0f;
    float maxV = 0.0f;
    std::int32_t screenWidth = 800;
    std::int32_t screenHeight = 600;
};

// The power-of-two texture side for a captured side: the first 2^k (k = 1 … 30)
// not below it; a side above 2^30 is kept as it is.
std::int32_t RenderTargetTextureSide(std::int32_t side);
