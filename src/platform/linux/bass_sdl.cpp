// The audio library on SDL2 audio, with tracks decoded by DecodeMp3. A stream
// is decoded in full when it is created, so the output callback only copies samples: it never
// blocks, allocates or touches a file. Stream state the callback reads is
// atomic; everything else belongs to the caller's thread.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/bass.h"
#include "platform/bass_testing.h"
#include "platform/files.h"
#include "platform/linux/sdl_internal.h"
#include "platform/mp3_decoder.h"

namespace platform {
namespace {

constexpr std::size_t kFrameBytes = kMp3OutputChannels * sizeof(std::int16_t);
constexpr int kOutputRate = kMp3OutputRate;
constexpr int kOutputChannels = kMp3OutputChannels;
constexpr Uint16 kPeriodFrames = 1024;  // 23 ms: a short start delay, and room for a busy renderer
constexpr std::size_t kMaxStreams = 64;
constexpr DWORD kFirstHandle = 0x10000;  // small numbers are never handles

// A stream's place: the next frame to play in the low bits, and above them a
// count of the moves made from outside the mixer. The mixer advances the place
// only if no move came while it mixed, so a move always wins, even one to the
// very frame the mixer started from.
class Cursor {
public:
    static constexpr int kFrameBits = 40;  // 2^40 frames: 790 years at 44.1 kHz
    static constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << kFrameBits) - 1;

    std::uint64_t Load() const { return value_.load(std::memory_order_acquire); }
    static std::size_t FrameOf(std::uint64_t cursor) { return static_cast<std::size_t>(cursor & kFrameMask); }
    std::size_t Frame() const { return FrameOf(Load()); }

    // From outside the mixer: to `frame`, with a new move count.
    void MoveTo(std::size_t frame) {
        std::uint64_t seen = Load();
        std::uint64_t wanted = 0;
        do {
            wanted = ((seen >> kFrameBits) + 1) << kFrameBits | (frame & kFrameMask);
        } while (!value_.compare_exchange_weak(seen, wanted, std::memory_order_acq_rel));
    }

    // The mixer's advance past what it mixed from `seen`; lost to any move since.
    void Advance(std::uint64_t seen, std::size_t frames) {
        const std::uint64_t advanced = (seen & ~kFrameMask) | ((FrameOf(seen) + frames) & kFrameMask);
        value_.compare_exchange_strong(seen, advanced, std::memory_order_acq_rel);
    }

private:
    std::atomic<std::uint64_t> value_{0};
};

struct Stream {
    std::vector<std::int16_t> samples;  // interleaved stereo at the output rate; fixed once published
    std::size_t frames = 0;
    Cursor cursor;  // the next frame to play
    std::atomic<bool> playing{false};
};

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Engine {
    std::mutex calls;  // the API's own state; the mixer never takes it
    bool initialised = false;
    SDL_AudioDeviceID device = 0;
    int periodFrames = 0;
    std::array<std::atomic<Stream*>, kMaxStreams> streams{};
    std::atomic<std::int64_t> playNs{0};
    std::atomic<std::int64_t> firstOutputNs{-1};
    std::atomic<std::int64_t> firstOutputFrame{-1};  // where that period took the stream up

    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() { Shutdown(); }

    // The device goes first: closing it waits for the mixer, which may be
    // reading the streams.
    void Shutdown() {
        if (device != 0) {
            SDL_CloseAudioDevice(device);
            device = 0;
        }
        if (initialised) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            initialised = false;
        }
        for (auto& slot : streams) {
            delete slot.exchange(nullptr);
        }
        periodFrames = 0;
        playNs = 0;
        firstOutputNs = -1;
        firstOutputFrame = -1;
    }

    // Statistics for the next period that carries a stream.
    void MarkPlayStart() {
        firstOutputNs.store(-1);
        firstOutputFrame.store(-1);
        playNs.store(NowNs());
    }

    Stream* Find(DWORD handle) const {
        if (handle < kFirstHandle || handle - kFirstHandle >= kMaxStreams) {
            return nullptr;
        }
        return streams[handle - kFirstHandle].load(std::memory_order_acquire);
    }
};

Engine& GetEngine() {
    static Engine engine;
    return engine;
}

// Runs on SDL's audio thread once per period.
void MixPeriod(void* userdata, Uint8* out, int length) {
    auto& engine = *static_cast<Engine*>(userdata);
    std::memset(out, 0, static_cast<std::size_t>(length));
    auto* mix = reinterpret_cast<std::int16_t*>(out);
    const std::size_t periodFrames = static_cast<std::size_t>(length) / kFrameBytes;
    std::int64_t carriedFrom = -1;
    for (auto& slot : engine.streams) {
        Stream* stream = slot.load(std::memory_order_acquire);
        if (stream == nullptr || !stream->playing.load(std::memory_order_acquire)) {
            continue;
        }
        const std::uint64_t seen = stream->cursor.Load();
        const std::size_t start = Cursor::FrameOf(seen);
        if (start >= stream->frames) {
            continue;
        }
        const std::size_t count = std::min(periodFrames, stream->frames - start);
        const std::int16_t* source = stream->samples.data() + start * kOutputChannels;
        for (std::size_t i = 0; i < count * kOutputChannels; ++i) {
            const int sum = mix[i] + source[i];
            mix[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
        }
        // A seek made while this period was mixed wins over the advance.
        stream->cursor.Advance(seen, count);
        if (carriedFrom < 0) {
            carriedFrom = static_cast<std::int64_t>(start);
        }
    }
    if (carriedFrom >= 0 && engine.firstOutputNs.load(std::memory_order_relaxed) < 0) {
        std::int64_t none = -1;
        if (engine.firstOutputNs.compare_exchange_strong(none, NowNs())) {
            engine.firstOutputFrame.store(carriedFrom, std::memory_order_relaxed);
        }
    }
}

}  // namespace

