// The forge's sound track, checked the way a listener's tools would see it:
// decoded from the MP3 it writes, measured for length, level and loudness,
// for an arrangement that follows the show's timetable, and for what makes
// it carry the show: room in the low end, a kick in tune that clicks, drops
// that hit, an event at every scene change, two phrases and a key lift. The
// synth's own building blocks that the mastering depends on are checked first.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "forge/arrangement.h"
#include "forge/forge.h"
#include "forge/loudness.h"
#include "forge/music.h"
#include "forge/synth.h"
#include "main/main_loop.h"
#include "main/scene_schedule.h"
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

    // Without a gate the same tone reads the same, but the silence counts:
    // a third as much energy is 4.8 LU less.
    EXPECT_NEAR(forge::UngatedLoudness(left.data(), right.data(), frames, kSampleRate), -23.0, 0.1);
    EXPECT_NEAR(forge::UngatedLoudness(longerLeft.data(), longerRight.data(), 3 * frames, kSampleRate),
                -23.0 - 10.0 * std::log10(3.0), 0.1);
    EXPECT_TRUE(std::isinf(forge::UngatedLoudness(silence.data(), silence.data(), frames, kSampleRate)));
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

double Seconds(std::uint32_t ms) { return ms / 1000.0; }

// A row of the show's timetable (2 to 15).
const TimetableRow& Row(int row) { return Timetable()[static_cast<std::size_t>(row - 2)]; }

// The show's stretches, in seconds, taken from its timetable.
struct Stretch {
    const char* name;
    double start, end;
};
// Rows first to last of the timetable.
Stretch Scenes(const char* name, int first, int last) {
    return {name, Seconds(Row(first).from), Seconds(Row(last).to)};
}
Stretch Scene(const char* name, int row) { return Scenes(name, row, row); }

const Stretch kIntro{"fade", 0.0, Seconds(kFadeEnd)};
const Stretch kFirstPicture = Scene("first picture", 2);
const Stretch kBuild = Scene("picture cycle", 3);
const Stretch kDrop = Scene("blob entry", 4);
const Stretch kPanels = Scene("panels", 5);
const Stretch kGlow = Scene("glow", 6);
const Stretch kGreetings = Scene("greetings", 7);
const Stretch kStars = Scene("stars", 8);
const Stretch kHistory = Scene("history", 9);
const Stretch kStarsAgain = Scene("stars again", 10);
const Stretch kBlob = Scene("blob", 11);
const Stretch kQuick = Scenes("quick cycles", 12, 14);
// The credits' first eight seconds, and the four before the show's end.
const Stretch kCredits{"credits", Seconds(Row(15).from), Seconds(Row(15).from) + 8.0};
const Stretch kFadeOut{"fade out", Seconds(kShowEnd) - 4.0, Seconds(kShowEnd)};
const Stretch kAll[] = {kIntro, kFirstPicture, kBuild,      kDrop, kPanels, kGlow,    kGreetings,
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
    EXPECT_GE(decoded.left.size(), static_cast<std::size_t>(Seconds(kShowEnd) * kSampleRate));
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
    std::vector<float> damaged(decoded.left.begin() + static_cast<std::ptrdiff_t>(At(55.0)),
                               decoded.left.begin() + static_cast<std::ptrdiff_t>(At(60.0)));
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
    EXPECT_LT(Loudness(kIntro) + 2.0, Loudness(kFirstPicture));
    EXPECT_LT(Loudness(kFirstPicture) + 2.0, Loudness(kBuild));
    EXPECT_LT(Loudness(kBuild), Loudness(kDrop));
    // The greetings are a breakdown; the history picture a quiet interlude.
    EXPECT_LT(Loudness(kGreetings) + 5.0, Loudness(kGlow));
    EXPECT_LT(Loudness(kHistory) + 2.0, Loudness(kStars));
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
    for (std::size_t i = At(Seconds(kShowEnd) + 0.5); i < decoded.left.size(); ++i) {
        tail = std::max({tail, std::fabs(decoded.left[i]), std::fabs(decoded.right[i])});
    }
    EXPECT_LT(tail, 1e-3f);
}

