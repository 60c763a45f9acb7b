// The show's music: one MP3 track started once, right before the scene clock.
// Failures are reported by message box and the show then runs without sound.
#pragma once

#include <cstdint>

#include "platform/system.h"

// Owner of the module's message boxes and the window handed to the audio
// library; set by InitMusic.
platform::NativeWindow* MusicWindow();
// The track's stream; 0 while there is none (also after a failed LoadMusic).
std::uint32_t MusicStream();

// Initialises the audio library on the window; "BASS error" when that fails.
void InitMusic(platform::NativeWindow* window);

// Opens the file as a stream; "BASS error, file not found?" when that fails.
void LoadMusic(const char* file);

// Starts the stream, then moves it to `seconds` into the track; "BASS error,
// can not play stream?" when it cannot be started. The position is set even then.
void StartMusic(double seconds);

// The stream position for a time into the track: bytes of 44.1 kHz 16-bit
// stereo, truncated toward zero, of which the low 32 bits count. A time too
// large for 64 bits saturates and NaN gives 0.
std::uint32_t MusicBytePosition(double seconds);
