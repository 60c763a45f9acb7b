// The audio library on libmpg123 and SDL2 audio. A stream is decoded in full
// when it is created, so the output callback only copies samples: it never
// blocks, allocates or touches a file. Stream state the callback reads is
// atomic; everything else belongs to the caller's thread.
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "platform/sdl_internal.h"

namespace platform {
namespace {

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
constexpr std::size_t kFrameBytes = kOutputChannels * sizeof(std::int16_t);
constexpr Uint16 kPeriodFrames = 1024;  // 23 ms: a short start delay, and room for a busy renderer
constexpr std::size_t kMaxStreams = 64;
constexpr DWORD kFirstHandle = 0x10000;  // small numbers are never handles
// Positions are 32-bit byte offsets: audio past 4 GiB could never be reached.
constexpr std::size_t kMaxStreamFrames = 0xFFFFFFFFu / kFrameBytes;

struct Stream {
    std::vector<std::int16_t> samples;  // interleaved stereo at the output rate; fixed once published
    std::size_t frames = 0;
    std::atomic<std::size_t> frame{0};  // the next frame to play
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
    bool carriedStream = false;
    for (auto& slot : engine.streams) {
        Stream* stream = slot.load(std::memory_order_acquire);
        if (stream == nullptr || !stream->playing.load(std::memory_order_acquire)) {
            continue;
        }
        std::size_t start = stream->frame.load(std::memory_order_acquire);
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
        stream->frame.compare_exchange_strong(start, start + count, std::memory_order_acq_rel);
        carriedStream = true;
    }
    if (carriedStream && engine.firstOutputNs.load(std::memory_order_relaxed) < 0) {
        std::int64_t none = -1;
        engine.firstOutputNs.compare_exchange_strong(none, NowNs());
    }
}

// The part of a regular file from `offset`, `length` bytes long (0: to the end).
bool ReadFileRange(const char* path, DWORD offset, DWORD length, std::vector<unsigned char>& bytes) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && offset <= info.st_size;
    if (ok) {
        std::size_t wanted = static_cast<std::size_t>(info.st_size) - offset;
        if (length != 0) {
            wanted = std::min<std::size_t>(wanted, length);
        }
        bytes.resize(wanted);
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n = pread(fd, bytes.data() + got, wanted - got, static_cast<off_t>(offset + got));
            if (n <= 0) {
                break;  // the file shrank, or a read error: keep what was read
            }
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    close(fd);
    return ok;
}

// libmpg123 reads the encoded bytes from memory through these.
struct MemoryReader {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

mpg123_ssize_t ReadMemory(void* handle, void* buffer, std::size_t count) {
    auto& reader = *static_cast<MemoryReader*>(handle);
    const std::size_t n = std::min(count, reader.size - reader.position);
    if (n == 0) {
        return 0;  // the end; an empty file may have no data pointer at all
    }
    std::memcpy(buffer, reader.data + reader.position, n);
    reader.position += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto& reader = *static_cast<MemoryReader*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<off_t>(reader.position);
    } else if (whence == SEEK_END) {
        base = static_cast<off_t>(reader.size);
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (offset < -base || offset > static_cast<off_t>(reader.size) - base) {
        return -1;
    }
    reader.position = static_cast<std::size_t>(base + offset);
    return static_cast<off_t>(reader.position);
}

struct DecoderDeleter {
    void operator()(mpg123_handle* decoder) const { mpg123_delete(decoder); }
};
using Decoder = std::unique_ptr<mpg123_handle, DecoderDeleter>;

struct AudioStreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};

// More than SDL's resampler looks ahead at any MPEG rate (about 560 frames at 48 kHz).
constexpr std::size_t kResamplerRunOutFrames = 4096;

// Brings decoded audio at its own rate and channel count to the output format.
std::vector<std::int16_t> ConvertToOutput(const std::vector<std::int16_t>& native, long rate, int channels) {
    std::unique_ptr<SDL_AudioStream, AudioStreamDeleter> converter(
        SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), static_cast<int>(rate), AUDIO_S16SYS,
                           kOutputChannels, kOutputRate));
    std::vector<std::int16_t> out;
    if (!converter) {
        return out;
    }
    const double growth =
        static_cast<double>(kOutputRate) * kOutputChannels / (static_cast<double>(rate) * channels);
    out.reserve(static_cast<std::size_t>(
        static_cast<double>(native.size() + kResamplerRunOutFrames * static_cast<std::size_t>(channels)) *
        growth));
    constexpr std::size_t kChunkSamples = 1 << 16;
    auto drain = [&] {
        const int available = SDL_AudioStreamAvailable(converter.get());
        if (available <= 0) {
            return;
        }
        const std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(available) / sizeof(std::int16_t));
        const int got = SDL_AudioStreamGet(converter.get(), out.data() + old, available);
        out.resize(old + static_cast<std::size_t>(std::max(got, 0)) / sizeof(std::int16_t));
    };
    for (std::size_t at = 0; at < native.size(); at += kChunkSamples) {
        const std::size_t count = std::min(kChunkSamples, native.size() - at);
        if (SDL_AudioStreamPut(converter.get(), native.data() + at,
                               static_cast<int>(count * sizeof(std::int16_t))) != 0) {
            return {};
        }
        drain();
    }
    // The resampler holds back the track's last few hundred frames as its
    // look-ahead, and flushing does not always hand them over. Silence pushed
    // after the track carries them out; what comes after them is cut off.
    const std::vector<std::int16_t> silence(kResamplerRunOutFrames * static_cast<std::size_t>(channels), 0);
    SDL_AudioStreamPut(converter.get(), silence.data(),
                       static_cast<int>(silence.size() * sizeof(std::int16_t)));
    SDL_AudioStreamFlush(converter.get());
    drain();
    const std::size_t nativeFrames = native.size() / static_cast<std::size_t>(channels);
    const std::size_t frames = static_cast<std::size_t>(static_cast<std::uint64_t>(nativeFrames) *
                                                        kOutputRate / static_cast<std::uint64_t>(rate));
    out.resize(std::min({out.size(), frames * kOutputChannels, kMaxStreamFrames * kOutputChannels}));
    return out;
}