// A second-order filter section (RBJ designs) for the band measurements.
struct BandFilter {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    static BandFilter Make(double hz, bool highPass) {
        const double w = 2.0 * kPi * hz / kSampleRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * 0.7071);
        const double a0 = 1.0 + alpha;
        BandFilter f;
        f.b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        f.b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }
    double Run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The mid signal through a fourth-order band pass (either edge may be 0 for
// none), squared: the energy envelope of one band over the whole track.
std::vector<double> BandPower(const std::vector<float>& left, const std::vector<float>& right, double lowHz,
                              double highHz) {
    std::vector<BandFilter> chain;
    if (lowHz > 0) {
        chain.push_back(BandFilter::Make(lowHz, true));
        chain.push_back(BandFilter::Make(lowHz, true));
    }
    if (highHz > 0) {
        chain.push_back(BandFilter::Make(highHz, false));
        chain.push_back(BandFilter::Make(highHz, false));
    }
    std::vector<double> power(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        double x = 0.5 * (left[i] + right[i]);
        for (BandFilter& f : chain) {
            x = f.Run(x);
        }
        power[i] = x * x;
    }
    return power;
}

double MeanOver(const std::vector<double>& power, std::size_t from, std::size_t to) {
    return std::accumulate(power.begin() + static_cast<std::ptrdiff_t>(from),
                           power.begin() + static_cast<std::ptrdiff_t>(to), 0.0) /
           static_cast<double>(std::max<std::size_t>(1, to - from));
}

// Energy per band (dB, mean square of the mid signal) through fourth-order filters.
struct Bands {
    double low, mid, high;  // below 150 Hz, 150 Hz to 2 kHz, above 6 kHz
};

Bands MeasureBands(const std::vector<float>& left, const std::vector<float>& right, std::size_t from,
                   std::size_t to) {
    const std::vector<float> l(left.begin() + static_cast<std::ptrdiff_t>(from),
                               left.begin() + static_cast<std::ptrdiff_t>(to));
    const std::vector<float> r(right.begin() + static_cast<std::ptrdiff_t>(from),
                               right.begin() + static_cast<std::ptrdiff_t>(to));
    auto db = [&](double lowHz, double highHz) {
        return 10 * std::log10(MeanOver(BandPower(l, r, lowHz, highHz), 0, l.size()) + 1e-20);
    };
    return {db(0.0, 150.0), db(150.0, 2000.0), db(6000.0, 0.0)};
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

// ---- What makes the track carry the show ----

void Fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Power spectrum of one channel (or of the mid or side signal) over the
// given spans, Hann windows of `size` with half overlap, averaged; bin k is
// k × rate / size Hz. Spans shorter than a window are zero-padded.
enum class Channel { kBoth, kMid, kSide };
struct Span {
    std::size_t from, to;
};
std::vector<double> PowerSpectrum(const Decoded& d, const std::vector<Span>& spans, std::size_t size,
                                  Channel channel = Channel::kBoth) {
    std::vector<double> sum(size / 2 + 1, 0.0);
    std::vector<std::complex<double>> a(size), b(size);
    auto add = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = 0; i < size; ++i) {
            const double w =
                0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(size));
            const bool inside = i < count;
            const double l = inside ? d.left[from + i] : 0.0, r = inside ? d.right[from + i] : 0.0;
            const double first =
                channel == Channel::kSide ? 0.5 * (l - r) : (channel == Channel::kMid ? 0.5 * (l + r) : l);
            a[i] = w * first;
            b[i] = channel == Channel::kBoth ? w * r : 0.0;
        }
        Fft(a);
        if (channel == Channel::kBoth) {
            Fft(b);
        }
        for (std::size_t k = 0; k < sum.size(); ++k) {
            sum[k] += std::norm(a[k]) + (channel == Channel::kBoth ? std::norm(b[k]) : 0.0);
        }
    };
    for (const Span& span : spans) {
        if (span.to - span.from <= size) {
            add(span.from, span.to - span.from);
            continue;
        }
        for (std::size_t at = span.from; at + size <= span.to; at += size / 2) {
            add(at, size);
        }
    }
    return sum;
}

double BinHz(std::size_t bin, std::size_t size) {
    return static_cast<double>(bin) * kSampleRate / static_cast<double>(size);
}

double SumBand(const std::vector<double>& spectrum, std::size_t size, double lowHz, double highHz) {
    double sum = 0.0;
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
        if (BinHz(k, size) >= lowHz && BinHz(k, size) < highHz) {
            sum += spectrum[k];
        }
    }
    return sum;
}

