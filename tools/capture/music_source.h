// The show's music as plain samples, for muxing into a video.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

constexpr int kAudioRate = 44100;  // the show plays its music at this rate, in stereo

struct MusicSamples {
    std::vector<float> left;
    std::vector<float> right;
    std::size_t Frames() const { return left.size(); }
};

// Decodes the file from its first real sample (encoder delay trimmed) to
// 44.1 kHz stereo floats, stopping once `maxFrames` sample frames are in.
// false with a reason when it cannot be read or holds no audio.
bool DecodeMusic(const std::string& path, std::size_t maxFrames, MusicSamples& samples, std::string& error);

}  // namespace capture
