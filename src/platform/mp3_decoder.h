// MP3 decoding as the show hears it: the whole track as interleaved signed
// 16-bit stereo at 44.1 kHz, the encoder's delay and padding trimmed
// (gapless), whatever rate and channel count the file holds. The music layer
// plays exactly these samples, and the capture tool muxes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

inline constexpr int kMp3OutputRate = 44100;
inline constexpr int kMp3OutputChannels = 2;
// Positions are 32-bit byte offsets: audio past 4 GiB could never be reached,
// so no track is decoded beyond it.
inline constexpr std::size_t kMp3MaxFrames = 0xFFFFFFFFu / (kMp3OutputChannels * sizeof(std::int16_t));

// The decoded track; empty when nothing could be decoded. A damaged file gives
// whatever its readable frames hold.
std::vector<std::int16_t> DecodeMp3(const std::uint8_t* data, std::size_t size);

}  // namespace platform
