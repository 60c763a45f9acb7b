// The mixer for devices that ask for periods. A voice's samples are fixed
// once it is published, so a period only copies and sums: its state that
// changes (the place and whether it plays) is atomic.
#include "platform/audio_mixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/bass_testing.h"

namespace platform::audio_mixer {
namespace {

constexpr int kChannels = 2;

// A voice's place: the next frame to play in the low bits, and above them a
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

struct Voice {
    std::vector<std::int16_t> samples;  // fixed once published
    std::size_t frames = 0;
    Cursor cursor;  // the next frame to play
    std::atomic<bool> playing{false};
};

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The mixer's state. Nothing in it needs destroying, so a device that is
// still running while the program's statics go away reads valid memory; the
// voices are freed by Stop once the device is closed.
struct Mixer {
    std::array<std::atomic<Voice*>, kMaxVoices> voices{};
    std::atomic<int> periodFrames{0};
    std::atomic<std::int64_t> playNs{0};
    std::atomic<std::int64_t> firstOutputNs{-1};
    std::atomic<std::int64_t> firstOutputFrame{-1};  // where that period took the voice up
};
static_assert(std::is_trivially_destructible_v<Mixer>);

Mixer& GetMixer() {
    static Mixer mixer;
    return mixer;
}

Voice* Find(int voice) {
    if (voice < 1 || voice > kMaxVoices) {
        return nullptr;
    }
    return GetMixer().voices[static_cast<std::size_t>(voice) - 1].load(std::memory_order_acquire);
}

}  // namespace

void Start(int periodFrames) { GetMixer().periodFrames.store(periodFrames); }

void Stop() {
    Mixer& mixer = GetMixer();
    for (auto& slot : mixer.voices) {
        delete slot.exchange(nullptr);
    }
    mixer.periodFrames = 0;
    mixer.playNs = 0;
    mixer.firstOutputNs = -1;
    mixer.firstOutputFrame = -1;
}

int Add(std::vector<std::int16_t> samples) {
    Mixer& mixer = GetMixer();
    const auto free = std::find_if(mixer.voices.begin(), mixer.voices.end(),
                                   [](const std::atomic<Voice*>& slot) { return slot.load() == nullptr; });
    if (free == mixer.voices.end()) {
        return 0;
    }
    auto voice = std::make_unique<Voice>();
    voice->frames = samples.size() / kChannels;
    voice->samples = std::move(samples);
    free->store(voice.release(), std::memory_order_release);
    return static_cast<int>(free - mixer.voices.begin()) + 1;
}

std::size_t Position(int voice) {
    const Voice* found = Find(voice);
    return found != nullptr ? found->cursor.Frame() : 0;
}

void Play(int voice, bool fromStart) {
    Voice* found = Find(voice);
    if (found == nullptr) {
        return;
    }
    if (fromStart) {
        found->cursor.MoveTo(0);
    }
    // Statistics for the next period that carries a voice.
    Mixer& mixer = GetMixer();
    mixer.firstOutputNs.store(-1);
    mixer.firstOutputFrame.store(-1);
    mixer.playNs.store(NowNs());
    // Published after the position: the first period that sees the voice
    // playing sees where it was put.
    found->playing.store(true, std::memory_order_release);
}

void MoveTo(int voice, std::size_t frame) {
    if (Voice* found = Find(voice)) {
        found->cursor.MoveTo(frame);
    }
}

bool Pause(int voice) {
    Voice* found = Find(voice);
    if (found == nullptr || !found->playing.load()) {
        return false;
    }
    found->playing.store(false, std::memory_order_release);
    return true;
}

void MixPeriod(std::int16_t* out, std::size_t frames) {
    Mixer& mixer = GetMixer();
    std::fill(out, out + frames * kChannels, std::int16_t{0});
    std::int64_t carriedFrom = -1;
    for (auto& slot : mixer.voices) {
        Voice* voice = slot.load(std::memory_order_acquire);
        if (voice == nullptr || !voice->playing.load(std::memory_order_acquire)) {
            continue;
        }
        const std::uint64_t seen = voice->cursor.Load();
        const std::size_t start = Cursor::FrameOf(seen);
        if (start >= voice->frames) {
            continue;
        }
        const std::size_t count = std::min(frames, voice->frames - start);
        const std::int16_t* source = voice->samples.data() + start * kChannels;
        for (std::size_t i = 0; i < count * kChannels; ++i) {
            const int sum = out[i] + source[i];
            out[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
        }
        // A move made while this period was mixed wins over the advance.
        voice->cursor.Advance(seen, count);
        if (carriedFrom < 0) {
            carriedFrom = static_cast<std::int64_t>(start);
        }
    }
    if (carriedFrom >= 0 && mixer.firstOutputNs.load(std::memory_order_relaxed) < 0) {
        std::int64_t none = -1;
        if (mixer.firstOutputNs.compare_exchange_strong(none, NowNs())) {
            mixer.firstOutputFrame.store(carriedFrom, std::memory_order_relaxed);
        }
    }
}

}  // namespace platform::audio_mixer

namespace platform {

AudioStatsForTesting GetAudioStatsForTesting() {
    const audio_mixer::Mixer& mixer = audio_mixer::GetMixer();
    AudioStatsForTesting stats;
    stats.periodFrames = mixer.periodFrames.load();
    const std::int64_t first = mixer.firstOutputNs.load();
    if (first >= 0) {
        stats.playToFirstOutputNs = first - mixer.playNs.load();
        stats.firstOutputFrame = mixer.firstOutputFrame.load();
    }
    return stats;
}

}  // namespace platform
