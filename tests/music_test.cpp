// The music module and the audio library under it, heard through SDL's disk
// audio driver: what the mixer played is compared sample for sample with a
// reference decode of MP3 fixtures that the tests encode themselves.
#include "platform/music.h"

#include <gtest/gtest.h>
#include <lame/lame.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bass.h"
#include "platform/bass_testing.h"
#include "platform/gl_window.h"
#include "platform/music_testing.h"
#include "platform/system.h"
#include "platform/system_testing.h"

namespace {

using Samples = std::vector<std::int16_t>;  // interleaved
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr std::size_t kBytesPerFrame = 4;
constexpr double kPi = 3.14159265358979323846;

// A rising chirp on the left and a steady tone on the right: no two stretches
// of the track look alike, and a shift of even one sample shows. Cosines, so
// the very first sample is loud.
double Left(double t) { return 0.4 * std::cos(2 * kPi * (1000 * t + 500 * t * t)); }
double Right(double t) { return 0.3 * std::cos(2 * kPi * 2500 * t); }

Samples MakeSignal(int rate, int channels, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    Samples pcm;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        pcm.push_back(static_cast<std::int16_t>(std::lround(Left(t) * 32767)));
        if (channels == 2) {
            pcm.push_back(static_cast<std::int16_t>(std::lround(Right(t) * 32767)));
        }
    }
    return pcm;
}

// CBR MP3 with an Info tag in its first frame, which tells decoders the
// encoder's delay and padding.
Bytes EncodeMp3(Samples pcm, int rate, int channels, int kbps) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, kbps);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_write_id3tag_automatic(lame, 0);
    EXPECT_EQ(lame_init_params(lame), 0);
    const int frames = static_cast<int>(pcm.size() / static_cast<std::size_t>(channels));
    Bytes mp3(static_cast<std::size_t>(frames) * 5 / 4 + 7200 + 8192);
    int size = channels == 2 ? lame_encode_buffer_interleaved(lame, pcm.data(), frames, mp3.data(),
                                                              static_cast<int>(mp3.size()))
                             : lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, mp3.data(),
                                                  static_cast<int>(mp3.size()));
    EXPECT_GE(size, 0);
    size += lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
    mp3.resize(static_cast<std::size_t>(size));
    unsigned char tag[4096];
    const std::size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    EXPECT_GT(tagSize, 0u);
    std::copy(tag, tag + tagSize, mp3.begin());  // over the placeholder frame
    lame_close(lame);
    return mp3;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the mixer should play: the file decoded straight by libmpg123 with its
// delay and padding trimmed.
Samples ReferenceDecode(const Bytes& mp3) {
    mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_format_none(decoder);
    mpg123_format(decoder, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(decoder);
    Samples pcm;
    std::vector<unsigned char> chunk(1 << 16);
    std::size_t done = 0;
    int result = mpg123_decode(decoder, mp3.data(), mp3.size(), chunk.data(), chunk.size(), &done);
    for (;;) {
        auto* decoded = reinterpret_cast<const std::int16_t*>(chunk.data());
        pcm.insert(pcm.end(), decoded, decoded + done / 2);
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            break;
        }
        result = mpg123_decode(decoder, nullptr, 0, chunk.data(), chunk.size(), &done);
    }
    mpg123_delete(decoder);
    return pcm;
}