// Twelve pitch classes (0 = A) of the 90 Hz to 2 kHz part of a spectrum,
// each bin credited to its nearest semitone.
using Chroma = std::array<double, 12>;
Chroma ChromaOf(const std::vector<double>& spectrum, std::size_t size) {
    Chroma chroma{};
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
        const double hz = BinHz(k, size);
        if (hz < 90.0 || hz > 2000.0) {
            continue;
        }
        const long semitone = std::lround(12.0 * std::log2(hz / 440.0));
        chroma[static_cast<std::size_t>(((semitone % 12) + 12) % 12)] += std::sqrt(spectrum[k]);
    }
    return chroma;
}

// Correlation of two profiles, `a` read `shift` semitones up. Each is taken
// about its own mean, so the even spread of the drums' noise does not count.
double Similarity(const Chroma& a, const Chroma& b, int shift = 0) {
    const double meanA = std::accumulate(a.begin(), a.end(), 0.0) / 12.0;
    const double meanB = std::accumulate(b.begin(), b.end(), 0.0) / 12.0;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        const double x = a[(i + static_cast<std::size_t>(shift + 12)) % 12] - meanA, y = b[i] - meanB;
        ab += x * y, aa += x * x, bb += y * y;
    }
    return ab / std::sqrt(aa * bb + 1e-30);
}

// The second star field up to the build six seconds in.
const Stretch kStarsAgainBeat{kStarsAgain.name, kStarsAgain.start, kStarsAgain.start + 6.0};

// The stretches with a steady beat.
const Stretch kBeatStretches[] = {kDrop, kPanels, kGlow, kStars, kStarsAgainBeat, kBlob};

// Every change of scene in the show's timetable, in seconds: where each row starts.
std::vector<double> SceneChanges() {
    std::vector<double> changes;
    for (const TimetableRow& row : Timetable()) {
        changes.push_back(Seconds(row.from));
    }
    return changes;
}

class ForgeMusicMixTest : public ForgeMusicTest {
protected:
    static double Lufs(double from, double to) {
        return forge::UngatedLoudness(decoded.left.data() + At(from), decoded.right.data() + At(from),
                                      At(to) - At(from), kSampleRate);
    }
    // Short-term loudness of the bar after `t` against the bar before.
    static double Lift(double t) { return Lufs(t, t + 2.0) - Lufs(t - 2.0, t); }
};

TEST_F(ForgeMusicMixTest, LowEndLeavesRoomAboveSixtyHertz) {
    constexpr std::size_t kSize = 8192;
    double below = 0.0, total = 0.0;
    for (const Stretch& s : kBeatStretches) {
        const std::vector<double> p = PowerSpectrum(decoded, {{At(s.start), At(s.end)}}, kSize);
        const double low = SumBand(p, kSize, 0.0, 60.0), all = SumBand(p, kSize, 0.0, 22050.0);
        std::printf("  %-12s below 60 Hz: %4.1f %% of the energy\n", s.name, 100.0 * low / all);
        EXPECT_LE(low / all, 0.35) << s.name;
        below += low;
        total += all;
    }
    std::printf("  beat sections below 60 Hz: %4.1f %%\n", 100.0 * below / total);
    EXPECT_LE(below / total, 0.35);
}

