// The audio driver on Web Audio: the browser decodes a track when its stream
// is made (so the show's loading step does the waiting) and plays it from an
// AudioBufferSourceNode through an analyser to the page's output, started
// anew at each position it is given. The voices are the browser's stream
// numbers; the browser counts seconds, the library frames at 44.1 kHz,
// whatever rate the browser's output runs at.
#include <cstdlib>

#include "platform/audio_driver.h"
#include "platform/web/web_internal.h"

namespace platform::audio_driver {
namespace {

// The driver's state.
struct Output {
    bool closeAtExit = false;
};

Output& GetOutput() {
    static Output output;
    return output;
}

}  // namespace

bool Open() {
    if (morvendel_audio_init() == 0) {
        return false;
    }
    Output& output = GetOutput();
    if (!output.closeAtExit) {
        // The page outlives the program: its sound must end with it.
        std::atexit(Close);
        output.closeAtExit = true;
    }
    return true;
}

void Close() { morvendel_audio_close(); }

int Decode(const std::uint8_t* data, std::size_t size, double& frames) {
    if (size > 0x7FFFFFFFu) {
        return 0;  // more than the page's side takes
    }
    const int stream = morvendel_audio_decode(data, static_cast<int>(size));
    if (stream <= 0) {
        return 0;
    }
    frames = morvendel_audio_frames(stream, kFrameRate);
    return stream;
}

double Position(int voice) { return morvendel_audio_position(voice) * kFrameRate; }

void Play(int voice, bool fromStart) {
    morvendel_audio_play(voice, fromStart ? 0.0 : morvendel_audio_position(voice));
}

void MoveTo(int voice, std::uint32_t frame) {
    morvendel_audio_seek(voice, static_cast<double>(frame) / kFrameRate);
}

bool Pause(int voice) { return morvendel_audio_pause(voice) != 0; }

// The page runs the program and the audio graph's control on one thread.
void LockDevice() {}
void UnlockDevice() {}

}  // namespace platform::audio_driver