double SnrDb(const Samples& heard, const Samples& meant) {
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < std::min(heard.size(), meant.size()); ++i) {
        signal += double(meant[i]) * meant[i];
        noise += (double(heard[i]) - meant[i]) * (double(heard[i]) - meant[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

std::size_t LeadingSilentFrames(const Samples& pcm, std::size_t from = 0) {
    std::size_t frame = from;
    while (frame * 2 + 1 < pcm.size() && pcm[frame * 2] == 0 && pcm[frame * 2 + 1] == 0) {
        ++frame;
    }
    return frame - from;
}

// Frames after the last one that is not silent.
std::size_t TrailingSilentFrames(const Samples& pcm) {
    std::size_t frames = pcm.size() / 2;
    std::size_t silent = 0;
    while (silent < frames && pcm[(frames - 1 - silent) * 2] == 0 &&
           pcm[(frames - 1 - silent) * 2 + 1] == 0) {
        ++silent;
    }
    return silent;
}

Samples ToSamples(const Bytes& bytes) {
    Samples pcm(bytes.size() / kBytesPerFrame * 2);
    if (!pcm.empty()) {
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(std::int16_t));
    }
    return pcm;
}

// The first frame at which two runs of samples differ, or nothing.
std::optional<std::size_t> FirstDifference(const Samples& a, std::size_t aFrom, const Samples& b,
                                           std::size_t bFrom, std::size_t frames) {
    for (std::size_t i = 0; i < frames * 2; ++i) {
        if (a[aFrom * 2 + i] != b[bFrom * 2 + i]) {
            return i / 2;
        }
    }
    return std::nullopt;
}

struct Fixtures {
    fs::path dir;
    fs::path stereo;  // 3 s, 44.1 kHz stereo, 192 kbps
    fs::path mono;    // 2 s, 22.05 kHz mono, 64 kbps
    Bytes stereoMp3;
    Samples stereoSource;
    Samples reference;  // stereoMp3 decoded
};

Fixtures* fixtures = nullptr;

class MusicTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fixtures = new Fixtures;
        char pattern[] = "/tmp/music_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fixtures->dir = pattern;
        fixtures->stereo = fixtures->dir / "stereo.mp3";
        fixtures->mono = fixtures->dir / "mono.mp3";
        fixtures->stereoSource = MakeSignal(kRate, 2, 3.0);
        fixtures->stereoMp3 = EncodeMp3(fixtures->stereoSource, kRate, 2, 192);
        WriteFile(fixtures->stereo, fixtures->stereoMp3);
        WriteFile(fixtures->mono, EncodeMp3(MakeSignal(22050, 1, 2.0), 22050, 1, 64));
        fixtures->reference = ReferenceDecode(fixtures->stereoMp3);
    }

    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(fixtures->dir, ignored);
        delete fixtures;
        fixtures = nullptr;
    }

    void SetUp() override {
        if (const char* driver = std::getenv("SDL_AUDIODRIVER")) {
            savedDriver = driver;
        }
        // Never a real sound card: the dummy driver unless a test picks another.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::SetMessageBoxHook([this](const std::string& caption, const std::string& text) {
            boxes.emplace_back(caption, text);
        });
        ResetMusicForTesting();
    }

    void TearDown() override {
        platform::ShutdownAudioForTesting();
        platform::SetMessageBoxHook(nullptr);
        if (savedDriver) {
            setenv("SDL_AUDIODRIVER", savedDriver->c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }

    // SDL's disk driver writes every period the mixer made to a file, at 2 ms
    // a period (about 11 times faster than real time).
    static fs::path UseDiskOutput() {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        const fs::path out = fixtures->dir / (name + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1);
        return out;
    }

    // Reads the output file until `done` says it holds enough, or 30 s have passed.
    static void WaitFor(const fs::path& out, const std::function<bool(const Samples&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done(ToSamples(ReadFile(out))) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // As WaitFor, then closes the device so that the file is complete.
    static Samples CaptureUntil(const fs::path& out, const std::function<bool(const Samples&)>& done) {
        WaitFor(out, done);
        platform::ShutdownAudioForTesting();
        return ToSamples(ReadFile(out));
    }

    // Once the music is followed by this much silence, the stream has ended.
    static bool EndedWithSilence(const Samples& pcm) {
        return pcm.size() / 2 > LeadingSilentFrames(pcm) && TrailingSilentFrames(pcm) >= kRate / 2;
    }

    // Starts the track the way the show does. The output is held meanwhile:
    // otherwise a period could fall between starting the stream and moving
    // it, and let the track's first milliseconds out before the jump.
    static void StartHeld(double seconds) {
        platform::LockMixerForTesting();
        StartMusic(seconds);
        platform::UnlockMixerForTesting();
    }

    // `heard` must be silence, then the reference from `startFrame` to its
    // end exactly, then silence again.
    static void ExpectPlayedFrom(const Samples& heard, std::size_t startFrame) {
        const Samples& reference = fixtures->reference;
        const std::size_t frames = reference.size() / 2 - startFrame;
        const std::size_t silenceBefore =
            LeadingSilentFrames(heard) - LeadingSilentFrames(reference, startFrame);
        ASSERT_GE(heard.size() / 2, silenceBefore + frames) << "the track did not play to its end";
        const auto difference = FirstDifference(heard, silenceBefore, reference, startFrame, frames);
        EXPECT_FALSE(difference.has_value()) << "first wrong frame " << *difference << " of " << frames;
        EXPECT_EQ(LeadingSilentFrames(heard, silenceBefore + frames),
                  heard.size() / 2 - silenceBefore - frames)
            << "something was played after the track's end";
    }

    std::optional<std::string> savedDriver;
    std::vector<std::pair<std::string, std::string>> boxes;
};

// The reference itself must be right for the comparisons to mean anything:
// the encoder's delay and padding are gone, so it has as many frames as the
// source and lines up with it sample for sample.
TEST_F(MusicTest, ReferenceDecodeIsTheSourceWithoutDelayOrPadding) {
    EXPECT_EQ(fixtures->reference.size(), fixtures->stereoSource.size());
    EXPECT_GT(SnrDb(fixtures->reference, fixtures->stereoSource), 25.0);
    // One sample off would already lose most of that.
    const Samples late(fixtures->reference.begin() + 2, fixtures->reference.end());
    EXPECT_LT(SnrDb(late, fixtures->stereoSource), 15.0);
}

struct StartCase {
    const char* name;
    double seconds;
    std::size_t firstFrame;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class MusicStartTest : public MusicTest, public testing::WithParamInterface<StartCase> {};

// Playback begins exactly at the start position, plays every frame once and
// stops at the track's end.
TEST_P(MusicStartTest, OutputBeginsAtTheStartAndRunsToTheEnd) {
    const fs::path out = UseDiskOutput();
    InitMusic(nullptr);
    LoadMusic(fixtures->stereo.c_str());
    ASSERT_NE(MusicStream(), 0u);
    StartHeld(GetParam().seconds);
    const Samples heard = CaptureUntil(out, EndedWithSilence);
    EXPECT_TRUE(boxes.empty());
    ExpectPlayedFrom(heard, GetParam().firstFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, MusicStartTest,
    testing::Values(StartCase{"FromTheBeginning", 0.0, 0}, StartCase{"OneAndAHalfSeconds", 1.5, 264600 / 4},
                    // 1003.6 bytes: truncated to 1003, frame 250; rounding would give frame 251.
                    StartCase{"FractionalByteTruncated", 1003.6 / 176400.0, 250}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The controls' start: the position is set before the stream plays, so the
// output is exact without holding the mixer.
class MusicStartAtTest : public MusicTest, public testing::WithParamInterface<StartCase> {};

TEST_P(MusicStartAtTest, OutputBeginsAtTheClocksSampleWithoutHoldingTheMixer) {
    const fs::path out = UseDiskOutput();
    InitMusic(nullptr);
    LoadMusic(fixtures->stereo.c_str());
    ASSERT_NE(MusicStream(), 0u);
    StartMusicAt(static_cast<std::uint32_t>(GetParam().seconds));
    const Samples heard = CaptureUntil(out, EndedWithSilence);
    EXPECT_TRUE(boxes.empty());
    ExpectPlayedFrom(heard, GetParam().firstFrame);
}

INSTANTIATE_TEST_SUITE_P(Clocks, MusicStartAtTest,
                         // Here `seconds` holds milliseconds: 1003 ms is 176929.2 bytes, frame 44232.
                         testing::Values(StartCase{"Zero", 0, 0},
                                         StartCase{"OneAndAHalfSeconds", 1500, 66150},
                                         StartCase{"OddMillisecond", 1003, 44232}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(MusicBytesAtTest, ClocksBecomeWholeSampleFrames) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0},         {1, 176},          {3, 528},            // 529.2 bytes: frame 132
        {5, 880},                                               // 882 exactly, rounded down to a frame
        {1000, 176400}, {88000, 15523200}, {104999, 18521820},  // 18521823.6 bytes
    };
    for (const auto& [ms, bytes] : cases) {
        EXPECT_EQ(MusicBytesAt(ms), bytes) << ms << " ms";
        EXPECT_EQ(MusicBytesAt(ms) % 4, 0u) << ms << " ms";
    }
}

// Paused, the output is silent and the position stays where it was put; play
// resumes exactly there and runs to the end.
TEST_F(MusicTest, PauseHoldsTheMovedPositionAndPlayResumesThere) {
    const fs::path out = UseDiskOutput();
    InitMusic(nullptr);
    LoadMusic(fixtures->stereo.c_str());
    StartMusicAt(0);
    WaitFor(out, [](const Samples& pcm) { return pcm.size() / 2 > LeadingSilentFrames(pcm) + kRate / 4; });
    PauseMusic();
    const std::uint32_t resumeAt = 2000;
    MoveMusicTo(resumeAt);
    EXPECT_EQ(MusicPosition(), MusicBytesAt(resumeAt));
    // Twenty periods and more of silence at the disk driver's 2 ms a period.
    const std::size_t before = ReadFile(out).size();
    WaitFor(out, [before](const Samples& pcm) { return pcm.size() * 2 > before + 20 * 1024 * 4; });
    EXPECT_EQ(MusicPosition(), MusicBytesAt(resumeAt)) << "the paused stream moved";
    const std::size_t firstFrame = MusicBytesAt(resumeAt) / kBytesPerFrame;
    const std::size_t tailFrames = fixtures->reference.size() / 2 - firstFrame;
    const std::size_t framesAtResume = ReadFile(out).size() / kBytesPerFrame;
    EXPECT_NE(platform::BASS_ChannelPlay(MusicStream(), 0), 0);
    const Samples heard = CaptureUntil(out, [&](const Samples& pcm) {
        return pcm.size() / 2 > framesAtResume + tailFrames && TrailingSilentFrames(pcm) >= kRate / 2;
    });

    const std::size_t end =
        heard.size() / 2 - TrailingSilentFrames(heard) + TrailingSilentFrames(fixtures->reference);
    ASSERT_GT(end, tailFrames + 20 * 1024);
    EXPECT_FALSE(
        FirstDifference(heard, end - tailFrames, fixtures->reference, firstFrame, tailFrames).has_value())
        << "the resumed track is not the reference from " << firstFrame;
    // The pause: whole periods of silence right before the resumed stretch
    // (less what the track itself has there).
    const std::size_t silentBefore = [&] {
        std::size_t frames = 0;
        std::size_t at = end - tailFrames + LeadingSilentFrames(fixtures->reference, firstFrame);
        while (at > 0 && heard[(at - 1) * 2] == 0 && heard[(at - 1) * 2 + 1] == 0) {
            --at;
            ++frames;
        }
        return frames;
    }();
    EXPECT_GE(silentBefore, 20u * 1024u) << "no pause in the output";
}

struct PositionCase {
    double seconds;
    std::uint32_t bytes;
};

TEST(MusicBytePositionTest, SecondsBecomeTruncatedByteOffsets) {
    const PositionCase cases[] = {
        {0.0, 0},
        {1.5, 264600},
        {10.0, 1764000},
        {1003.6 / 176400.0, 1003},
        {0.99 / 176400.0, 0},
        {25000.0, 115032704},         // 4410000000 bytes: the low 32 bits
        {-1.0, 4294967296 - 176400},  // truncated toward zero, then two's complement
        {std::nan(""), 0},
        {1e300, 0xFFFFFFFFu},  // saturated at the largest 64-bit value
        {-1e300, 0},           // and at the smallest
    };
    for (const PositionCase& c : cases) {
        EXPECT_EQ(MusicBytePosition(c.seconds), c.bytes) << c.seconds << " s";
    }
}

// A 22.05 kHz mono track comes out at 44.1 kHz on both channels, as long as
// it was and in line with its source.
TEST_F(MusicTest, OtherRatesAndMonoAreConvertedToStereo44k) {
    const fs::path out = UseDiskOutput();
    InitMusic(nullptr);
    LoadMusic(fixtures->mono.c_str());
    ASSERT_NE(MusicStream(), 0u);
    StartHeld(0.0);
    const Samples heard = CaptureUntil(out, EndedWithSilence);
    const std::size_t first = LeadingSilentFrames(heard);
    const std::size_t frames = heard.size() / 2 - first - TrailingSilentFrames(heard);
    EXPECT_NEAR(static_cast<double>(frames), 2.0 * kRate, 4.0);
    Samples left;
    Samples meant;
    for (std::size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(heard[(first + i) * 2], heard[(first + i) * 2 + 1]) << "frame " << i;
        left.push_back(heard[(first + i) * 2]);
        meant.push_back(static_cast<std::int16_t>(std::lround(Left(static_cast<double>(i) / kRate) * 32767)));
    }
    EXPECT_GT(SnrDb(left, meant), 20.0);
}

// A seek made while the mixer is busy is not lost to its own advance: after
// the jump the track's last half second plays and then it ends.
TEST_F(MusicTest, SeekWhilePlayingIsTakenUp) {
    const fs::path out = UseDiskOutput();
    InitMusic(nullptr);
    LoadMusic(fixtures->stereo.c_str());
    StartMusic(0.0);
    WaitFor(out, [](const Samples& pcm) { return pcm.size() / 2 > LeadingSilentFrames(pcm) + kRate / 4; });
    const std::size_t tailFrames = kRate / 2;
    const std::size_t jumpFrame = fixtures->reference.size() / 2 - tailFrames;
    EXPECT_NE(platform::BASS_ChannelSetPosition(MusicStream(), static_cast<std::uint32_t>(jumpFrame * 4)), 0);
    const Samples heard = CaptureUntil(out, EndedWithSilence);
    const std::size_t end = heard.size() / 2 - TrailingSilentFrames(heard);
    ASSERT_GE(end, tailFrames);
    const std::size_t referenceEnd =
        fixtures->reference.size() / 2 - TrailingSilentFrames(fixtures->reference);
    EXPECT_FALSE(
        FirstDifference(heard, end - tailFrames, fixtures->reference, referenceEnd - tailFrames, tailFrames)
            .has_value());
}

struct FailureCase {
    const char* name;
    const char* driver;
    bool fileExists;
    std::vector<std::string> messages;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MusicFailureTest : public MusicTest, public testing::WithParamInterface<FailureCase> {};

// Every step runs whatever the one before did; each failure shows its box,
// captioned "BASS", in the order of the steps.
TEST_P(MusicFailureTest, MessagesFollowTheSteps) {
    const FailureCase& c = GetParam();
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    const fs::path file = c.fileExists ? fixtures->stereo : fixtures->dir / "missing.mp3";
    int owner = 0;
    auto* window = reinterpret_cast<platform::NativeWindow*>(&owner);
    InitMusic(window);
    LoadMusic(file.c_str());
    StartMusic(1.5);
    EXPECT_EQ(MusicWindow(), window);
    std::vector<std::string> texts;
    for (const auto& [caption, text] : boxes) {
        EXPECT_EQ(caption, "BASS");
        texts.push_back(text);
    }
    EXPECT_EQ(texts, c.messages);
    EXPECT_EQ(MusicStream() != 0, c.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, MusicFailureTest,
    testing::Values(
        FailureCase{"DeviceAndFile", "dummy", true, {}},
        FailureCase{"MissingFile",
                    "dummy",
                    false,
                    {"BASS error, file not found?", "BASS error, can not play stream?"}},
        FailureCase{"NoDevice",
                    "no_such_driver",
                    true,
                    {"BASS error", "BASS error, file not found?", "BASS error, can not play stream?"}},
        FailureCase{"NoDeviceNorFile",
                    "no_such_driver",
                    false,
                    {"BASS error", "BASS error, file not found?", "BASS error, can not play stream?"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

struct DamageCase {
    const char* name;
    std::function<Bytes(const Bytes& good)> damage;
    bool playable;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class MusicDamageTest : public MusicTest, public testing::WithParamInterface<DamageCase> {};

// A damaged file either gives no stream (and the usual messages) or a stream
// of what could be decoded; playing it never reads outside the stream.
TEST_P(MusicDamageTest, DamagedFileIsRefusedOrPlaysWhatItHolds) {
    const fs::path file = fixtures->dir / (std::string(GetParam().name) + ".mp3");
    WriteFile(file, GetParam().damage(fixtures->stereoMp3));
    InitMusic(nullptr);
    LoadMusic(file.c_str());
    StartMusic(0.0);
    EXPECT_EQ(MusicStream() != 0, GetParam().playable);
    EXPECT_EQ(boxes.empty(), GetParam().playable);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a few periods of mixing
}

Bytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, MusicDamageTest,
    testing::Values(
        DamageCase{"Empty", [](const Bytes&) { return Bytes{}; }, false},
        DamageCase{"Text",
                   [](const Bytes&) {
                       const std::string text = "this is not music\n";
                       return Bytes(text.begin(), text.end());
                   },
                   false},
        DamageCase{"RandomBytes", [](const Bytes&) { return RandomBytes(64 * 1024, 7); }, false},
        DamageCase{"FirstFrameOnly",
                   [](const Bytes& good) { return Bytes(good.begin(), good.begin() + 600); }, false},
        DamageCase{"CutMidFrame", [](const Bytes& good) { return Bytes(good.begin(), good.begin() + 20000); },
                   true},
        DamageCase{"NoiseInTheMiddle",
                   [](const Bytes& good) {
                       Bytes bad = good;
                       const Bytes noise = RandomBytes(4096, 11);
                       std::copy(noise.begin(), noise.end(), bad.begin() + static_cast<long>(bad.size() / 2));
                       return bad;
                   },
                   true}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// A cut file plays the start of the track, intact, as far as it goes. (Its
// Info tag no longer matches the file, so the decoder may not trust it to
// trim the encoder's delay: where the track begins is searched for.)
TEST_F(MusicTest, TruncatedFilePlaysTheStartOfTheTrack) {
    const fs::path file = fixtures->dir / "half.mp3";
    const Bytes& good = fixtures->stereoMp3;
    WriteFile(file, Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
    const fs::path out = UseDiskOutput();
    InitMusic(nullptr);
    LoadMusic(file.c_str());
    ASSERT_NE(MusicStream(), 0u);
    StartHeld(0.0);
    const Samples heard = CaptureUntil(out, EndedWithSilence);
    const std::size_t loud = LeadingSilentFrames(heard);
    const std::size_t end = heard.size() / 2 - TrailingSilentFrames(heard);
    const Samples& source = fixtures->stereoSource;
    constexpr std::size_t kSearch = 2048;
    constexpr std::size_t kWindow = kRate / 10;
    ASSERT_GT(end, loud + kSearch + kWindow);
    auto played = [&](std::size_t from, std::size_t frames) {
        return Samples(heard.begin() + static_cast<long>(from * 2),
                       heard.begin() + static_cast<long>((from + frames) * 2));
    };
    std::size_t start = 0;
    double best = -1e9;
    for (std::size_t at = loud > kSearch ? loud - kSearch : 0; at <= loud + kSearch; ++at) {
        const double snr = SnrDb(played(at, kWindow), source);
        if (snr > best) {
            best = snr;
            start = at;
        }
    }
    const std::size_t frames = end - start;
    const std::size_t all = source.size() / 2;
    EXPECT_GT(frames, all * 2 / 5);
    EXPECT_LT(frames, all * 3 / 5);
    EXPECT_GT(SnrDb(played(start, frames), source), 25.0);
}

struct SourceCase {
    const char* name;
    std::function<platform::HSTREAM(const fs::path& dir)> create;
};
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class MusicSourceTest : public MusicTest, public testing::WithParamInterface<SourceCase> {};

// A track inside a larger file, or in memory, plays like the file itself.
TEST_P(MusicSourceTest, PartOfAFileOrMemoryPlaysLikeTheFile) {
    const fs::path out = UseDiskOutput();
    ASSERT_NE(platform::BASS_Init(1, kRate, 0, nullptr, nullptr), 0);
    SetMusicStreamForTesting(GetParam().create(fixtures->dir));
    ASSERT_NE(MusicStream(), 0u);
    StartHeld(0.0);
    ExpectPlayedFrom(CaptureUntil(out, EndedWithSilence), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MusicSourceTest,
    testing::Values(SourceCase{"RangeOfAFile",
                               [](const fs::path& dir) {
                                   Bytes wrapped = RandomBytes(1000, 3);
                                   const Bytes& mp3 = fixtures->stereoMp3;
                                   wrapped.insert(wrapped.end(), mp3.begin(), mp3.end());
                                   const Bytes after = RandomBytes(3000, 5);
                                   wrapped.insert(wrapped.end(), after.begin(), after.end());
                                   WriteFile(dir / "wrapped.bin", wrapped);
                                   return platform::BASS_StreamCreateFile(
                                       0, (dir / "wrapped.bin").c_str(), 1000,
                                       static_cast<platform::DWORD>(mp3.size()), platform::BASS_MP3_SETPOS);
                               }},
                    SourceCase{"Memory",
                               [](const fs::path&) {
                                   Bytes copy = fixtures->stereoMp3;
                                   const platform::HSTREAM stream = platform::BASS_StreamCreateFile(
                                       1, copy.data(), 0, static_cast<platform::DWORD>(copy.size()), 0);
                                   std::fill(copy.begin(), copy.end(), 0);  // the stream must not need it
                                   return stream;
                               }}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// What the audio library does not offer is refused, and leaves it as it was.
TEST_F(MusicTest, AudioLibraryRefusesWhatItDoesNotOffer) {
    using namespace platform;
    const char* path = fixtures->stereo.c_str();
    EXPECT_EQ(BASS_StreamCreateFile(0, path, 0, 0, 0), 0u) << "not initialised";
    EXPECT_EQ(BASS_Init(0, kRate, 0, nullptr, nullptr), 0) << "no-sound device";
    EXPECT_EQ(BASS_Init(2, kRate, 0, nullptr, nullptr), 0) << "second device";
    EXPECT_EQ(BASS_Init(1, 48000, 0, nullptr, nullptr), 0) << "other rate";
    EXPECT_EQ(BASS_Init(1, kRate, 4, nullptr, nullptr), 0) << "flags";
    ASSERT_NE(BASS_Init(1, kRate, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_Init(1, kRate, 0, nullptr, nullptr), 0) << "already initialised";

    EXPECT_EQ(BASS_StreamCreateFile(0, path, 0, 0, 0x40000), 0u) << "unknown flag";
    EXPECT_EQ(BASS_StreamCreateFile(0, fixtures->dir.c_str(), 0, 0, 0), 0u) << "a directory";
    EXPECT_EQ(BASS_StreamCreateFile(0, path, 1u << 30, 0, 0), 0u) << "offset past the end";
    EXPECT_EQ(BASS_StreamCreateFile(1, fixtures->stereoMp3.data(), 0, 0, 0), 0u) << "memory without length";
    EXPECT_EQ(BASS_StreamCreateFile(0, nullptr, 0, 0, 0), 0u) << "no file";

    const HSTREAM stream = BASS_StreamCreateFile(0, path, 0, 0, 0);
    ASSERT_NE(stream, 0u);
    const auto end = static_cast<DWORD>(fixtures->reference.size() * 2);
    EXPECT_EQ(BASS_StreamPlay(0, 0, 0), 0) << "no stream";
    EXPECT_EQ(BASS_StreamPlay(stream + 1, 0, 0), 0) << "unknown stream";
    EXPECT_EQ(BASS_StreamPlay(stream, 0, 4), 0) << "looping is not offered";
    EXPECT_EQ(BASS_ChannelSetPosition(0, 0), 0) << "no stream";
    EXPECT_EQ(BASS_ChannelSetPosition(stream, end + 4), 0) << "past the end";
    EXPECT_NE(BASS_ChannelSetPosition(stream, end), 0) << "the very end";
    EXPECT_EQ(BASS_ChannelGetPosition(stream), end);
    EXPECT_EQ(BASS_ChannelPause(stream), 0) << "not playing";
    EXPECT_EQ(BASS_ChannelPause(stream + 1), 0) << "unknown stream";
    EXPECT_EQ(BASS_ChannelPlay(stream + 1, 0), 0) << "unknown stream";
    EXPECT_EQ(BASS_ChannelGetPosition(stream + 1), BASS_POSITION_ERROR) << "unknown stream";
    EXPECT_NE(BASS_ChannelSetPosition(stream, 1003), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 1000u) << "a whole sample frame";
    // Played at its end, a stream starts again; restart does so from anywhere.
    LockMixerForTesting();
    EXPECT_NE(BASS_ChannelSetPosition(stream, end), 0);
    EXPECT_NE(BASS_ChannelPlay(stream, 0), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
    EXPECT_NE(BASS_ChannelSetPosition(stream, 4000), 0);
    EXPECT_NE(BASS_ChannelPlay(stream, 1), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
    UnlockMixerForTesting();
    EXPECT_NE(BASS_ChannelPause(stream), 0);
    EXPECT_NE(BASS_StreamPlay(stream, 0, 0), 0);
}

// Without a stream the controls' moves do nothing and say nothing.
TEST_F(MusicTest, ControlsWithoutAStreamAreSilent) {
    PauseMusic();
    MoveMusicTo(1000);
    ResumeMusicAt(1000);
    EXPECT_EQ(MusicPosition(), 0u);
    EXPECT_TRUE(boxes.empty());
    StartMusicAt(1000);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "BASS error, can not play stream?");
}

// The window's music operation runs the three steps on its own handle.
TEST_F(MusicTest, PlayMusicRunsTheStepsOnTheWindow) {
    GLWindow window(64, 48, 32, false, "Music test");
    window.PlayMusic((fixtures->dir / "missing.mp3").c_str(), 0.0f);
    EXPECT_EQ(MusicWindow(), window.hwnd);
    EXPECT_EQ(MusicStream(), 0u);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].second, "BASS error, file not found?");
    EXPECT_EQ(boxes[1].second, "BASS error, can not play stream?");

    platform::ShutdownAudioForTesting();
    boxes.clear();
    window.PlayMusic(fixtures->stereo.c_str(), 1.5f);
    EXPECT_NE(MusicStream(), 0u);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