TEST_F(ForgeMusicMixTest, KickIsTunedToTheKeyAndClicksOnSmallSpeakers) {
    // Pitch: the settled body, from 100 to 240 ms after each beat (before the
    // off-beat bass), averaged over the first drop (A minor) and the climax
    // (a tone up, B minor).
    constexpr std::size_t kSize = 16384;
    struct Case {
        const char* name;
        double from, to, expectedHz;
    };
    for (const Case& c : {Case{"A minor drop", kDrop.start + 0.5, kDrop.end - 0.5, 55.0},
                          Case{"B minor climax", kBlob.start + 0.5, kBlob.end - 1.0, 61.735}}) {
        std::vector<Span> spans;
        for (double t = c.from; t < c.to; t += 0.5) {
            spans.push_back({At(t + 0.10), At(t + 0.24)});
        }
        const std::vector<double> p = PowerSpectrum(decoded, spans, kSize);
        std::size_t peak = 0;
        for (std::size_t k = 1; k < p.size(); ++k) {
            if (BinHz(k, kSize) >= 35.0 && BinHz(k, kSize) <= 90.0 && (peak == 0 || p[k] > p[peak])) {
                peak = k;
            }
        }
        // Parabolic interpolation between the neighbouring bins.
        const double l = std::log(p[peak - 1]), m = std::log(p[peak]), r = std::log(p[peak + 1]);
        const double hz = BinHz(peak, kSize) + 0.5 * (l - r) / (l - 2 * m + r) * BinHz(1, kSize);
        const double cents = 1200.0 * std::log2(hz / c.expectedHz);
        std::printf("  kick in the %s: %.1f Hz (%+.0f cents from the tonic)\n", c.name, hz, cents);
        EXPECT_LT(std::fabs(cents), 50.0) << c.name;
    }

    // The click, on the beats without a clap: what the first 15 ms add
    // between 2 and 5 kHz over the 35 ms before, against the body's energy
    // below 200 Hz in the first 100 ms. A kick that is all boom scores low
    // however loud it is.
    const std::vector<double> presence = BandPower(decoded.left, decoded.right, 2000.0, 5000.0);
    const std::vector<double> boom = BandPower(decoded.left, decoded.right, 0.0, 200.0);
    std::vector<double> clicks;
    for (const Stretch& s : kBeatStretches) {
        for (double t = s.start + 1.0; t + 0.5 < s.end; t += s.start == kStars.start ? 2.0 : 1.0) {
            const double added =
                MeanOver(presence, At(t), At(t + 0.015)) - MeanOver(presence, At(t - 0.04), At(t - 0.005));
            clicks.push_back(10.0 * std::log10(std::max(added, 1e-12) / MeanOver(boom, At(t), At(t + 0.1))));
        }
    }
    std::sort(clicks.begin(), clicks.end());
    const double median = clicks[clicks.size() / 2];
    std::printf("  the kicks' click against their body: median %.1f dB, lowest tenth %.1f dB (%zu beats)\n",
                median, clicks[clicks.size() / 10], clicks.size());
    EXPECT_GE(median, -18.0);
    EXPECT_GE(clicks[clicks.size() / 10], -21.0) << "one kick in ten or more has no audible click";
}

TEST_F(ForgeMusicMixTest, KicksStartWithinAMillisecondOfTheGrid) {
    // Beat k falls on k × 500 ms counted from the first sample. Per stretch
    // (the kick is tuned to each key; the stars' half-time groove is left
    // out), the average of the mid signal around the beats keeps the kick and
    // loses what is not on the grid: it must start on the beat. Each kick
    // must then line up with that average within a millisecond.
    const std::size_t span = At(0.03), ms = At(0.001);
    auto mid = [&](std::size_t i) { return 0.5 * (decoded.left[i] + decoded.right[i]); };
    double worst = 0.0, worstOnset = 0.0;
    std::size_t count = 0;
    for (const Stretch& s : kBeatStretches) {
        if (s.start == kStars.start) {
            continue;
        }
        std::vector<std::size_t> beats;
        for (double t = s.start; t < s.end - 0.25; t += 0.5) {
            beats.push_back(static_cast<std::size_t>(std::llround(t * 2.0)) * forge::music::kSamplesPerBeat);
        }
        std::vector<double> average(2 * span, 0.0);
        for (std::size_t beat : beats) {
            for (std::size_t i = 0; i < 2 * span; ++i) {
                average[i] += mid(beat - span + i) / static_cast<double>(beats.size());
            }
        }
        // Its onset: the first sample louder than four times anything in the
        // 20 ms that end 5 ms before the beat.
        double floor = 0.0;
        for (std::size_t i = span - 25 * ms; i < span - 5 * ms; ++i) {
            floor = std::max(floor, std::fabs(average[i]));
        }
        std::size_t onset = span - 5 * ms;
        while (std::fabs(average[onset]) < 4.0 * floor) {
            ++onset;
        }
        const double onsetMs =
            (static_cast<double>(onset) - static_cast<double>(span)) / static_cast<double>(ms);
        worstOnset = std::max(worstOnset, std::fabs(onsetMs));
        EXPECT_LE(std::fabs(onsetMs), 1.0)
            << s.name << ": the kicks start " << onsetMs << " ms from the beat";

        for (std::size_t beat : beats) {
            int best = 0;
            double bestScore = -1e300;
            for (int lag = -10 * static_cast<int>(ms); lag <= 10 * static_cast<int>(ms); ++lag) {
                double score = 0.0;
                for (std::size_t i = span; i < span + 10 * ms; ++i) {
                    score +=
                        average[i] * mid(static_cast<std::size_t>(static_cast<long>(beat - span + i) + lag));
                }
                if (score > bestScore) {
                    bestScore = score;
                    best = lag;
                }
            }
            const double error = best / static_cast<double>(ms);
            worst = std::max(worst, std::fabs(error));
            ++count;
            EXPECT_LE(std::fabs(error), 1.0) << "the kick at " << beat / static_cast<double>(kSampleRate)
                                             << " s is " << error << " ms off";
        }
    }
    std::printf("  %zu kicks: the stretches' kicks start within %.2f ms of the beat, each within %.2f ms\n",
                count, worstOnset, worst);
}

