// Draws a capture's frames through the show driver and reads them at the
// capture's size: as GL drew them, or averaged from a picture drawn
// `factor` times larger (supersampling) and from sub-frames (motion blur).
// Keeps the time each step took, for the tool's report.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/frame_average.h"
#include "capture/show_driver.h"

namespace capture {

// Seconds spent in each step, summed over the frames read.
struct ReadTimes {
    double drawing = 0.0;      // the show's frame code until GL has finished
    double readingBack = 0.0;  // glReadPixels
    double averaging = 0.0;    // FrameAverage
};

class FrameReader {
public:
    // The driver's window is factor·width x factor·height, and its clock's
    // sub-frames (Sub().count) make each frame.
    FrameReader(ShowDriver& driver, int width, int height, int factor);

    // Draws frame `k` of the run (each of its sub-frames, bringing the show
    // along as a run does) and reads it into `frame`.
    void DrawFrame(std::int64_t k, Frame& frame);

    // Reads what is on show now (a loading screen) into `frame`.
    void ReadScreen(Frame& frame);

    const ReadTimes& Times() const { return times_; }

private:
    // Reads the window and adds it to `average`.
    void AddPicture(FrameAverage& average);

    ShowDriver& driver_;
    int width_;
    int height_;
    int subFrames_;
    bool plain_;  // drawn at the frame's size without sub-frames: read as it is
    FrameAverage frames_;
    FrameAverage screens_;  // a loading screen is one picture
    std::vector<std::uint8_t> picture_;
    ReadTimes times_;
};

}  // namespace capture
