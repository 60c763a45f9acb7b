/*
 * Draws each frame's sub-frames through the driver and either reads the window straight into the
 * frame or feeds each read picture into a FrameAverage. The time spent drawing, reading back and
 * averaging is summed separately. The plain case (factor 1, one sub-frame) uses neither picture_
 * nor an averager. Otherwise picture_ holds one window-sized read, which AddPicture passes to
 * frames_ for run frames or to the single-picture screens_ for loading screens.
 */
#include "capture/frame_reader.h"

#include <chrono>

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

FrameReader::FrameReader(ShowDriver& driver, int width, int height, int factor)
    : driver_(driver),
      width_(width),
      height_(height),
      subFrames_(driver.Frames().Sub().count),
      plain_(factor == 1 && subFrames_ == 1),
      frames_(plain_ ? 0 : width, plain_ ? 0 : height, factor, subFrames_),
      screens_(factor == 1 ? 0 : width, factor == 1 ? 0 : height, factor, 1) {
    if (!plain_) {
        picture_.resize(static_cast<std::size_t>(driver.Width()) * driver.Height() * 4);
    }
}

void FrameReader::AddPicture(FrameAverage& average) {
    auto start = Clock::now();
    driver_.ReadPixels(picture_.data());
    times_.readingBack += SecondsSince(start);
    start = Clock::now();
    average.Add(picture_.data());
    times_.averaging += SecondsSince(start);
}

void FrameReader::DrawFrame(std::int64_t k, Frame& frame) {
    for (int i = 0; i < subFrames_; ++i) {
        auto start = Clock::now();
        // Sub-frame indices run on from frame to frame: frame 5 with 4 sub-frames draws run frames
        // 20 to 23.
        driver_.DrawRunFrame(k * subFrames_ + i);
        driver_.Finish();
        times_.drawing += SecondsSince(start);
        if (plain_) {
            start = Clock::now();
            driver_.Read(frame);
            times_.readingBack += SecondsSince(start);
            // Plain implies one sub-frame, so returning inside the loop skips nothing.
            return;
        }
        AddPicture(frames_);
    }
    const auto start = Clock::now();
    frame.width = width_;
    frame.height = height_;
    frame.bgra.resize(static_cast<std::size_t>(width_) * height_ * 4);
    frames_.Take(frame.bgra.data());
    times_.averaging += SecondsSince(start);
}

void FrameReader::ReadScreen(Frame& frame) {
    if (screens_.Factor() == 1) {
        driver_.Read(frame);
        return;
    }
    AddPicture(screens_);
    frame.width = width_;
    frame.height = height_;
    frame.bgra.resize(static_cast<std::size_t>(width_) * height_ * 4);
    screens_.Take(frame.bgra.data());
}

}  // namespace capture
