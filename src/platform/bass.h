// The audio library the show plays its music with: one output device and MP3
// streams decoded in full when they are created; only the operations the show
// uses are offered. Its rules are written once (bass.cpp) over the back end's
// audio driver (audio_driver.h): SDL2 audio with libmpg123 and a mixer on the
// output's own thread on Linux, Web Audio in the browser. None of the calls
// waits for the output.
//
// Every stream is converted to 44100 Hz, 2 channels, signed 16 bits, whatever
// the file holds, so stream positions are byte offsets with 176400 bytes to
// the second. Encoder delay and padding are trimmed: position 0 is the first
// real sample of the track.
#pragma once

#include <cstdint>

#include "platform/system.h"

namespace platform {

using BOOL = int;
using DWORD = std::uint32_t;
using HSTREAM = DWORD;  // 0 is never a stream

// Stream creation flag: scan the whole file at creation so that byte
// positions can be set exactly. Streams here are always exact, so the flag
// only documents the caller's intent.
constexpr DWORD BASS_MP3_SETPOS = 0x20000;

// Opens an output device and starts it. Device 1 (or -1) is the first,
// default output device; others are not offered. `freq` must be 44100 and
// `flags` 0. No output needs a window, so `win` is not used; `clsid` must be
// null. Non-zero on success; zero when there is no usable output device, the
// arguments are not supported or the library is already initialised.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, NativeWindow* win, const void* clsid);

// Decodes an MP3 file into a new stream, stopped at position 0. With `mem`
// zero `file` is a zero-terminated path and `offset` and `length` select part
// of the file (a length of 0: up to its end); else `file` points to `length`
// bytes of MP3 data in memory, decoded before the call returns. `flags` may
// only hold BASS_MP3_SETPOS. Returns 0 when the library is not initialised,
// the file cannot be read or holds no decodable audio.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);

// Starts (or resumes) a stream from its current position; a stream that has
// played to its end starts again from the beginning. Nothing is queued ahead
// of the mixer, so `flush` changes nothing. `flags` must be 0: the stream
// plays once. Non-zero when the stream is playing.
BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags);

// Moves a stream to a byte position in its decoded audio, rounded down to a
// whole sample frame (4 bytes). Safe while the stream plays: the mixer picks
// the new position up at its next period. Zero for an unknown stream or a
// position past the stream's end (the stream then stays where it was).
BOOL BASS_ChannelSetPosition(DWORD handle, DWORD pos);

// Stops a playing stream where it is; BASS_ChannelPlay resumes it. A period
// the mixer is making as the call comes still carries the stream, so the
// stream may stand up to one period further on than when the call was made;
// set the position while paused for an exact one. Zero for an unknown stream
// or one that is not playing.
BOOL BASS_ChannelPause(DWORD handle);

// Plays a stream from its current position (a paused one resumes there), or
// from the beginning when `restart` is non-zero or the stream has played to
// its end. Setting the position first and then playing is exact: the first
// period that carries the stream starts at that position. Non-zero when the
// stream is playing.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);

// The stream's byte position: where the mixer's next period takes it up.
// 0xFFFFFFFF for an unknown stream.
DWORD BASS_ChannelGetPosition(DWORD handle);

// What BASS_ChannelGetPosition returns for an unknown stream.
constexpr DWORD BASS_POSITION_ERROR = 0xFFFFFFFFu;

}  // namespace platform
