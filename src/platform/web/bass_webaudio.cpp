// The audio library on Web Audio: the browser decodes the MP3 when the stream
// is made (so the show's loading step does the waiting) and plays it from an
// AudioBufferSourceNode through an analyser to the page's output. Positions
// keep their meaning: byte offsets in 44.1 kHz 16-bit stereo, whatever rate
// the browser's output runs at.
#include <cstdlib>
#include <vector>

#include "platform/bass.h"
#include "platform/files.h"
#include "platform/web/web_internal.h"

namespace platform {
namespace {

constexpr int kOutputRate = 44100;
constexpr DWORD kFrameBytes = 4;  // 16-bit stereo
// The browser numbers streams from 1; the library's handles are never small.
constexpr DWORD kFirstHandle = 0x10000;
constexpr DWORD kMaxStreams = 64;

struct Engine {
    bool initialised = false;
    bool closeAtExit = false;
    std::vector<DWORD> frames;  // each stream's length, by browser stream number - 1
};

Engine& GetEngine() {
    static Engine engine;
    return engine;
}

void CloseAudio() { morvendel_audio_close(); }

// The browser's stream number behind a handle; 0 for none.
int Find(DWORD handle) {
    const Engine& engine = GetEngine();
    if (handle < kFirstHandle || handle - kFirstHandle >= engine.frames.size()) {
        return 0;
    }
    return static_cast<int>(handle - kFirstHandle) + 1;
}

}  // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD flags, NativeWindow* /*win*/, const void* clsid) {
    Engine& engine = GetEngine();
    if (engine.initialised || (device != 1 && device != -1) || freq != static_cast<DWORD>(kOutputRate) ||
        flags != 0 || clsid != nullptr) {
        return 0;
    }
    if (morvendel_audio_init() == 0) {
        return 0;
    }
    engine.initialised = true;
    if (!engine.closeAtExit) {
        // The page outlives the program: its sound must end with it.
        std::atexit(CloseAudio);
        engine.closeAtExit = true;
    }
    return 1;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    Engine& engine = GetEngine();
    if (!engine.initialised || file == nullptr || (flags & ~BASS_MP3_SETPOS) != 0 ||
        engine.frames.size() >= kMaxStreams) {
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (mem != 0) {
        data = static_cast<const std::uint8_t*>(file);
        size = length;
    } else {
        if (!ReadFileRange(static_cast<const char*>(file), offset, length, bytes)) {
            return 0;
        }
        data = bytes.data();
        size = bytes.size();
    }
    if (size == 0 || size > 0x7FFFFFFFu) {
        return 0;
    }
    const int stream = morvendel_audio_decode(data, static_cast<int>(size));
    if (stream <= 0) {
        return 0;
    }
    const double frames = morvendel_audio_frames(stream, kOutputRate);
    if (frames < 1.0) {
        return 0;  // decoded, but no audio in it
    }
    // Streams are numbered in order, so the handle follows from the number.
    engine.frames.resize(static_cast<std::size_t>(stream), 0);
    engine.frames[static_cast<std::size_t>(stream) - 1] =
        frames > 0xFFFFFFFF / kFrameBytes ? 0xFFFFFFFF / kFrameBytes : static_cast<DWORD>(frames);
    return kFirstHandle + static_cast<DWORD>(stream) - 1;
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL /*flush*/, DWORD flags) {
    const int stream = Find(handle);
    if (stream == 0 || flags != 0) {
        return 0;
    }
    const DWORD frames = GetEngine().frames[static_cast<std::size_t>(stream) - 1];
    double seconds = morvendel_audio_position(stream);
    if (seconds * kOutputRate >= frames) {
        seconds = 0.0;  // played to its end: from the beginning
    }
    morvendel_audio_play(stream, seconds);
    return 1;
}

BOOL BASS_ChannelSetPosition(DWORD handle, DWORD pos) {
    const int stream = Find(handle);
    if (stream == 0) {
        return 0;
    }
    const DWORD frame = pos / kFrameBytes;
    if (frame > GetEngine().frames[static_cast<std::size_t>(stream) - 1]) {
        return 0;
    }
    // A playing stream carries on from there at once; a stopped one starts there.
    morvendel_audio_seek(stream, static_cast<double>(frame) / kOutputRate);
    return 1;
}

BOOL BASS_ChannelPause(DWORD handle) {
    const int stream = Find(handle);
    return stream != 0 && morvendel_audio_pause(stream) != 0 ? 1 : 0;
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    const int stream = Find(handle);
    if (stream == 0) {
        return 0;
    }
    const DWORD frames = GetEngine().frames[static_cast<std::size_t>(stream) - 1];
    double seconds = restart != 0 ? 0.0 : morvendel_audio_position(stream);
    if (seconds * kOutputRate >= frames) {
        seconds = 0.0;  // played to its end: from the beginning
    }
    morvendel_audio_play(stream, seconds);
    return 1;
}

DWORD BASS_ChannelGetPosition(DWORD handle) {
    const int stream = Find(handle);
    if (stream == 0) {
        return BASS_POSITION_ERROR;
    }
    const DWORD frames = GetEngine().frames[static_cast<std::size_t>(stream) - 1];
    const double frame = morvendel_audio_position(stream) * kOutputRate;
    return (frame >= frames ? frames : static_cast<DWORD>(frame)) * kFrameBytes;
}

}  // namespace platform
