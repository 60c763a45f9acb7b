// The forge's sound track, checked the way a listener's tools would see it:
// decoded from the MP3 it writes, measured for length, level and loudness,
// and for an arrangement that follows the show's timetable. The synth's own
// building blocks that the mastering depends on are checked first.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "forge/forge.h"
#include "forge/loudness.h"
#include "forge/music.h"
#include "forge/synth.h"
#include "support/headless_gl.h"

namespace {

namespace fs = std::filesystem;
using forge::music::kFrames;
using forge::music::kSampleRate;

constexpr double kPi = 3.14159265358979323846;

double ToDb(double amplitude) { return 20.0 * std::log10(amplitude); }

// ---- Building blocks ----

TEST(SynthLoudness, MatchesTheReferenceToneAndGatesSilence) {
    // A 1 kHz tone at -23 dBFS in both channels reads -23 LUFS.
    const std::size_t frames = 10 * kSampleRate;
    std::vector<float> left(frames), right(frames);
    const double amplitude = std::pow(10.0, -23.0 / 20.0);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = right[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * 1000.0 * i / kSampleRate));
    }
    EXPECT_NEAR(forge::IntegratedLoudness(left.data(), right.data(), frames, kSampleRate), -23.0, 0.1);

    // Silence added after the tone is gated out and does not pull the reading down.
    std::vector<float> longerLeft = left, longerRight = right;
    longerLeft.resize(3 * frames, 0.0f);
    longerRight.resize(3 * frames, 0.0f);
    EXPECT_NEAR(forge::IntegratedLoudness(longerLeft.data(), longerRight.data(), 3 * frames, kSampleRate),
                -23.0, 0.1);

    // Nothing to measure: silence, and less than one 400 ms block.
    const std::vector<float> silence(frames, 0.0f);
    EXPECT_TRUE(std::isinf(forge::IntegratedLoudness(silence.data(), silence.data(), frames, kSampleRate)));
    EXPECT_TRUE(
        std::isinf(forge::IntegratedLoudness(left.data(), right.data(), kSampleRate / 4, kSampleRate)));
}

TEST(SynthLimiter, KeepsEveryPeakUnderTheCeilingAndLeavesQuietPartsAlone) {
    // A quiet tone with one loud burst from 0.5 s to 0.6 s.
    forge::synth::Stereo signal(2 * kSampleRate);
    forge::synth::Noise noise(7);
    const std::size_t burstStart = kSampleRate / 2, burstEnd = kSampleRate * 6 / 10;
    for (std::size_t i = 0; i < signal.Frames(); ++i) {
        const bool burst = i >= burstStart && i < burstEnd;
        const float tone = 0.1f * static_cast<float>(std::sin(2.0 * kPi * 220.0 * i / kSampleRate));
        signal.left[i] = tone + (burst ? 1.8f * noise.Next() : 0.0f);
        signal.right[i] = tone - (burst ? 1.5f * noise.Next() : 0.0f);
    }
    const forge::synth::Stereo before = signal;
    forge::synth::LimitPeaks(signal, 0.5f, 88, 0.05);
    float peak = 0.0f;
    for (std::size_t i = 0; i < signal.Frames(); ++i) {
        peak = std::max({peak, std::fabs(signal.left[i]), std::fabs(signal.right[i])});
    }
    EXPECT_LE(peak, 0.5f);
    EXPECT_GT(peak, 0.45f);
    // Before the look-ahead reaches the burst, and well after the release,
    // the tone comes through unchanged.
    for (std::size_t i : {burstStart - 200, burstEnd + kSampleRate / 2, signal.Frames() - 1}) {
        EXPECT_NEAR(signal.left[i], before.left[i], 1e-3f) << i;
    }
    // The gain comes down ahead of the burst rather than cutting in at its first sample.
    EXPECT_LT(std::fabs(signal.left[burstStart - 10]), std::fabs(before.left[burstStart - 10]) + 1e-6f);
}

