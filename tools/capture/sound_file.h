// A folder capture's soundtrack.wav: the range's sound exactly as the show
// decodes it, 16-bit stereo at 44.1 kHz, written under a temporary name and
// named when finished.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture/soundtrack.h"

namespace capture {

constexpr const char* kSoundtrackFile = "soundtrack.wav";

// Writes `frames` sample frames of `track` from its start into a WAV file at
// `path`, with `comment` (when not empty) in its INFO chunk. false with a
// reason when it cannot be written; nothing is left at `path` then.
bool WriteSoundFile(const std::string& path, const Soundtrack& track, std::int64_t frames,
                    const std::string& comment, std::string& error);

}  // namespace capture
