// Test hooks of the audio library.
#pragma once

#include <cstdint>

namespace platform {

// Closes the output device, forgets every stream and leaves the library
// uninitialised, so that a test can go through BASS_Init again.
void ShutdownAudioForTesting();

// Holds the mixer between the two calls: the output sees whatever the caller
// does in between (such as starting a stream and then moving it) as one step.
void LockMixerForTesting();
void UnlockMixerForTesting();

struct AudioStatsForTesting {
    int periodFrames = 0;  // sample frames the mixer makes per period; 0 without a device
    // From the latest BASS_StreamPlay to the first period that carried stream
    // audio, in nanoseconds; -1 when no such period has happened yet.
    std::int64_t playToFirstOutputNs = -1;
    // The stream frame that period started from; -1 as above.
    std::int64_t firstOutputFrame = -1;
};
AudioStatsForTesting GetAudioStatsForTesting();

}  // namespace platform