TEST_F(ForgeMusicMixTest, BassStaysAboveTheKick) {
    // Between the kicks (from 260 to 480 ms after each beat, where the
    // off-beat bass plays and the kick has died away) the bass keeps out of
    // the kick's octave: little of the energy below 250 Hz lies below 60 Hz.
    constexpr std::size_t kSize = 16384;
    for (const Stretch& s : kBeatStretches) {
        std::vector<Span> between, onBeat;
        for (double t = s.start; t + 0.5 <= s.end; t += 0.5) {
            between.push_back({At(t + 0.26), At(t + 0.48)});
            onBeat.push_back({At(t + 0.01), At(t + 0.12)});
        }
        const std::vector<double> p = PowerSpectrum(decoded, between, kSize);
        const double share = SumBand(p, kSize, 0.0, 60.0) / SumBand(p, kSize, 0.0, 250.0);
        const std::vector<double> k = PowerSpectrum(decoded, onBeat, kSize);
        // And on the beat the bass gives way: the sub octave is the kick's.
        const double kickSub = SumBand(k, kSize, 30.0, 70.0) / static_cast<double>(onBeat.size());
        const double bassSub = SumBand(p, kSize, 30.0, 70.0) / static_cast<double>(between.size());
        std::printf("  %-12s between kicks: %4.1f %% of <250 Hz below 60 Hz; sub on/off beat %+5.1f dB\n",
                    s.name, 100.0 * share, 10.0 * std::log10(kickSub / bassSub));
        EXPECT_LT(share, 0.25) << s.name;
        EXPECT_GT(10.0 * std::log10(kickSub / bassSub), 10.0) << s.name;
    }
}

TEST_F(ForgeMusicMixTest, TheTwoDropsAreTheBiggestLifts) {
    const double first = Lift(kDrop.start), second = Lift(kBlob.start);
    std::printf("  lift at %4.1f s: %+.1f LU, at %4.1f s: %+.1f LU\n", kDrop.start, first, kBlob.start,
                second);
    for (double t : {kPanels.start, kGlow.start}) {
        std::printf("  lift at %4.1f s: %+.1f LU\n", t, Lift(t));
    }
    EXPECT_GE(first, 3.0);
    EXPECT_GE(second, 3.0);
    // No other beat of the show lifts the music as much.
    double otherLift = -100.0, otherAt = 0.0;
    for (double t = kFirstPicture.start; t <= 100.0; t += 0.5) {
        if (std::fabs(t - kDrop.start) > 0.5 && std::fabs(t - kBlob.start) > 0.5 && Lift(t) > otherLift) {
            otherLift = Lift(t);
            otherAt = t;
        }
    }
    std::printf("  the biggest other lift: %+.1f LU at %.1f s\n", otherLift, otherAt);
    EXPECT_LT(otherLift, std::min(first, second)) << "at " << otherAt << " s";
    // Each drop is prepared: the beat before it is (nearly) silent.
    for (double t : {kDrop.start, kBlob.start}) {
        EXPECT_LT(Lufs(t - 0.45, t), Lufs(t, t + 2.0) - 12.0) << "no gap before " << t << " s";
    }
}

