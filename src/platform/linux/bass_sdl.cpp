// The audio driver on SDL2 audio: tracks decoded in full by DecodeMp3 when
// their streams are created, and an output device whose callback has the
// mixer (audio_mixer.h) make each period. The voices are the mixer's.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/audio_driver.h"
#include "platform/audio_mixer.h"
#include "platform/linux/sdl_internal.h"
#include "platform/mp3_decoder.h"

namespace platform::audio_driver {
namespace {

constexpr Uint16 kPeriodFrames = 1024;  // 23 ms: a short start delay, and room for a busy renderer
constexpr std::size_t kFrameBytes = kMp3OutputChannels * sizeof(std::int16_t);

// Runs on SDL's audio thread once per period.
void MixPeriod(void* /*userdata*/, Uint8* out, int length) {
    audio_mixer::MixPeriod(reinterpret_cast<std::int16_t*>(out),
                           static_cast<std::size_t>(length) / kFrameBytes);
}

// The driver's state: SDL's audio and the open device. Closed when the
// program ends too.
struct Device {
    bool audioStarted = false;  // SDL's audio subsystem
    SDL_AudioDeviceID id = 0;

    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device() { Close(); }

    // The device goes first: closing it waits for the mixer, which may be
    // reading the voices.
    void Close() {
        if (id != 0) {
            SDL_CloseAudioDevice(id);
            id = 0;
        }
        if (audioStarted) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audioStarted = false;
        }
        audio_mixer::Stop();
    }
};

Device& GetDevice() {
    static Device device;
    return device;
}

}  // namespace

bool Open() {
    Device& device = GetDevice();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kMp3OutputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kMp3OutputChannels;
    wanted.samples = kPeriodFrames;
    wanted.callback = MixPeriod;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the
    // mixer always works in the tracks' own format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device.audioStarted = true;
    device.id = id;
    audio_mixer::Start(obtained.samples);
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void Close() { GetDevice().Close(); }

int Decode(const std::uint8_t* data, std::size_t size, double& frames) {
    std::vector<std::int16_t> samples = DecodeMp3(data, size);
    if (samples.size() < kMp3OutputChannels) {
        return 0;
    }
    frames = static_cast<double>(samples.size() / kMp3OutputChannels);
    return audio_mixer::Add(std::move(samples));
}

double Position(int voice) { return static_cast<double>(audio_mixer::Position(voice)); }

void Play(int voice, bool fromStart) { audio_mixer::Play(voice, fromStart); }

void MoveTo(int voice, std::uint32_t frame) { audio_mixer::MoveTo(voice, frame); }

bool Pause(int voice) { return audio_mixer::Pause(voice); }

void LockDevice() {
    if (GetDevice().id != 0) {
        SDL_LockAudioDevice(GetDevice().id);
    }
}

void UnlockDevice() {
    if (GetDevice().id != 0) {
        SDL_UnlockAudioDevice(GetDevice().id);
    }
}

}  // namespace platform::audio_driver