TEST(SynthEnvelope, StartsAndEndsAtZeroWhateverTheGate) {
    for (std::size_t gate : {0u, 10u, 100u, 5000u}) {
        forge::synth::Envelope envelope(0.01, 0.1, 0.5, 0.02, gate);
        std::vector<float> values;
        for (std::size_t i = 0; i < envelope.Length() + 5; ++i) {
            values.push_back(envelope.Next());
        }
        EXPECT_EQ(values.front(), 0.0f) << gate;
        EXPECT_EQ(values[envelope.Length() - 1], 0.0f) << gate;
        EXPECT_EQ(values.back(), 0.0f) << gate;
        float largestStep = 0.0f;
        for (std::size_t i = 1; i < values.size(); ++i) {
            largestStep = std::max(largestStep, std::fabs(values[i] - values[i - 1]));
        }
        // No jump bigger than the attack's slope: notes neither start nor stop with a click.
        EXPECT_LE(largestStep, 1.0f / 441.0f + 1e-6f) << gate;
    }
}

// ---- The track ----

struct Decoded {
    long rate = 0;
    int channels = 0;
    std::vector<float> left, right;
    std::string error;
};

Decoded DecodeMp3(const fs::path& path, bool gapless) {
    Decoded out;
    mpg123_init();
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &error),
                                                                    mpg123_delete);
    if (!handle) {
        out.error = "mpg123_new failed";
        return out;
    }
    mpg123_param(handle.get(), gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    // Floats at whatever rate and channel count the file has.
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
        out.error = "cannot open " + path.string();
        return out;
    }
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &out.rate, &out.channels, &encoding) != MPG123_OK ||
        encoding != MPG123_ENC_FLOAT_32) {
        out.error = "no float output";
        return out;
    }
    std::vector<float> buffer(16384);
    for (;;) {
        std::size_t bytes = 0;
        const int result = mpg123_read(handle.get(), buffer.data(), buffer.size() * sizeof(float), &bytes);
        const std::size_t samples = bytes / sizeof(float);
        const std::size_t step = out.channels == 2 ? 2 : 1;
        for (std::size_t i = 0; i + step <= samples; i += step) {
            out.left.push_back(buffer[i]);
            out.right.push_back(buffer[i + step - 1]);
        }
        if (result == MPG123_DONE) {
            break;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            out.error = mpg123_strerror(handle.get());
            break;
        }
    }
    mpg123_close(handle.get());
    return out;
}

struct EbuReading {
    double integrated = NAN;
    double truePeak = NAN;
    std::string log;
};

// Measures with ffmpeg's loudness meter: an implementation independent of ours.
EbuReading MeasureWithFfmpeg(const fs::path& path) {
    EbuReading reading;
    const std::string command = "ffmpeg -nostdin -nostats -hide_banner -i '" + path.string() +
                                "' -filter_complex ebur128=peak=true -f null - 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return reading;
    }
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        reading.log.append(chunk, got);
    }
    pclose(pipe);
    // The filter reports once per graph it was built into; the last is the real run.
    const std::size_t summary = reading.log.rfind("Summary:");
    if (summary == std::string::npos) {
        return reading;
    }
    auto valueAfter = [&](const char* label) {
        const std::size_t at = reading.log.find(label, summary);
        return at == std::string::npos ? NAN
                                       : std::strtod(reading.log.c_str() + at + std::strlen(label), nullptr);
    };
    reading.integrated = valueAfter("I:");
    reading.truePeak = valueAfter("Peak:");
    return reading;
}

