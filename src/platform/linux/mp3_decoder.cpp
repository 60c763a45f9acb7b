// MP3 tracks through libmpg123 (gapless), converted to the output format with
// SDL's resampler when the file has another rate or channel count.
#include "platform/mp3_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/linux/sdl_internal.h"

namespace platform {
namespace {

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
                           kMp3OutputChannels, kMp3OutputRate));
    std::vector<std::int16_t> out;
    if (!converter) {
        return out;
    }
    const double growth =
        static_cast<double>(kMp3OutputRate) * kMp3OutputChannels / (static_cast<double>(rate) * channels);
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
                                                        kMp3OutputRate / static_cast<std::uint64_t>(rate));
    out.resize(std::min({out.size(), frames * kMp3OutputChannels, kMp3MaxFrames * kMp3OutputChannels}));
    return out;
}

}  // namespace

std::vector<std::int16_t> DecodeMp3(const std::uint8_t* data, std::size_t size) {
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
    const std::size_t maxNativeFrames = static_cast<std::size_t>(static_cast<double>(kMp3MaxFrames) *
                                                                 static_cast<double>(rate) / kMp3OutputRate);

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
    if (rate == kMp3OutputRate && channels == kMp3OutputChannels) {
        return native;
    }
    return ConvertToOutput(native, rate, channels);
}

}  // namespace platform
