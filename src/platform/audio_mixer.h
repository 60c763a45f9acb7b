// The mixer for an output device that asks for periods of samples (SDL2 audio
// on Linux): it keeps the decoded tracks and where each stands, and makes
// every period on the device's own thread without blocking, allocating or
// touching a file. A driver of that kind (audio_driver.h) hands its voices'
// operations to these. Apart from MixPeriod they run on the library's side,
// one at a time; MixPeriod reads what they change through atomics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio_mixer {

inline constexpr int kMaxVoices = 64;

// The device has opened and will ask for periods of `periodFrames` frames
// (which the statistics report).
void Start(int periodFrames);

// The device has stopped asking for periods: every voice and the statistics
// are forgotten. Call it only once the device's thread is done with the mixer.
void Stop();

// A decoded track, interleaved 16-bit stereo at 44.1 kHz with at least one
// frame, as a new voice stopped at frame 0. Its number (1 and up); 0 when
// kMaxVoices are held. May throw std::bad_alloc.
int Add(std::vector<std::int16_t> samples);

// The frame the voice's next period starts from; its length once it has
// played to its end. 0 for an unknown voice.
std::size_t Position(int voice);

// Plays the voice from where it stands, or from frame 0 when `fromStart`. The
// position is in place before the voice counts as playing: the first period
// that carries it starts there.
void Play(int voice, bool fromStart);

// Puts the voice at `frame` (at most its length). A move always wins over the
// advance of a period being made meanwhile, so a playing voice carries on
// from `frame` at its next period.
void MoveTo(int voice, std::size_t frame);

// Stops a playing voice. A period being made as the call comes still carries
// it, so it may stand up to one period further on. False when it was not
// playing; a voice that played to its end still counts as playing.
bool Pause(int voice);

// On the device's thread: the next period, `frames` frames into `out`. The
// playing voices are summed, clipped to 16 bits, and each advances by what it
// gave; silence where none plays.
void MixPeriod(std::int16_t* out, std::size_t frames);

}  // namespace platform::audio_mixer
