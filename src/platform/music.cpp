/*
 * Plays one MP3 track through BASS: the window and the single stream live in a function-local
 * static, so InitMusic must run before LoadMusic, and LoadMusic before any call that starts, moves
 * or reads the stream. Times become byte positions of 44.1 kHz 16-bit stereo, either from seconds
 * with saturation or from milliseconds in exact integers. Each failure shows a box owned by the
 * stored window and leaves the state as it is, so the show goes on silent.
 */
#include "platform/music.h"

#include <cmath>

#include "platform/bass.h"
#include "platform/gl_window.h"
#include "platform/music_testing.h"

namespace {

// The module's state: the window its boxes belong to and the one stream.
struct MusicModule {
    platform::NativeWindow* window = nullptr;
    std::uint32_t stream = 0;
};

MusicModule& Module() {
    static MusicModule module;
    return module;
}

// 44100 samples × 2 channels × 2 bytes gives 176400 bytes a second.
constexpr double kBytesPerSecond = 44100.0 * 2 * 2;
constexpr const char* kCaption = "BASS";

}  // namespace

platform::NativeWindow* MusicWindow() { return Module().window; }

std::uint32_t MusicStream() { return Module().stream; }

void ResetMusicForTesting() { Module() = MusicModule{}; }

void SetMusicStreamForTesting(std::uint32_t stream) { Module().stream = stream; }

void InitMusic(platform::NativeWindow* window) {
    Module().window = window;
    // The window is stored before the call, so even this box and all later ones have an owner.
    if (platform::BASS_Init(1, 44100, 0, window, nullptr) == 0) {
        platform::MessageBoxA(Module().window, "BASS error", kCaption, platform::MB_OK);
    }
}

void LoadMusic(const char* file) {
    // A failed open stores 0, which later calls then hand to BASS unchanged.
    Module().stream = platform::BASS_StreamCreateFile(0, file, 0, 0, platform::BASS_MP3_SETPOS);
    if (Module().stream == 0) {
        platform::MessageBoxA(Module().window, "BASS error, file not found?", kCaption, platform::MB_OK);
    }
}

void StartMusic(double seconds) {
    if (platform::BASS_StreamPlay(Module().stream, 0, 0) == 0) {
        platform::MessageBoxA(Module().window, "BASS error, can not play stream?", kCaption, platform::MB_OK);
    }
    // The position is set after playback starts, and also when starting failed.
    platform::BASS_ChannelSetPosition(Module().stream, MusicBytePosition(seconds));
}

std::uint32_t MusicBytePosition(double seconds) {
    // For example, 1.5 s gives 264600 bytes; fractions of a byte are dropped toward zero.
    const double bytes = std::trunc(seconds * kBytesPerSecond);
    // 2^63: the first value an int64 cannot hold. Converting one that far out
    // would be undefined, so it saturates instead.
    constexpr double kLimit = 9223372036854775808.0;
    std::int64_t whole = 0;
    if (std::isnan(bytes)) {
        whole = 0;
    } else if (bytes >= kLimit) {
        whole = INT64_MAX;
    } else if (bytes < -kLimit) {
        whole = INT64_MIN;
    } else {
        whole = static_cast<std::int64_t>(bytes);
    }
    // Both conversions are modular, so a negative time wraps: −1 s is −176400, which becomes
    // 4294790896.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
}

std::uint32_t MusicBytesAt(std::uint32_t ms) {
    // 176.4 bytes a millisecond is 1764 per ten.
    const std::uint64_t bytes = std::uint64_t{ms} * 1764 / 10;
    // The 64-bit product cannot overflow for any 32-bit `ms`. Clearing the low two bits rounds
    // down to a four-byte stereo frame: 3 ms gives 529, then 528.
    return static_cast<std::uint32_t>(bytes & ~std::uint64_t{3});
}

void StartMusicAt(std::uint32_t ms) {
    platform::BASS_ChannelSetPosition(Module().stream, MusicBytesAt(ms));
    if (platform::BASS_ChannelPlay(Module().stream, 0) == 0) {
        platform::MessageBoxA(Module().window, "BASS error, can not play stream?", kCaption, platform::MB_OK);
    }
}

void PauseMusic() { platform::BASS_ChannelPause(Module().stream); }

void MoveMusicTo(std::uint32_t ms) { platform::BASS_ChannelSetPosition(Module().stream, MusicBytesAt(ms)); }

void ResumeMusicAt(std::uint32_t ms) {
    MoveMusicTo(ms);
    platform::BASS_ChannelPlay(Module().stream, 0);
}

std::uint32_t MusicPosition() {
    const std::uint32_t position = platform::BASS_ChannelGetPosition(Module().stream);
    // BASS's error value is reported as position 0.
    return position == platform::BASS_POSITION_ERROR ? 0 : position;
}

// Does the whole start-up in the required order: library, stream, then playback at `start`
// seconds.
void GLWindow::PlayMusic(const char* file, float start) {
    InitMusic(hwnd);
    LoadMusic(file);
    StartMusic(static_cast<double>(start));
}
