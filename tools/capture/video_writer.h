// An MP4 file: H.264 (yuv420p) pictures at a fixed rate and the show's music
// in AAC, both on one time line from the first frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture {

struct VideoLayout {
    int width = 0;
    int height = 0;
    int fps = 60;
    std::int64_t leadInFrames = 0;    // frames before the show's clock starts (loading screens): silent
    std::int64_t firstShowFrame = 0;  // the show's frame number of the first frame after the lead-in
    std::int64_t showFrames = 0;      // frames of the show that follow
};

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Creates the file and its streams. With `music` (not null, not empty:
    // interleaved 16-bit stereo at 44.1 kHz, as LoadMusic gives it) the sound
    // follows the pictures: the music's first sample plays with the show's
    // frame 0. false with a reason when the file cannot be made.
    bool Open(const std::string& path, const VideoLayout& layout, const std::vector<std::int16_t>* music,
              std::string& error);

    // The next picture: BGRA rows bottom-up, width × height.
    bool WriteFrame(const std::uint8_t* bgraBottomUp, std::string& error);

    // Flushes both encoders and finishes the file, its sound as long as the
    // pictures written.
    bool Close(std::string& error);

    // The encoders, the file and the sound's progress; opaque outside the
    // writer's own source.
    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace capture
