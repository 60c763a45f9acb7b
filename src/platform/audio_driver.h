// What an audio back end provides to the audio library (bass.h). The
// library's rules are written once above this (bass.cpp): which arguments it
// refuses, how handles are numbered, where a stream may be put and what it
// reports, and that a stream played to its end starts again from the
// beginning. A back end supplies only the output device and the playing of
// decoded tracks ("voices"), in one of two ways: its device asks for periods
// of samples and the mixer written once for that (audio_mixer.h) makes them
// (SDL2 audio on Linux, in platform/linux), or it plays its voices itself
// from the positions the library gives (Web Audio, in platform/web).
//
// Positions are sample frames at 44.1 kHz, whatever rate the output runs at.
// The library calls these one at a time, with its own lock held.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::audio_driver {

inline constexpr int kFrameRate = 44100;  // sample frames a second

// Opens the default output device and starts it: it runs (silent while no
// voice plays) until Close. False when there is no usable device; the driver
// is then closed.
bool Open();

// Stops the output and closes the device; every voice is forgotten and none
// is heard again. Does nothing when the device is closed.
void Close();

// Decodes a whole MP3 track, `size` bytes at `data`, into a new voice stopped
// at frame 0, and returns its number (never 0) with its length in frames in
// `frames`. 0 when nothing could be decoded (`frames` then means nothing). May
// throw std::bad_alloc for a track too long for memory.
int Decode(const std::uint8_t* data, std::size_t size, double& frames);

// Where the voice stands, in frames: the frame the output takes it up from
// next. A whole number for a driver that counts frames, a fraction for one
// that follows a clock; may lie a little past the voice's length once it has
// played to its end.
double Position(int voice);

// Starts the voice from where it stands, or from frame 0 when `fromStart`. A
// playing voice carries on from there.
void Play(int voice, bool fromStart);

// Puts the voice at `frame`, at most its length. A playing voice carries on
// from there at once; a stopped one starts there.
void MoveTo(int voice, std::uint32_t frame);

// Stops a playing voice where it stands. False when it was not playing
// (never started, paused, or, for a driver that says so, played to its end).
bool Pause(int voice);

// Hold the device's own thread between the two calls, so that a test's steps
// reach the output as one. Nothing for a driver without such a thread.
void LockDevice();
void UnlockDevice();

}  // namespace platform::audio_driver
