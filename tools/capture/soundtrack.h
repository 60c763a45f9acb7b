// The video's sound: the show's music as the show itself plays it (the
// samples of platform::DecodeMp3), placed on the video's time line. FFmpeg
// only encodes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/video_writer.h"
#include "platform/mp3_decoder.h"

namespace capture {

constexpr int kAudioRate = platform::kMp3OutputRate;  // stereo, as the show plays it

// The music file decoded as the show decodes it: interleaved signed 16-bit
// stereo at 44.1 kHz, gapless. false with a reason when the file cannot be
// read or holds no sound.
bool LoadMusic(const std::string& path, std::vector<std::int16_t>& samples, std::string& error);

// Sample frames of sound that last as long as `videoFrames` pictures at fps
// (rounded to the nearest, halves up).
std::int64_t SoundFramesFor(std::int64_t videoFrames, int fps);

// The sound of a video with this layout: silence during the lead-in, then the
// music from the sample that plays with the first show frame, silence past
// its end.
class Soundtrack {
public:
    Soundtrack(const std::vector<std::int16_t>& music, const VideoLayout& layout);

    // Sample frames in all: as long as the planned pictures.
    std::int64_t Frames() const { return total_; }

    // `count` sample frames from `position` (sample frames from the video's
    // start) as the encoder takes them: one plane a channel, floats in [-1, 1).
    void Fill(std::int64_t position, int count, float* left, float* right) const;
    // The same samples as the show decoded them: interleaved 16-bit stereo,
    // for the lossless outputs (FLAC and WAV), which keep them exactly.
    void Fill(std::int64_t position, int count, std::int16_t* stereo) const;

private:
    const std::vector<std::int16_t>& music_;
    std::int64_t total_ = 0;
    std::int64_t leadIn_ = 0;      // silence before the show's clock starts
    std::int64_t musicStart_ = 0;  // the music's sample frame that plays with the first show frame
};

}  // namespace capture