// The show's stretches, in seconds.
struct Stretch {
    const char* name;
    double start, end;
};
constexpr Stretch kIntro{"fade", 0.0, 2.0};
constexpr Stretch kFirstPicture{"first picture", 2.0, 6.0};
constexpr Stretch kBuild{"picture cycle", 6.0, 9.5};
constexpr Stretch kDrop{"blob entry", 9.5, 18.0};
constexpr Stretch kPanels{"panels", 18.0, 25.0};
constexpr Stretch kGlow{"glow", 25.0, 39.0};
constexpr Stretch kGreetings{"greetings", 39.0, 46.0};
constexpr Stretch kStars{"stars", 46.0, 54.0};
constexpr Stretch kHistory{"history", 54.0, 60.0};
constexpr Stretch kStarsAgain{"stars again", 60.0, 70.0};
constexpr Stretch kBlob{"blob", 70.0, 85.0};
constexpr Stretch kQuick{"quick cycles", 85.0, 88.0};
constexpr Stretch kCredits{"credits", 88.0, 96.0};
constexpr Stretch kFadeOut{"fade out", 101.0, 105.0};
constexpr Stretch kAll[] = {kIntro, kFirstPicture, kBuild,      kDrop, kPanels, kGlow,    kGreetings,
                            kStars, kHistory,      kStarsAgain, kBlob, kQuick,  kCredits, kFadeOut};

class ForgeMusicTest : public ::testing::Test {
protected:
    // The track the build forged into the show folder is the one examined;
    // the forge is run again only where a test says so.
    static void SetUpTestSuite() {
        directory = fs::temp_directory_path() / ("forge_music_test_" + std::to_string(getpid()));
        fs::create_directories(directory);
        file = fs::path(MORVENDEL_SHOW_DIR) / "data" / "qorvin.mp3";
        bytes = testsupport::ReadFile(file);
        decoded = DecodeMp3(file, true);
    }
    static void TearDownTestSuite() { fs::remove_all(directory); }

    static std::size_t At(double seconds) {
        return std::min(decoded.left.size(), static_cast<std::size_t>(seconds * kSampleRate));
    }
    static double Loudness(const Stretch& s) {
        return forge::IntegratedLoudness(decoded.left.data() + At(s.start),
                                         decoded.right.data() + At(s.start), At(s.end) - At(s.start),
                                         kSampleRate);
    }

    static inline fs::path directory;
    static inline fs::path file;
    static inline std::vector<unsigned char> bytes;
    static inline Decoded decoded;
};

TEST_F(ForgeMusicTest, DecodesToTheWholeShowInStereoAt44100) {
    ASSERT_FALSE(bytes.empty()) << file;
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.rate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_GE(decoded.left.size(), static_cast<std::size_t>(105 * kSampleRate));
    // Constant 192 kbps: the size follows from the length.
    const double seconds = static_cast<double>(decoded.left.size()) / kSampleRate;
    EXPECT_NEAR(static_cast<double>(bytes.size()), seconds * 192000.0 / 8.0, 192000.0 / 8.0 * 0.2);
}

TEST_F(ForgeMusicTest, GaplessTagTrimsTheEncoderDelayAndPadding) {
    ASSERT_GE(bytes.size(), 200u);
    // The first frame is the info frame: an MPEG-1 layer III header, then the
    // tag naming the encoder with its delay and padding.
    EXPECT_EQ(bytes[0], 0xff);
    EXPECT_EQ(bytes[1] & 0xe0, 0xe0);
    const std::string head(bytes.begin(), bytes.begin() + 200);
    EXPECT_NE(head.find("Info"), std::string::npos);
    EXPECT_NE(head.find("LAME"), std::string::npos);
    // With the tag honoured the decoder returns exactly the synthesized samples;
    // without it, the encoder's silence is still there.
    EXPECT_EQ(decoded.left.size(), kFrames);
    const Decoded raw = DecodeMp3(file, false);
    EXPECT_GT(raw.left.size(), kFrames + 576);
}

