// Programme loudness of a stereo signal as broadcast meters measure it:
// K-weighted mean square over 400 ms blocks with 75 % overlap, gated at
// -70 LUFS and then 10 LU below the mean of the remaining blocks.
#pragma once

#include <cstddef>

namespace forge {

// Integrated loudness in LUFS; minus infinity when every block is gated out
// (silence, or less than 400 ms of signal).
double IntegratedLoudness(const float* left, const float* right, std::size_t frames, int sampleRate);

// K-weighted loudness of the whole span without any gate, in LUFS: over
// 3 s this is the meters' short-term loudness, over 400 ms their momentary
// one. Minus infinity for silence or an empty span.
double UngatedLoudness(const float* left, const float* right, std::size_t frames, int sampleRate);

}  // namespace forge
