// Drives the show's own frame code at clocks the tool chooses: makes the
// headless window, loads the resources behind the loading screens, and then
// either draws a frame or only does the work a frame would leave behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "main/demo_resources.h"
#include "main/main_loop.h"
#include "main/replay.h"
#include "main/settings.h"

namespace capture {

// One rendered picture: BGRA rows bottom-up, as GL reads them fastest.
struct Frame {
    int width = 0;
    int height = 0;
    std::uint32_t clock = 0;      // the scene clock it shows
    std::int64_t showFrame = -1;  // its frame number in a full run; -1 for a loading screen
    int loadingScreen = 0;        // 1 … 29 for a loading screen
    std::vector<std::uint8_t> bgra;
};

class ShowDriver {
public:
    // Frames are those of a run at `fps` frames a second.
    explicit ShowDriver(int fps) : replay_(FrameClock(fps)) {}
    // Frames are those of this clock's run; with sub-frames, its sub-frames.
    explicit ShowDriver(FrameClock frames) : replay_(frames) {}
    ~ShowDriver();
    ShowDriver(const ShowDriver&) = delete;
    ShowDriver& operator=(const ShowDriver&) = delete;

    // Makes the window (on SDL's offscreen driver unless another is set) and
    // loads everything, as the show does. false with a reason when no GL
    // window could be made.
    bool Open(int width, int height, LoadingObserver* observer, std::string& error);
    // Open's two steps: the window alone, so that what GL can draw is known
    // before any output is made, and then the loading. With `unseen`, the
    // loading screens are drawn into an empty scissor box: nobody sees them,
    // and at large sizes filling them costs seconds. The frames after are the
    // same, as each starts by clearing and nothing the loading leaves reads
    // the frame buffer; the scissor test is off again afterwards.
    bool OpenWindow(int width, int height, std::string& error);
    void Load(LoadingObserver* observer, bool unseen = false);

    // Empty when GL can draw the show at the window's size; else why not,
    // naming the limit (the frame's side, and the power of two above it that
    // the scene's render target takes, must fit GL's texture and viewport).
    std::string DrawingLimitProblem() const;

    // The frame at this clock drawn by the show's own frame function.
    FrameOutcome Draw(std::uint32_t clock);

    // The run's frames.
    const FrameClock& Frames() const { return replay_.Frames(); }

    // Seeking in the run: brings the show's state along to frame `frame` by
    // advancing every frame before it that has been neither advanced nor
    // drawn by DrawRunFrame, so that the frame then drawn equals a full run's.
    // `onFrame` hears of each frame advanced (its number).
    void SeekTo(std::int64_t frame, const std::function<void(std::int64_t)>& onFrame = {});
    // Seeks to the run's frame and draws it; it then counts as brought along.
    FrameOutcome DrawRunFrame(std::int64_t frame);

    // Waits for the drawing to finish (for timings).
    void Finish();

    // The frame buffer as it stands.
    void Read(Frame& frame) const;
    // The frame buffer as it stands into `bgra`: Width() x Height() BGRA
    // rows, bottom-up. Waits for the drawing to finish first.
    void ReadPixels(std::uint8_t* bgra) const;

    // When Open made the window and loaded; for the loading timings.
    std::chrono::steady_clock::time_point windowStart, loadStart, loadEnd;
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    DemoSettings settings_{};
    DemoResources resources_;
    int width_ = 0;
    int height_ = 0;
    Replay replay_;
};

// Chooses SDL's offscreen video driver unless SDL_VIDEODRIVER names another:
// no display is needed.
void UseHeadlessVideo();

}  // namespace capture