TEST_F(ForgeMusicTest, EveryRunGivesTheSameBytesAndTheDecodedSoundIsTheSynthesizedOne) {
    // Made again here, in another process than the build's forge.
    ASSERT_TRUE(forge::MakeMusic(directory));
    EXPECT_TRUE(testsupport::ReadFile(directory / "qorvin.mp3") == bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1)
        << "a temporary file was left behind";

    const forge::synth::Stereo pcm = forge::music::Synthesize();
    ASSERT_EQ(pcm.Frames(), kFrames);
    std::vector<unsigned char> again;
    ASSERT_TRUE(forge::music::EncodeMp3(pcm, again));
    EXPECT_TRUE(again == bytes);
    // Sample for sample aligned: the beats fall where they were synthesized.
    ASSERT_EQ(decoded.left.size(), pcm.Frames());
    double signal = 0.0, error = 0.0;
    for (std::size_t i = 0; i < pcm.Frames(); ++i) {
        signal += pcm.left[i] * pcm.left[i] + pcm.right[i] * pcm.right[i];
        const double dl = pcm.left[i] - decoded.left[i], dr = pcm.right[i] - decoded.right[i];
        error += dl * dl + dr * dr;
    }
    EXPECT_GT(10.0 * std::log10(signal / error), 20.0);
}

TEST_F(ForgeMusicTest, PeaksStayBelowMinusOneDbfs) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < decoded.left.size(); ++i) {
        peak = std::max({peak, std::fabs(decoded.left[i]), std::fabs(decoded.right[i])});
    }
    EXPECT_LE(ToDb(peak), -1.0);
    EXPECT_GT(ToDb(peak), -4.0) << "the limiter should be working near its ceiling";
}

TEST_F(ForgeMusicTest, LoudnessIsMinusFourteenLufsByAnIndependentMeter) {
    const EbuReading reading = MeasureWithFfmpeg(file);
    ASSERT_FALSE(std::isnan(reading.integrated)) << reading.log;
    EXPECT_NEAR(reading.integrated, forge::music::kTargetLoudness, 1.0);
    EXPECT_LE(reading.truePeak, -1.0);
    // Our own meter, which the forge normalises with, agrees with it, and the
    // decoded track lands on the target.
    const double ours = forge::IntegratedLoudness(decoded.left.data(), decoded.right.data(),
                                                  decoded.left.size(), kSampleRate);
    EXPECT_NEAR(ours, reading.integrated, 0.2);
    EXPECT_NEAR(ours, forge::music::kTargetLoudness, 0.2);
}

TEST_F(ForgeMusicTest, EncoderGainIsWhatTheMixMakesUpFor) {
    forge::synth::Stereo tone(3 * kSampleRate);
    for (std::size_t i = 0; i < tone.Frames(); ++i) {
        tone.left[i] = 0.25f * static_cast<float>(std::sin(2.0 * kPi * 440.0 * i / kSampleRate));
        tone.right[i] = 0.25f * static_cast<float>(std::sin(2.0 * kPi * 3000.0 * i / kSampleRate));
    }
    std::vector<unsigned char> mp3;
    ASSERT_TRUE(forge::music::EncodeMp3(tone, mp3));
    const fs::path path = directory / "tone.mp3";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
    const Decoded back = DecodeMp3(path, true);
    ASSERT_EQ(back.left.size(), tone.Frames());
    for (const auto& [in, out] : {std::pair{&tone.left, &back.left}, std::pair{&tone.right, &back.right}}) {
        double before = 0.0, after = 0.0;
        for (std::size_t i = kSampleRate / 2; i < tone.Frames() - kSampleRate / 2; ++i) {
            before += (*in)[i] * (*in)[i];
            after += (*out)[i] * (*out)[i];
        }
        EXPECT_NEAR(10.0 * std::log10(after / before), forge::music::kEncoderGainDb, 0.05);
    }
}

TEST_F(ForgeMusicTest, HasNoDcOffset) {
    for (const Stretch& s : kAll) {
        double left = 0.0, right = 0.0;
        for (std::size_t i = At(s.start); i < At(s.end); ++i) {
            left += decoded.left[i];
            right += decoded.right[i];
        }
        const double count = static_cast<double>(At(s.end) - At(s.start));
        EXPECT_LT(std::fabs(left / count), 2e-3) << s.name;
        EXPECT_LT(std::fabs(right / count), 2e-3) << s.name;
    }
}