// The whole track as interleaved 16-bit stereo at the output rate, without
// the encoder's delay and padding. Empty when nothing could be decoded; a
// damaged file gives whatever its readable frames hold.
std::vector<std::int16_t> DecodeMp3(const unsigned char* data, std::size_t size) {
    int error = MPG123_OK;
    Decoder decoder(mpg123_new(nullptr, &error));
    if (!decoder) {
        return {};
    }
    mpg123_handle* mh = decoder.get();
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    // Any MPEG rate and channel count, always as signed 16 bits.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    MemoryReader reader{data, size, 0};
    if (mpg123_replace_reader_handle(mh, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &reader) != MPG123_OK) {
        return {};
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
        channels > 2 || encoding != MPG123_ENC_SIGNED_16) {
        return {};
    }
    const std::size_t maxNativeFrames = static_cast<std::size_t>(static_cast<double>(kMaxStreamFrames) *
                                                                 static_cast<double>(rate) / kOutputRate);

    std::vector<std::int16_t> native;
    // An exact length up front spares the copies of a growing buffer. At the
    // standard bit rates no MPEG frame holds more than 24 sample frames per
    // byte, which bounds what a damaged length could ask for.
    if (mpg123_scan(mh) == MPG123_OK) {
        const off_t length = mpg123_length(mh);
        if (length > 0) {
            native.reserve(std::min({static_cast<std::size_t>(length), maxNativeFrames, size * 24}) *
                           static_cast<std::size_t>(channels));
        }
    }
    for (;;) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(mh, &frameNumber, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) {
            // A frame in another format can only be damage: the track ends before it.
            long newRate = 0;
            int newChannels = 0;
            int newEncoding = 0;
            if (mpg123_getformat(mh, &newRate, &newChannels, &newEncoding) != MPG123_OK || newRate != rate ||
                newChannels != channels || newEncoding != encoding) {
                break;
            }
            continue;
        }
        if (result != MPG123_OK) {
            break;  // the end, or damage the decoder cannot get past
        }
        const std::size_t samples = bytes / sizeof(std::int16_t);
        const std::size_t room = maxNativeFrames * static_cast<std::size_t>(channels) - native.size();
        const std::size_t taken = std::min(samples - samples % static_cast<std::size_t>(channels), room);
        const auto* decoded = reinterpret_cast<const std::int16_t*>(audio);
        native.insert(native.end(), decoded, decoded + taken);
        if (taken < samples) {
            break;
        }
    }
    if (rate == kOutputRate && channels == kOutputChannels) {
        return native;
    }
    return ConvertToOutput(native, rate, channels);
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
            samples = DecodeMp3(static_cast<const unsigned char*>(file), length);
        } else {
            std::vector<unsigned char> bytes;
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
    if (stream->frame.load() >= stream->frames) {
        stream->frame.store(0);
    }
    engine.firstOutputNs.store(-1);
    engine.playNs.store(NowNs());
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
    stream->frame.store(frame, std::memory_order_release);
    return 1;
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
    }
    return stats;
}

}  // namespace platform
