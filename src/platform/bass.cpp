// The audio library's rules, the same on every back end: the arguments it
// refuses, the stream table and its handles, where a stream may be put and
// what it reports, and that a stream played to its end starts again from the
// beginning. The output and the playing of streams come from the back end's
// audio driver (audio_driver.h).
#include "platform/bass.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "platform/audio_driver.h"
#include "platform/bass_testing.h"
#include "platform/files.h"

namespace platform {
namespace {

namespace driver = audio_driver;

constexpr DWORD kFrameBytes = 4;  // 16-bit stereo
// Positions are 32-bit byte offsets: frames past this could never be reached.
constexpr DWORD kMaxFrames = 0xFFFFFFFFu / kFrameBytes;
constexpr std::size_t kMaxStreams = 64;
constexpr DWORD kFirstHandle = 0x10000;  // small numbers are never handles

struct Stream {
    int voice = 0;     // the driver's number for the decoded track
    DWORD frames = 0;  // its length
};

// The library's state. Calls may come from any thread; they take turns.
// Streams are only added (until the library is shut down), so a handle is
// the first handle plus the stream's place in the table.
struct Library {
    std::mutex calls;
    bool initialised = false;
    std::array<Stream, kMaxStreams> streams{};
    std::size_t count = 0;
};

Library& GetLibrary() {
    static Library library;
    return library;
}

const Stream* Find(const Library& library, DWORD handle) {
    if (handle < kFirstHandle || handle - kFirstHandle >= library.count) {
        return nullptr;
    }
    return &library.streams[handle - kFirstHandle];
}

// At its end a stream starts again from the beginning.
void Play(const Stream& stream, bool restart) {
    driver::Play(stream.voice, restart || driver::Position(stream.voice) >= stream.frames);
}

}  // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD flags, NativeWindow* /*win*/, const void* clsid) {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    if (library.initialised || (device != 1 && device != -1) ||
        freq != static_cast<DWORD>(driver::kFrameRate) || flags != 0 || clsid != nullptr) {
        return 0;
    }
    if (!driver::Open()) {
        return 0;
    }
    library.initialised = true;
    return 1;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    if (!library.initialised || file == nullptr || (flags & ~BASS_MP3_SETPOS) != 0 ||
        library.count >= kMaxStreams) {
        return 0;
    }
    try {
        std::vector<std::uint8_t> bytes;
        const std::uint8_t* data = static_cast<const std::uint8_t*>(file);
        std::size_t size = length;
        if (mem == 0) {
            if (!ReadFileRange(static_cast<const char*>(file), offset, length, bytes)) {
                return 0;
            }
            data = bytes.data();
            size = bytes.size();
        }
        if (size == 0) {
            return 0;
        }
        double frames = 0;
        const int voice = driver::Decode(data, size, frames);
        if (voice == 0 || frames < 1.0) {
            return 0;  // nothing decoded, or no audio in it
        }
        Stream& stream = library.streams[library.count];
        stream.voice = voice;
        stream.frames = frames > kMaxFrames ? kMaxFrames : static_cast<DWORD>(frames);
        return kFirstHandle + static_cast<DWORD>(library.count++);
    } catch (const std::bad_alloc&) {
        return 0;  // a track too long for memory is no stream
    }
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL /*flush*/, DWORD flags) {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    const Stream* stream = Find(library, handle);
    if (stream == nullptr || flags != 0) {
        return 0;
    }
    Play(*stream, false);
    return 1;
}

BOOL BASS_ChannelSetPosition(DWORD handle, DWORD pos) {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    const Stream* stream = Find(library, handle);
    const DWORD frame = pos / kFrameBytes;
    if (stream == nullptr || frame > stream->frames) {
        return 0;
    }
    driver::MoveTo(stream->voice, frame);
    return 1;
}

BOOL BASS_ChannelPause(DWORD handle) {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    const Stream* stream = Find(library, handle);
    return stream != nullptr && driver::Pause(stream->voice) ? 1 : 0;
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    const Stream* stream = Find(library, handle);
    if (stream == nullptr) {
        return 0;
    }
    Play(*stream, restart != 0);
    return 1;
}

DWORD BASS_ChannelGetPosition(DWORD handle) {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    const Stream* stream = Find(library, handle);
    if (stream == nullptr) {
        return BASS_POSITION_ERROR;
    }
    const double frame = driver::Position(stream->voice);
    return (frame >= stream->frames ? stream->frames : static_cast<DWORD>(frame)) * kFrameBytes;
}

void ShutdownAudioForTesting() {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    driver::Close();
    library.initialised = false;
    library.count = 0;
}

void LockMixerForTesting() {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    driver::LockDevice();
}

void UnlockMixerForTesting() {
    Library& library = GetLibrary();
    std::lock_guard<std::mutex> lock(library.calls);
    driver::UnlockDevice();
}

}  // namespace platform