// A click is a jump between neighbouring samples far larger than the jumps
// around it on both sides (a sudden onset only has busy samples after it).
std::size_t CountClicks(const std::vector<float>& x) {
    constexpr std::size_t kWindow = 256;
    if (x.size() < 2 * kWindow + 2) {
        return 0;
    }
    std::vector<double> prefix(x.size(), 0.0);  // prefix[i]: sum of squared steps up to step i
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double d = x[i] - x[i - 1];
        prefix[i] = prefix[i - 1] + d * d;
    }
    std::size_t clicks = 0;
    for (std::size_t i = kWindow + 1; i + kWindow < x.size(); ++i) {
        const double step = std::fabs(x[i] - x[i - 1]);
        if (step < 0.02) {
            continue;
        }
        const double before = std::sqrt((prefix[i - 1] - prefix[i - 1 - kWindow]) / kWindow);
        const double after = std::sqrt((prefix[i + kWindow] - prefix[i]) / kWindow);
        if (step > 8.0 * std::max(before, after)) {
            ++clicks;
            i += kWindow;
        }
    }
    return clicks;
}

TEST_F(ForgeMusicTest, HasNoClicks) {
    EXPECT_EQ(CountClicks(decoded.left), 0u);
    EXPECT_EQ(CountClicks(decoded.right), 0u);
    // The detector does find a cut-in step in the same music.
    std::vector<float> damaged(decoded.left.begin() + static_cast<std::ptrdiff_t>(At(40.0)),
                               decoded.left.begin() + static_cast<std::ptrdiff_t>(At(45.0)));
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 2000; ++i) {
        damaged[i] += 0.1f;
    }
    EXPECT_EQ(CountClicks(damaged), 2u);
}

TEST_F(ForgeMusicTest, LoudnessRisesAndFallsWithTheShow) {
    for (const Stretch& s : kAll) {
        std::printf("  %-14s %6.1f LUFS\n", s.name, Loudness(s));
    }
    // The opening builds up to the blob's entry.
    EXPECT_LT(Loudness(kIntro) + 3.0, Loudness(kFirstPicture));
    EXPECT_LT(Loudness(kFirstPicture) + 3.0, Loudness(kBuild));
    EXPECT_LT(Loudness(kBuild), Loudness(kDrop));
    // The greetings are a breakdown; the history picture a quiet interlude.
    EXPECT_LT(Loudness(kGreetings) + 5.0, Loudness(kGlow));
    EXPECT_LT(Loudness(kHistory) + 3.0, Loudness(kStars));
    EXPECT_LT(Loudness(kHistory) + 3.0, Loudness(kStarsAgain));
    // The blob's second visit is the fullest part.
    for (const Stretch& s : kAll) {
        if (s.start != kBlob.start) {
            EXPECT_GT(Loudness(kBlob), Loudness(s)) << s.name;
        }
    }
    // The credits fade out; the show's last second is (nearly) silent.
    EXPECT_GT(Loudness(kCredits), Loudness(kFadeOut) + 10.0);
    float tail = 0.0f;
    for (std::size_t i = At(105.5); i < decoded.left.size(); ++i) {
        tail = std::max({tail, std::fabs(decoded.left[i]), std::fabs(decoded.right[i])});
    }
    EXPECT_LT(tail, 1e-3f);
}

// Energy per band (dB, mean square of the mid signal) through fourth-order filters.
struct Bands {
    double low, mid, high;  // below 150 Hz, 150 Hz to 2 kHz, above 6 kHz
};