BOOL BASS_Init(int device, DWORD freq, DWORD flags, NativeWindow* /*win*/, const void* clsid) {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    if (engine.initialised || (device != 1 && device != -1) || freq != static_cast<DWORD>(kOutputRate) ||
        flags != 0 || clsid != nullptr) {
        return 0;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kOutputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kOutputChannels;
    wanted.samples = kPeriodFrames;
    wanted.callback = MixPeriod;
    wanted.userdata = &engine;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the
    // mixer always works in the streams' own format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    engine.initialised = true;
    engine.device = id;
    engine.periodFrames = obtained.samples;
    SDL_PauseAudioDevice(id, 0);
    return 1;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    if (!engine.initialised || file == nullptr || (flags & ~BASS_MP3_SETPOS) != 0) {
        return 0;
    }
    const auto freeSlot =
        std::find_if(engine.streams.begin(), engine.streams.end(),
                     [](const std::atomic<Stream*>& slot) { return slot.load() == nullptr; });
    if (freeSlot == engine.streams.end()) {
        return 0;
    }
    try {
        std::vector<std::int16_t> samples;
        if (mem != 0) {
            if (length == 0) {
                return 0;
            }
            samples = DecodeMp3(static_cast<const std::uint8_t*>(file), length);
        } else {
            std::vector<std::uint8_t> bytes;
            if (!ReadFileRange(static_cast<const char*>(file), offset, length, bytes)) {
                return 0;
            }
            samples = DecodeMp3(bytes.data(), bytes.size());
        }
        if (samples.size() < kOutputChannels) {
            return 0;
        }
        auto stream = std::make_unique<Stream>();
        stream->frames = samples.size() / kOutputChannels;
        stream->samples = std::move(samples);
        freeSlot->store(stream.release(), std::memory_order_release);
        return kFirstHandle + static_cast<DWORD>(freeSlot - engine.streams.begin());
    } catch (const std::bad_alloc&) {
        return 0;  // a track too long for memory is no stream
    }
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL /*flush*/, DWORD flags) {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    Stream* stream = engine.Find(handle);
    if (stream == nullptr || flags != 0) {
        return 0;
    }
    if (stream->cursor.Frame() >= stream->frames) {
        stream->cursor.MoveTo(0);
    }
    engine.MarkPlayStart();
    stream->playing.store(true, std::memory_order_release);
    return 1;
}

BOOL BASS_ChannelSetPosition(DWORD handle, DWORD pos) {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    Stream* stream = engine.Find(handle);
    const std::size_t frame = pos / kFrameBytes;
    if (stream == nullptr || frame > stream->frames) {
        return 0;
    }
    stream->cursor.MoveTo(frame);
    return 1;
}

BOOL BASS_ChannelPause(DWORD handle) {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    Stream* stream = engine.Find(handle);
    if (stream == nullptr || !stream->playing.load()) {
        return 0;
    }
    stream->playing.store(false, std::memory_order_release);
    return 1;
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    Stream* stream = engine.Find(handle);
    if (stream == nullptr) {
        return 0;
    }
    if (restart != 0 || stream->cursor.Frame() >= stream->frames) {
        stream->cursor.MoveTo(0);
    }
    engine.MarkPlayStart();
    // Published after the position: the first period that sees the stream
    // playing sees where it was put.
    stream->playing.store(true, std::memory_order_release);
    return 1;
}

DWORD BASS_ChannelGetPosition(DWORD handle) {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    const Stream* stream = engine.Find(handle);
    if (stream == nullptr) {
        return BASS_POSITION_ERROR;
    }
    return static_cast<DWORD>(stream->cursor.Frame() * kFrameBytes);
}

void ShutdownAudioForTesting() {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    engine.Shutdown();
}

void LockMixerForTesting() {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    if (engine.device != 0) {
        SDL_LockAudioDevice(engine.device);
    }
}

void UnlockMixerForTesting() {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    if (engine.device != 0) {
        SDL_UnlockAudioDevice(engine.device);
    }
}

AudioStatsForTesting GetAudioStatsForTesting() {
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.calls);
    AudioStatsForTesting stats;
    stats.periodFrames = engine.periodFrames;
    const std::int64_t first = engine.firstOutputNs.load();
    if (first >= 0) {
        stats.playToFirstOutputNs = first - engine.playNs.load();
        stats.firstOutputFrame = engine.firstOutputFrame.load();
    }
    return stats;
}

}  // namespace platform
