// The mean of pictures drawn larger or more often than the frame a capture
// writes: supersampling averages each factor x factor block of a picture into
// one pixel, motion blur averages the sub-frames of a frame, and together they
// do both at once. Every 8-bit value is summed exactly and the sum divided
// once, rounded to the nearest, halves up.
#pragma once

#include <cstdint>
#include <vector>

namespace capture {

class FrameAverage {
public:
    // Frames of width x height from `pictures` pictures (1 … 64) of
    // factor·width x factor·height each (factor 1 … 4).
    FrameAverage(int width, int height, int factor, int pictures);

    int Factor() const { return factor_; }
    int Pictures() const { return pictures_; }

    // Adds the next picture: BGRA rows of factor·width x factor·height, in
    // the frame's own row order. Adding more than `pictures` before Take is
    // a programming error and is ignored.
    void Add(const std::uint8_t* bgra);

    // The frame, width x height BGRA, from the pictures added since the last
    // Take (all `pictures` of them, else the frame is as dark as the missing
    // ones are); the next picture added starts the next frame.
    void Take(std::uint8_t* bgra);

private:
    int width_;
    int height_;
    int factor_;
    int pictures_;
    int added_ = 0;
    // Motion blur: the pictures' values summed at their own size (64 · 255
    // fits 16 bits), reduced to blocks once the last has come.
    std::vector<std::uint16_t> pictureSums_;
    // Each pixel's sum over its blocks and pictures, four channels.
    std::vector<std::uint32_t> blockSums_;
    std::vector<std::uint32_t> rowSums_;  // one block row summed down its factor rows
};

}  // namespace capture