Bands MeasureBands(const std::vector<float>& left, const std::vector<float>& right, std::size_t from,
                   std::size_t to) {
    struct Filter {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        double Run(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    auto make = [](double hz, bool highPass) {
        const double w = 2.0 * kPi * hz / kSampleRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * 0.7071);
        const double a0 = 1.0 + alpha;
        const double b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        const double b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
        return Filter{b0, b1, b0, -2.0 * c / a0, (1.0 - alpha) / a0};
    };
    Filter low1 = make(150, false), low2 = make(150, false);
    Filter midHigh1 = make(150, true), midHigh2 = make(150, true), midLow1 = make(2000, false),
           midLow2 = make(2000, false);
    Filter high1 = make(6000, true), high2 = make(6000, true);
    double low = 0, mid = 0, high = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double x = 0.5 * (left[i] + right[i]);
        const double l = low2.Run(low1.Run(x));
        const double m = midLow2.Run(midLow1.Run(midHigh2.Run(midHigh1.Run(x))));
        const double h = high2.Run(high1.Run(x));
        low += l * l, mid += m * m, high += h * h;
    }
    const double n = static_cast<double>(to - from);
    return {10 * std::log10(low / n + 1e-20), 10 * std::log10(mid / n + 1e-20),
            10 * std::log10(high / n + 1e-20)};
}

TEST_F(ForgeMusicTest, SpectrumFollowsTheArrangement) {
    auto bands = [&](const Stretch& s) {
        return MeasureBands(decoded.left, decoded.right, At(s.start), At(s.end));
    };
    for (const Stretch& s : kAll) {
        const Bands b = bands(s);
        std::printf("  %-14s low %6.1f  mid %6.1f  high %6.1f dB\n", s.name, b.low, b.mid, b.high);
    }
    // Under the fade only pads swell: no kick or bass yet.
    EXPECT_LT(bands(kIntro).low + 10.0, bands(kIntro).mid);
    // The picture cycle brings in the hats.
    EXPECT_GT(bands(kBuild).high, bands(kFirstPicture).high + 10.0);
    // Full sections: kick and bass carry the bottom, hats the top, and no band swamps the others.
    for (const Stretch& s : {kDrop, kPanels, kGlow, kBlob}) {
        const Bands b = bands(s);
        EXPECT_GT(b.low, b.mid) << s.name;
        EXPECT_LT(b.low, b.mid + 15.0) << s.name;
        EXPECT_GT(b.high, b.mid - 20.0) << s.name;
    }
    // The breakdown drops the kick and the bass line.
    EXPECT_LT(bands(kGreetings).low + 10.0, bands(kGlow).low);
}

TEST_F(ForgeMusicTest, KicksLandOnTheHalfSecondGrid) {
    // Low band energy in the 40 ms after each beat against the 40 ms before
    // it, over the stretches with a kick on every beat.
    const std::size_t window = At(0.04);
    std::vector<double> low(decoded.left.size());
    {
        const double w = 2.0 * kPi * 120.0 / kSampleRate;
        const double a = w / (1.0 + w);
        double state1 = 0.0, state2 = 0.0;
        for (std::size_t i = 0; i < low.size(); ++i) {
            state1 += a * (0.5 * (decoded.left[i] + decoded.right[i]) - state1);
            state2 += a * (state1 - state2);
            low[i] = state2 * state2;
        }
    }
    for (const Stretch& s : {kDrop, kPanels, kGlow, kBlob}) {
        std::size_t late = 0, beats = 0;
        for (double t = std::ceil(s.start * 2.0) / 2.0; t < s.end; t += 0.5) {
            const std::size_t beat = static_cast<std::size_t>(t * 2.0) * forge::music::kSamplesPerBeat;
            double before = 0.0, after = 0.0;
            for (std::size_t i = 0; i < window; ++i) {
                before += low[beat - window + i];
                after += low[beat + i];
            }
            ++beats;
            late += after > 2.0 * before ? 0 : 1;
        }
        EXPECT_EQ(late, 0u) << s.name << " (" << beats << " beats)";
    }
}

}  // namespace
