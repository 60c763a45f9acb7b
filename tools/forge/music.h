// The show's sound track, "qorvin.mp3": made by the forge's own synthesizer.
// At 120 beats a minute a beat is exactly 22050 samples, so beat k starts at
// k × 500 ms, on the same grid the show's timetable uses.
#pragma once

#include <cstddef>
#include <vector>

#include "forge/synth.h"

namespace forge::music {

inline constexpr int kSampleRate = synth::kSampleRate;
inline constexpr std::size_t kSamplesPerBeat = kSampleRate / 2;
inline constexpr std::size_t kBeats = 212;  // 106 s: the show ends at 105 s
inline constexpr std::size_t kFrames = kBeats * kSamplesPerBeat;
inline constexpr double kTargetLoudness = -14.0;  // LUFS, integrated, as decoded
// The encoder's output decodes this much quieter at every frequency
// (measured with two decoders); the mix aims that much higher to make up.
inline constexpr double kEncoderGainDb = -0.265;
// Sample peaks stay 2 dB below full scale so the encoder's ringing keeps the
// decoded peaks under -1 dBFS.
inline constexpr float kPeakCeiling = 0.7943282f;
inline constexpr int kBitrateKbps = 192;

// The whole track mixed and mastered to the loudness target: kFrames frames.
synth::Stereo Synthesize();

// MP3, constant bit rate, with the gapless info frame (encoder delay and
// padding) at the start so decoders return exactly the synthesized samples.
// Returns false after printing why to standard error.
bool EncodeMp3(const synth::Stereo& pcm, std::vector<unsigned char>& mp3);

}  // namespace forge::music
