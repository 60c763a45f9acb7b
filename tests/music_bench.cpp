// What starting the music costs: decoding a show-length track when its stream
// is created, and the delay from starting the stream to the first period of
// output that carries it. Runs on SDL's dummy audio driver, which takes one
// period every 23 ms like a real device.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bass.h"
#include "platform/bass_testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Something like music for the encoder: a few moving tones over soft noise,
// so that the frames are as busy as a real track's.
std::vector<short> MakeTrack(double seconds) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<short> pcm;
    pcm.reserve(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double beat = 0.5 + 0.5 * std::cos(2 * kPi * 2 * t);
        const double left = 0.3 * std::sin(2 * kPi * (220 + 20 * std::sin(t)) * t) * beat +
                            0.15 * std::sin(2 * kPi * 1760 * t) + noise(random);
        const double right = 0.3 * std::sin(2 * kPi * 330 * t) * (1 - beat) +
                             0.1 * std::sin(2 * kPi * 3520 * t) + noise(random);
        pcm.push_back(static_cast<short>(std::lround(left * 32767)));
        pcm.push_back(static_cast<short>(std::lround(right * 32767)));
    }
    return pcm;
}

std::vector<unsigned char> Encode(std::vector<short> pcm, int kbps) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, kRate);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 5);
    lame_set_write_id3tag_automatic(lame, 0);
    lame_init_params(lame);
    const int frames = static_cast<int>(pcm.size() / 2);
    std::vector<unsigned char> mp3(static_cast<std::size_t>(frames) * 5 / 4 + 16384);
    int size =
        lame_encode_buffer_interleaved(lame, pcm.data(), frames, mp3.data(), static_cast<int>(mp3.size()));
    size += lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
    mp3.resize(static_cast<std::size_t>(size));
    unsigned char tag[4096];
    const std::size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    std::copy(tag, tag + tagSize, mp3.begin());
    lame_close(lame);
    return mp3;
}

// Made once: a show-length track and a short one.
struct Tracks {
    fs::path dir;
    fs::path full;    // 105 s, 192 kbps stereo
    fs::path short_;  // 2 s
    Tracks() {
        char pattern[] = "/tmp/music_bench.XXXXXX";
        dir = mkdtemp(pattern);
        full = dir / "full.mp3";
        short_ = dir / "short.mp3";
        for (const auto& [path, seconds] : {std::pair{full, 105.0}, std::pair{short_, 2.0}}) {
            const auto mp3 = Encode(MakeTrack(seconds), 192);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
        }
    }
    ~Tracks() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

const Tracks& GetTracks() {
    static const Tracks tracks;
    return tracks;
}

void InitOrSkip(benchmark::State& state) {
    if (platform::BASS_Init(1, kRate, 0, nullptr, nullptr) == 0) {
        state.SkipWithError("no audio device");
    }
}

// BASS_StreamCreateFile on a 105 s track: read, decode in full, trim.
void BM_CreateShowLengthStream(benchmark::State& state) {
    const std::string path = GetTracks().full.string();
    for (auto _ : state) {
        state.PauseTiming();
        InitOrSkip(state);
        state.ResumeTiming();
        const platform::HSTREAM stream =
            platform::BASS_StreamCreateFile(0, path.c_str(), 0, 0, platform::BASS_MP3_SETPOS);
        state.PauseTiming();
        if (stream == 0) {
            state.SkipWithError("stream not created");
        }
        platform::ShutdownAudioForTesting();
        state.ResumeTiming();
    }
    state.counters["mp3_bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_CreateShowLengthStream)->Unit(benchmark::kMillisecond)->Iterations(8);

// BASS_StreamPlay to the first period that carries the stream: on average
// half a period, at most one.
void BM_PlayToFirstOutput(benchmark::State& state) {
    const std::string path = GetTracks().short_.string();
    double worst = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        InitOrSkip(state);
        const platform::HSTREAM stream = platform::BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        // A few periods in, so that the start falls anywhere within one.
        std::this_thread::sleep_for(std::chrono::microseconds(50000 + 997 * runs % 23000));
        platform::BASS_StreamPlay(stream, 0, 0);
        platform::AudioStatsForTesting stats;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while ((stats = platform::GetAudioStatsForTesting()).playToFirstOutputNs < 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        platform::ShutdownAudioForTesting();
        if (stats.playToFirstOutputNs < 0) {
            state.SkipWithError("the stream never reached the output");
            break;
        }
        const double seconds = static_cast<double>(stats.playToFirstOutputNs) * 1e-9;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        total += seconds;
        ++runs;
        state.counters["period_frames"] = stats.periodFrames;
    }
    state.counters["mean_ms"] = runs > 0 ? total / runs * 1e3 : 0;
    state.counters["max_ms"] = worst * 1e3;
}
BENCHMARK(BM_PlayToFirstOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    GetTracks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