TEST_F(ForgeMusicMixTest, EverySceneChangeIsAMusicalEvent) {
    const std::array<std::vector<double>, 4> bands = {BandPower(decoded.left, decoded.right, 0.0, 150.0),
                                                      BandPower(decoded.left, decoded.right, 150.0, 2000.0),
                                                      BandPower(decoded.left, decoded.right, 2000.0, 6000.0),
                                                      BandPower(decoded.left, decoded.right, 6000.0, 0.0)};
    constexpr std::size_t kSize = 8192;
    const std::vector<double> changes = SceneChanges();
    for (std::size_t c = 0; c < changes.size(); ++c) {
        const double t = changes[c];
        // The neighbouring scenes, up to a bar each side.
        const double before = c == 0 ? 2.0 : std::min(2.0, t - changes[c - 1]);
        const double after = std::min(2.0, (c + 1 < changes.size() ? changes[c + 1] : Seconds(kShowEnd)) - t);
        // An onset on the downbeat, in some band.
        double onset = -100.0;
        for (const std::vector<double>& band : bands) {
            onset = std::max(onset, 10.0 * std::log10(MeanOver(band, At(t), At(t + 0.05)) /
                                                      MeanOver(band, At(t - 0.05), At(t))));
        }
        // And a change of sound: the level of some register, or the balance
        // between two, moves by 5 dB or more between the scene before and the
        // scene after. The bands are wide enough that a chord change alone,
        // which comes at every bar line, does not count.
        const std::vector<double> early = PowerSpectrum(decoded, {{At(t - before), At(t)}}, kSize);
        const std::vector<double> late = PowerSpectrum(decoded, {{At(t), At(t + after)}}, kSize);
        std::vector<double> moves;
        for (const auto& [low, high] :
             {std::pair{0.0, 150.0}, std::pair{150.0, 600.0}, std::pair{600.0, 2000.0},
              std::pair{2000.0, 6000.0}, std::pair{6000.0, 22050.0}}) {
            moves.push_back(10.0 * std::log10((SumBand(late, kSize, low, high) / after) /
                                              (SumBand(early, kSize, low, high) / before)));
        }
        const auto [least, most] = std::minmax_element(moves.begin(), moves.end());
        const double change = std::max({std::fabs(*least), std::fabs(*most), *most - *least});
        std::printf("  %5.1f s: onset %+5.1f dB, biggest band change %4.1f dB\n", t, onset, change);
        EXPECT_GE(onset, 3.0) << "nothing starts at " << t << " s";
        EXPECT_GE(change, 5.0) << "nothing changes at " << t << " s";
    }
}

// The beat at a clock of the show; the sound track's beats are on the same grid.
constexpr std::uint32_t kMsPerBeat = forge::music::kSamplesPerBeat * 1000 / kSampleRate;
std::uint32_t BeatToMs(int beat) { return static_cast<std::uint32_t>(beat) * kMsPerBeat; }

// One section a scene: the first under the opening fade, then one a row of
// the show's timetable, starting and ending with it. The last plays on past
// the show's end, which the credits' fade-out reaches first.
TEST(ForgeArrangement, SectionsStartAndEndWithTheShowsScenes) {
    using namespace forge::music;
    const std::span<const TimetableRow> rows = Timetable();
    ASSERT_EQ(std::size(kSections), rows.size() + 1);
    EXPECT_EQ(kSections[0].startBeat, 0);
    EXPECT_EQ(BeatToMs(kSections[0].endBeat), kFadeEnd);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Section& s = kSections[i + 1];
        SCOPED_TRACE(testing::Message() << s.name << " under row " << rows[i].row);
        EXPECT_EQ(BeatToMs(s.startBeat), rows[i].from);
        if (i + 1 < rows.size()) {
            EXPECT_EQ(BeatToMs(s.endBeat), rows[i].to);
        } else {
            EXPECT_GE(BeatToMs(s.endBeat), rows[i].to);
        }
    }
}

