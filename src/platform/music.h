// The show's music: one MP3 track started once, right before the scene clock.
// Failures are reported by message box and the show then runs without sound.
// The player's controls move the same track: they start it anywhere, pause,
// resume and move it while it plays.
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

// The stream position of a scene clock: `ms` x 176.4 bytes, rounded down to a
// whole sample frame (exact in integers, unlike MusicBytePosition's seconds).
std::uint32_t MusicBytesAt(std::uint32_t ms);

// Starts the stream at `ms` into the track: the position is set before the
// stream plays, so the first sound is that moment's. "BASS error, can not play
// stream?" when it cannot be started.
void StartMusicAt(std::uint32_t ms);

// The controls' moves, silent when there is no stream. None of them waits for
// the mixer.
// Stops the sound where it is.
void PauseMusic();
// Puts the track at `ms`, playing or not.
void MoveMusicTo(std::uint32_t ms);
// Puts the track at `ms` and plays from there.
void ResumeMusicAt(std::uint32_t ms);
// The stream's byte position; 0 when there is no stream.
std::uint32_t MusicPosition();
