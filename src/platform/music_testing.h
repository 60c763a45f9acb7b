// Test hooks of the music module.
#pragma once

#include <cstdint>

// Forgets the module's window and stream, as at program start.
void ResetMusicForTesting();

// Hands StartMusic a stream made directly through the audio library.
void SetMusicStreamForTesting(std::uint32_t stream);