// Sections, bars and fills as the synthesizer plays them.
TEST(ForgeArrangement, EverySectionIsWholeBarsEndingInAFillOrAFullPhrase) {
    using namespace forge::music;
    int beat = 0;
    for (std::size_t i = 0; i < std::size(kSections); ++i) {
        const Section& s = kSections[i];
        SCOPED_TRACE(s.name);
        // Back to back.
        EXPECT_EQ(s.startBeat, beat);
        beat = s.endBeat;
        const int length = s.endBeat - s.startBeat;
        // Whole bars and a fill: a bar cut short is always a fill.
        EXPECT_EQ((length - s.fillBeats) % 4, 0);
        EXPECT_EQ(s.fillBeats > 0, s.fill != Fill::kNone);
        EXPECT_LE(s.fillBeats, 8);
        const int bars = (length + 3) / 4;
        for (int bar = 0; bar < kMaxBars; ++bar) {
            EXPECT_EQ(s.chords[static_cast<std::size_t>(bar)] != ChordName::kNone, bar < bars)
                << "bar " << bar;
        }
        // Every note of every phrase played ends inside the section.
        for (const LeadPart& part : s.melody) {
            auto check = [&](const MelodyNote& note) {
                if (note.start < part.bars * 8) {
                    EXPECT_LE(part.atBar * 8 + note.start + note.length, 2 * length) << "a phrase is cut";
                }
            };
            if (part.phrase == Phrase::kCall) {
                std::for_each(kCall.begin(), kCall.end(), check);
            } else if (part.phrase == Phrase::kAnswer) {
                std::for_each(kAnswer.begin(), kAnswer.end(), check);
                check(kAnswerCadence);
            }
        }
    }
    EXPECT_EQ(beat, static_cast<int>(kBeats));
}

TEST(ForgeArrangement, TwoPhrasesTheHookFromTheFirstDropAndAKeyLiftForTheClimax) {
    using namespace forge::music;
    // The call and the answer differ, not just in their endings.
    int same = 0;
    for (std::size_t i = 0; i < std::min(kCall.size(), kAnswer.size()); ++i) {
        same += kCall[i].pitch == kAnswer[i].pitch ? 1 : 0;
    }
    EXPECT_LT(same, 4);
    auto plays = [](const Section& s, Phrase phrase) {
        return s.lead > 0.0f && std::any_of(s.melody.begin(), s.melody.end(), [&](const LeadPart& part) {
                   return part.phrase == phrase && part.bars == 4;
               });
    };
    // The blob's entry (row 4) and its second visit (row 11).
    const Section& drop = kSections[3];
    const Section& climax = kSections[10];
    EXPECT_EQ(BeatToMs(drop.startBeat), Row(4).from);
    EXPECT_TRUE(plays(drop, Phrase::kCall)) << "the hook arrives with the first drop";
    EXPECT_EQ(BeatToMs(climax.startBeat), Row(11).from);
    EXPECT_GT(climax.transpose, 0) << "the climax lifts the key";
    EXPECT_TRUE(plays(climax, Phrase::kCall) && plays(climax, Phrase::kAnswer));
    EXPECT_TRUE(std::any_of(std::begin(kSections), std::end(kSections),
                            [&](const Section& s) { return &s != &climax && plays(s, Phrase::kAnswer); }));
    // The arpeggio changes its pattern between neighbouring beat sections and
    // rests in both breakdowns.
    int changes = 0;
    for (std::size_t i = 1; i < std::size(kSections); ++i) {
        changes += kSections[i].arp != kSections[i - 1].arp && kSections[i].arp != Arp::kRest ? 1 : 0;
    }
    EXPECT_GE(changes, 5);
    for (std::size_t breakdown : {6u, 8u}) {
        EXPECT_EQ(kSections[breakdown].drums, Drums::kNone) << kSections[breakdown].name;
        EXPECT_EQ(kSections[breakdown].arp, Arp::kRest) << kSections[breakdown].name;
    }
}

// The melody as heard: per-beat pitch-class profiles of the hook in the
// first drop and in the climax, and of the answer in the glow and in the
// climax, compared with and without the transposition.
TEST_F(ForgeMusicMixTest, TheHookAndItsAnswerComeBackATwoSemitonesHigher) {
    constexpr std::size_t kSize = 8192;
    auto beats = [&](double start) {
        std::vector<Chroma> profile;
        for (int b = 0; b < 14; ++b) {
            const double t = start + 0.5 * b;
            profile.push_back(ChromaOf(PowerSpectrum(decoded, {{At(t), At(t + 0.5)}}, kSize), kSize));
        }
        return profile;
    };
    auto match = [](const std::vector<Chroma>& a, const std::vector<Chroma>& b, int shift) {
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            sum += Similarity(a[i], b[i], shift);
        }
        return sum / static_cast<double>(a.size());
    };
    // The answer comes four bars into the climax.
    const auto callDrop = beats(kDrop.start), callClimax = beats(kBlob.start);
    const auto answerGlow = beats(kGlow.start), answerClimax = beats(kBlob.start + 8.0);
    const double hookLifted = match(callClimax, callDrop, 2), hookSame = match(callClimax, callDrop, 0);
    const double answerLifted = match(answerClimax, answerGlow, 2),
                 answerSame = match(answerClimax, answerGlow, 0);
    const double callAgainstAnswer = match(answerGlow, callDrop, 0);
    std::printf("  hook, climax against drop: %.2f a tone up, %.2f untransposed\n", hookLifted, hookSame);
    std::printf("  answer, climax against glow: %.2f a tone up, %.2f untransposed\n", answerLifted,
                answerSame);
    std::printf("  answer against hook: %.2f\n", callAgainstAnswer);
    EXPECT_GT(hookLifted, 0.85);
    EXPECT_GT(answerLifted, 0.85);
    EXPECT_GT(hookLifted, hookSame + 0.1);
    EXPECT_GT(answerLifted, answerSame + 0.1);
    // Two distinct phrases, not one heard twice.
    EXPECT_LT(callAgainstAnswer, std::min(hookLifted, answerLifted) - 0.1);
}

TEST_F(ForgeMusicMixTest, PresenceWidthAndAMetallicCrash) {
    constexpr std::size_t kSize = 8192;
    // Presence: the beat sections carry enough between 2 and 5 kHz, where
    // the ear is keenest, against the body of the mix.
    double presence = 0.0, body = 0.0;
    for (const Stretch& s : kBeatStretches) {
        const std::vector<double> both = PowerSpectrum(decoded, {{At(s.start), At(s.end)}}, kSize);
        presence += SumBand(both, kSize, 2000.0, 5000.0);
        body += SumBand(both, kSize, 200.0, 2000.0);
    }
    const double presenceDb = 10.0 * std::log10(presence / body);
    std::printf("  2-5 kHz against 200 Hz-2 kHz in the beat sections: %.1f dB\n", presenceDb);
    EXPECT_GT(presenceDb, -9.0);

    // Width: in the star fields the arpeggio and the bell carry the upper
    // mids with no lead in the centre; there they spread across the stereo
    // field, the side signal within 3 dB of the mid.
    for (const Stretch& s : {kStars, kStarsAgainBeat}) {
        const double side = SumBand(PowerSpectrum(decoded, {{At(s.start), At(s.end)}}, kSize, Channel::kSide),
                                    kSize, 500.0, 2000.0);
        const double mid = SumBand(PowerSpectrum(decoded, {{At(s.start), At(s.end)}}, kSize, Channel::kMid),
                                   kSize, 500.0, 2000.0);
        std::printf("  %-12s side against mid, 500 Hz-2 kHz: %.1f dB\n", s.name,
                    10.0 * std::log10(side / mid));
        EXPECT_GT(10.0 * std::log10(side / mid), -3.0) << s.name;
    }

    // The crash at the first drop against the same half second a bar later:
    // struck metal rings at a few frequencies, filtered noise would not.
    const double drop = kDrop.start;
    const std::vector<double> crash = PowerSpectrum(decoded, {{At(drop + 0.02), At(drop + 0.7)}}, kSize);
    const std::vector<double> later = PowerSpectrum(decoded, {{At(drop + 2.02), At(drop + 2.7)}}, kSize);
    std::vector<double> ratio;
    for (std::size_t k = 0; k < crash.size(); ++k) {
        if (BinHz(k, kSize) >= 3000.0 && BinHz(k, kSize) <= 10000.0) {
            ratio.push_back(10.0 * std::log10(crash[k] / later[k]));
        }
    }
    std::vector<double> sorted = ratio;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2], top = sorted[sorted.size() - 1 - sorted.size() / 100];
    std::printf("  crash over the bar after it, 3-10 kHz: median %+.1f dB, top percentile %+.1f dB\n", median,
                top);
    EXPECT_GT(top - median, 12.0);
}

}  // namespace
