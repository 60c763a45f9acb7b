// The audio library's rules and the mixer on their own: the library over a
// fake driver that plays its voices itself, as the browser's does, and the
// mixer fed periods by the test. Neither back end's driver is linked here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_driver.h"
#include "platform/audio_mixer.h"
#include "platform/bass.h"
#include "platform/bass_testing.h"

namespace {

// The fake driver's voices stand where the test puts them, as a browser's
// clock would have carried them; every call is logged.
struct FakeVoice {
    double position = 0;
    bool playing = false;
};

struct FakeDriver {
    bool openWorks = true;
    // What the next Decode gives: the track's length in frames, or nothing.
    std::optional<double> nextFrames = 1000.0;
    std::vector<FakeVoice> voices;      // by number, from 1
    std::vector<std::uint8_t> decoded;  // the bytes the last Decode was given
    std::vector<std::string> calls;
};

FakeDriver& Fake() {
    static FakeDriver fake;
    return fake;
}

void Log(const std::string& call) { Fake().calls.push_back(call); }

FakeVoice& VoiceOf(int voice) { return Fake().voices.at(static_cast<std::size_t>(voice) - 1); }

}  // namespace

namespace platform::audio_driver {

bool Open() {
    Log("Open");
    return Fake().openWorks;
}

void Close() { Log("Close"); }

int Decode(const std::uint8_t* data, std::size_t size, double& frames) {
    Log("Decode");
    Fake().decoded.assign(data, data + size);
    if (!Fake().nextFrames) {
        return 0;
    }
    frames = *Fake().nextFrames;
    Fake().voices.emplace_back();
    return static_cast<int>(Fake().voices.size());
}

double Position(int voice) {
    Log("Position " + std::to_string(voice));
    return VoiceOf(voice).position;
}

void Play(int voice, bool fromStart) {
    Log("Play " + std::to_string(voice) + (fromStart ? " from the start" : " from where it stands"));
    if (fromStart) {
        VoiceOf(voice).position = 0;
    }
    VoiceOf(voice).playing = true;
}

void MoveTo(int voice, std::uint32_t frame) {
    Log("MoveTo " + std::to_string(voice) + " " + std::to_string(frame));
    VoiceOf(voice).position = frame;
}

bool Pause(int voice) {
    Log("Pause " + std::to_string(voice));
    const bool was = VoiceOf(voice).playing;
    VoiceOf(voice).playing = false;
    return was;
}

void LockDevice() { Log("LockDevice"); }
void UnlockDevice() { Log("UnlockDevice"); }

}  // namespace platform::audio_driver

namespace {

using namespace platform;
using Calls = std::vector<std::string>;

constexpr DWORD kFirstHandle = 0x10000;
const std::uint8_t kTrack[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class AudioLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        ShutdownAudioForTesting();
        Fake() = FakeDriver{};
    }
    void TearDown() override { ShutdownAudioForTesting(); }

    // A stream of `frames` frames from memory, the driver's calls forgotten.
    static HSTREAM Create(double frames) {
        Fake().nextFrames = frames;
        const HSTREAM stream = BASS_StreamCreateFile(1, kTrack, 0, sizeof kTrack, 0);
        Fake().calls.clear();
        return stream;
    }

    static void Init() {
        ASSERT_NE(BASS_Init(1, 44100, 0, nullptr, nullptr), 0);
        Fake().calls.clear();
    }
};

struct RefusalCase {
    const char* name;
    std::function<DWORD(HSTREAM stream)> call;
    DWORD result;
};

// What the library does not offer is refused before the driver hears of it,
// and leaves the device and the voices as they were.
TEST_F(AudioLibraryTest, RefusalsNeverReachTheDriver) {
    int clsid = 0;
    const RefusalCase beforeInit[] = {
        {"no-sound device", [](HSTREAM) { return DWORD(BASS_Init(0, 44100, 0, nullptr, nullptr)); }, 0},
        {"second device", [](HSTREAM) { return DWORD(BASS_Init(2, 44100, 0, nullptr, nullptr)); }, 0},
        {"other rate", [](HSTREAM) { return DWORD(BASS_Init(1, 48000, 0, nullptr, nullptr)); }, 0},
        {"flags", [](HSTREAM) { return DWORD(BASS_Init(-1, 44100, 4, nullptr, nullptr)); }, 0},
        {"a class id", [&](HSTREAM) { return DWORD(BASS_Init(1, 44100, 0, nullptr, &clsid)); }, 0},
        {"a stream before the device",
         [](HSTREAM) { return BASS_StreamCreateFile(1, kTrack, 0, sizeof kTrack, 0); }, 0},
    };
    for (const RefusalCase& c : beforeInit) {
        EXPECT_EQ(c.call(0), c.result) << c.name;
        EXPECT_EQ(Fake().calls, Calls{}) << c.name;
    }

    Init();
    const HSTREAM stream = Create(1000);
    ASSERT_EQ(stream, kFirstHandle);
    const RefusalCase afterInit[] = {
        {"already initialised", [](HSTREAM) { return DWORD(BASS_Init(1, 44100, 0, nullptr, nullptr)); }, 0},
        {"unknown flag", [](HSTREAM) { return BASS_StreamCreateFile(1, kTrack, 0, sizeof kTrack, 0x40000); },
         0},
        {"no file", [](HSTREAM) { return BASS_StreamCreateFile(0, nullptr, 0, 0, 0); }, 0},
        {"memory without length", [](HSTREAM) { return BASS_StreamCreateFile(1, kTrack, 0, 0, 0); }, 0},
        {"missing file", [](HSTREAM) { return BASS_StreamCreateFile(0, "/nonexistent/track.mp3", 0, 0, 0); },
         0},
        {"play no stream", [](HSTREAM) { return DWORD(BASS_StreamPlay(0, 0, 0)); }, 0},
        {"play below the handles", [](HSTREAM) { return DWORD(BASS_StreamPlay(kFirstHandle - 1, 0, 0)); }, 0},
        {"play past the handles", [](HSTREAM s) { return DWORD(BASS_StreamPlay(s + 1, 0, 0)); }, 0},
        {"play looping", [](HSTREAM s) { return DWORD(BASS_StreamPlay(s, 0, 4)); }, 0},
        {"move unknown", [](HSTREAM s) { return DWORD(BASS_ChannelSetPosition(s + 1, 0)); }, 0},
        {"move past the end", [](HSTREAM s) { return DWORD(BASS_ChannelSetPosition(s, 4004)); }, 0},
        {"move far past the end", [](HSTREAM s) { return DWORD(BASS_ChannelSetPosition(s, 0xFFFFFFFF)); }, 0},
        {"pause unknown", [](HSTREAM s) { return DWORD(BASS_ChannelPause(s + 1)); }, 0},
        {"resume unknown", [](HSTREAM s) { return DWORD(BASS_ChannelPlay(s + 1, 1)); }, 0},
        {"position unknown", [](HSTREAM s) { return BASS_ChannelGetPosition(s + 1); }, BASS_POSITION_ERROR},
    };
    for (const RefusalCase& c : afterInit) {
        EXPECT_EQ(c.call(stream), c.result) << c.name;
        EXPECT_EQ(Fake().calls, Calls{}) << c.name;
    }
    EXPECT_EQ(Fake().voices.size(), 1u);
    EXPECT_EQ(Fake().voices[0].position, 0.0);
    EXPECT_FALSE(Fake().voices[0].playing);
}

// A device that cannot be opened leaves the library uninitialised: no stream
// can be made, and initialising may be tried again.
TEST_F(AudioLibraryTest, FailedOpenLeavesTheLibraryUninitialised) {
    Fake().openWorks = false;
    EXPECT_EQ(BASS_Init(1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_StreamCreateFile(1, kTrack, 0, sizeof kTrack, 0), 0u);
    Fake().openWorks = true;
    EXPECT_NE(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Fake().calls, (Calls{"Open", "Open"}));
    EXPECT_EQ(BASS_StreamCreateFile(1, kTrack, 0, sizeof kTrack, 0), kFirstHandle);
}

// Handles count up from 0x10000 in the order streams were made, whatever
// numbers the driver gives its voices; a track with nothing in it takes none;
// there are at most 64; closing the library forgets them all.
TEST_F(AudioLibraryTest, HandlesAreNumberedInOrderUpToSixtyFour) {
    Init();
    std::vector<int> voiceOf;  // by handle - 0x10000
    for (int i = 0; voiceOf.size() < 64; ++i) {
        if (i % 5 == 1) {
            EXPECT_EQ(Create(0.4), 0u) << "decoded, but not one frame";
        } else if (i % 5 == 3) {
            Fake().nextFrames.reset();
            EXPECT_EQ(BASS_StreamCreateFile(1, kTrack, 0, sizeof kTrack, 0), 0u) << "not decoded";
        } else {
            const HSTREAM stream = Create(1000);
            ASSERT_EQ(stream, kFirstHandle + voiceOf.size());
            voiceOf.push_back(static_cast<int>(Fake().voices.size()));
        }
    }
    ASSERT_GT(voiceOf.back(), 64) << "the voices should be numbered apart from the handles";
    Fake().calls.clear();
    EXPECT_EQ(BASS_StreamCreateFile(1, kTrack, 0, sizeof kTrack, 0), 0u) << "a 65th stream";
    EXPECT_EQ(Fake().calls, Calls{}) << "the 65th track should not even be decoded";
    for (std::size_t i = 0; i < voiceOf.size(); i += 9) {
        Fake().calls.clear();
        EXPECT_NE(BASS_ChannelSetPosition(kFirstHandle + static_cast<DWORD>(i), 40), 0);
        EXPECT_EQ(Fake().calls, Calls{"MoveTo " + std::to_string(voiceOf[i]) + " 10"}) << "handle " << i;
    }

    ShutdownAudioForTesting();
    EXPECT_EQ(BASS_ChannelGetPosition(kFirstHandle), BASS_POSITION_ERROR);
    EXPECT_EQ(BASS_StreamCreateFile(1, kTrack, 0, sizeof kTrack, 0), 0u) << "closed";
    Init();
    EXPECT_EQ(Create(1000), kFirstHandle);
    EXPECT_EQ(BASS_ChannelGetPosition(kFirstHandle + 1), BASS_POSITION_ERROR);
    Fake().calls.clear();
    EXPECT_EQ(BASS_ChannelPause(kFirstHandle), 0) << "never played";
    EXPECT_EQ(Fake().calls, Calls{"Pause " + std::to_string(Fake().voices.size())});
}

struct SourceCase {
    const char* name;
    const char* contents;  // of the file; null: the track in memory
    DWORD offset;
    DWORD length;
    const char* decoded;  // null: refused before decoding
};

// The driver decodes exactly the bytes asked for; nothing at all is no track.
TEST_F(AudioLibraryTest, TheDriverDecodesTheBytesAskedFor) {
    const SourceCase cases[] = {
        {"memory", nullptr, 0, 5, "\x01\x02\x03\x04\x05"},
        {"whole file", "0123456789", 0, 0, "0123456789"},
        {"range of a file", "0123456789", 2, 5, "23456"},
        {"range cut at the file's end", "0123456789", 7, 100, "789"},
        {"to the end from an offset", "0123456789", 4, 0, "456789"},
        {"empty file", "", 0, 0, nullptr},
        {"offset at the end", "0123456789", 10, 0, nullptr},
        {"offset past the end", "0123456789", 11, 0, nullptr},
    };
    char pattern[] = "/tmp/audio_library_test.XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    Init();
    for (const SourceCase& c : cases) {
        Fake().calls.clear();
        Fake().decoded.clear();
        HSTREAM stream = 0;
        if (c.contents == nullptr) {
            stream = BASS_StreamCreateFile(1, kTrack, c.offset, c.length, BASS_MP3_SETPOS);
        } else {
            std::ofstream(pattern, std::ios::binary | std::ios::trunc) << c.contents;
            stream = BASS_StreamCreateFile(0, pattern, c.offset, c.length, BASS_MP3_SETPOS);
        }
        if (c.decoded == nullptr) {
            EXPECT_EQ(stream, 0u) << c.name;
            EXPECT_EQ(Fake().calls, Calls{}) << c.name;
        } else {
            EXPECT_NE(stream, 0u) << c.name;
            EXPECT_EQ(std::string(Fake().decoded.begin(), Fake().decoded.end()), c.decoded) << c.name;
        }
    }
    std::remove(pattern);
}

struct PlayCase {
    const char* name;
    double position;  // where the driver says the voice stands, in frames
    bool streamPlay;  // BASS_StreamPlay rather than BASS_ChannelPlay
    bool restart;
    bool fromStart;
};

// A stream that has played to its end starts again from the beginning, and
// restarting starts it there from anywhere; otherwise it plays on from where
// it stands. A clock's position may overshoot the end a little.
TEST_F(AudioLibraryTest, PlayStartsAgainFromTheBeginningAtTheEnd) {
    const PlayCase cases[] = {
        {"at the start", 0, false, false, false},
        {"in the middle", 500, false, false, false},
        {"a fraction before the end", 999.5, false, false, false},
        {"at the end", 1000, false, false, true},
        {"past the end", 1000.3, false, false, true},
        {"restarted in the middle", 500, false, true, true},
        {"stream play in the middle", 500, true, false, false},
        {"stream play at the end", 1000, true, false, true},
    };
    Init();
    const HSTREAM stream = Create(1000);
    for (const PlayCase& c : cases) {
        Fake().voices[0].position = c.position;
        Fake().calls.clear();
        const BOOL played =
            c.streamPlay ? BASS_StreamPlay(stream, 1, 0) : BASS_ChannelPlay(stream, c.restart);
        EXPECT_EQ(played, 1) << c.name;
        EXPECT_EQ(Fake().calls.back(), c.fromStart ? "Play 1 from the start" : "Play 1 from where it stands")
            << c.name;
    }
}

struct PositionCase {
    double voiceAt;  // frames, as the driver reports it
    DWORD bytes;
};

struct MoveCase {
    DWORD bytes;
    BOOL result;
    double voiceAt;  // where the voice then stands
};

// Positions are whole frames of 4 bytes within the stream: a clock's fraction
// and overshoot are cut off, and a move may go to the very end but not past it.
TEST_F(AudioLibraryTest, PositionsAreWholeFramesWithinTheStream) {
    Init();
    const HSTREAM stream = Create(1000);
    const PositionCase reported[] = {
        {0, 0}, {250.9, 1000}, {999.99, 3996}, {1000, 4000}, {1000.4, 4000}, {1e12, 4000},
    };
    for (const PositionCase& c : reported) {
        Fake().voices[0].position = c.voiceAt;
        EXPECT_EQ(BASS_ChannelGetPosition(stream), c.bytes) << c.voiceAt << " frames";
    }
    const MoveCase moves[] = {
        {1003, 1, 250}, {4000, 1, 1000}, {4003, 1, 1000}, {4004, 0, 7}, {0, 1, 0},
    };
    for (const MoveCase& c : moves) {
        Fake().voices[0].position = 7;
        EXPECT_EQ(BASS_ChannelSetPosition(stream, c.bytes), c.result) << c.bytes << " bytes";
        EXPECT_EQ(Fake().voices[0].position, c.voiceAt) << c.bytes << " bytes";
    }
    // A track longer than 32-bit byte positions reach ends where they end.
    const HSTREAM longest = Create(5e9);
    Fake().voices[1].position = 4.5e9;
    EXPECT_EQ(BASS_ChannelGetPosition(longest), 0xFFFFFFFCu);
    EXPECT_NE(BASS_ChannelSetPosition(longest, 0xFFFFFFFF), 0);
    EXPECT_EQ(Fake().voices[1].position, 0x3FFFFFFF);
}

// The mixer, fed periods by the test.
class AudioMixerTest : public testing::Test {
protected:
    void SetUp() override { audio_mixer::Stop(); }
    void TearDown() override { audio_mixer::Stop(); }

    static std::vector<std::int16_t> Period(std::size_t frames) {
        std::vector<std::int16_t> out(frames * 2, 12345);  // what the device had there before
        audio_mixer::MixPeriod(out.data(), frames);
        return out;
    }
};

struct MixCase {
    const char* name;
    std::vector<std::vector<std::int16_t>> tracks;
    std::function<void()> steps;  // on voices 1, 2, ...
    std::size_t periodFrames;
    std::vector<std::int16_t> heard;
    std::vector<std::size_t> positions;  // of each voice after the period
};

// A period carries every playing voice from where it stands, summed and
// clipped to 16 bits, and silence where none plays.
TEST_F(AudioMixerTest, PeriodsCarryThePlayingVoices) {
    const std::vector<std::int16_t> ramp = {1, -1, 2, -2, 3, -3, 4, -4};
    const MixCase cases[] = {
        {"nothing playing", {ramp}, [] {}, 2, {0, 0, 0, 0}, {0}},
        {"from the start", {ramp}, [] { audio_mixer::Play(1, false); }, 3, {1, -1, 2, -2, 3, -3}, {3}},
        {"moved, then played",
         {ramp},
         [] {
             audio_mixer::MoveTo(1, 2);
             audio_mixer::Play(1, false);
         },
         1,
         {3, -3},
         {3}},
        {"restarted from the end",
         {ramp},
         [] {
             audio_mixer::MoveTo(1, 4);
             audio_mixer::Play(1, true);
         },
         1,
         {1, -1},
         {1}},
        {"past its end: silence",
         {ramp},
         [] {
             audio_mixer::MoveTo(1, 3);
             audio_mixer::Play(1, false);
         },
         3,
         {4, -4, 0, 0, 0, 0},
         {4}},
        {"paused",
         {ramp},
         [] {
             audio_mixer::Play(1, false);
             audio_mixer::Pause(1);
         },
         2,
         {0, 0, 0, 0},
         {0}},
        {"two voices summed",
         {ramp, {100, 200, 300, 400}},
         [] {
             audio_mixer::Play(1, false);
             audio_mixer::Play(2, false);
         },
         3,
         {101, 199, 302, 398, 3, -3},
         {3, 2}},
        {"clipped, not wrapped",
         {{30000, -30000, 20000, -20000}, {30000, -30000, 12767, -12769}},
         [] {
             audio_mixer::Play(1, false);
             audio_mixer::Play(2, false);
         },
         2,
         {32767, -32768, 32767, -32768},
         {2, 2}},
    };
    for (const MixCase& c : cases) {
        audio_mixer::Stop();
        for (const auto& track : c.tracks) {
            ASSERT_NE(audio_mixer::Add(track), 0) << c.name;
        }
        c.steps();
        EXPECT_EQ(Period(c.periodFrames), c.heard) << c.name;
        for (std::size_t voice = 0; voice < c.positions.size(); ++voice) {
            EXPECT_EQ(audio_mixer::Position(static_cast<int>(voice) + 1), c.positions[voice])
                << c.name << ", voice " << voice + 1;
        }
    }
}

// A voice that played to its end stays there and still counts as playing, so
// the library's rule of starting it again applies; pausing it works once.
TEST_F(AudioMixerTest, AVoiceThatPlayedToItsEndStaysThere) {
    ASSERT_EQ(audio_mixer::Add({1, 1, 2, 2}), 1);
    audio_mixer::Play(1, false);
    EXPECT_EQ(Period(4), (std::vector<std::int16_t>{1, 1, 2, 2, 0, 0, 0, 0}));
    EXPECT_EQ(Period(4), std::vector<std::int16_t>(8, 0));
    EXPECT_EQ(audio_mixer::Position(1), 2u);
    EXPECT_TRUE(audio_mixer::Pause(1));
    EXPECT_FALSE(audio_mixer::Pause(1));
}

// The first period that carries a voice after it is played is measured.
TEST_F(AudioMixerTest, StatisticsFollowTheFirstPeriodThatCarriesAVoice) {
    audio_mixer::Start(3);
    ASSERT_EQ(audio_mixer::Add(std::vector<std::int16_t>(20, 7)), 1);
    Period(3);
    EXPECT_EQ(GetAudioStatsForTesting().playToFirstOutputNs, -1) << "nothing played yet";
    audio_mixer::MoveTo(1, 4);
    audio_mixer::Play(1, false);
    Period(3);
    Period(3);
    const AudioStatsForTesting stats = GetAudioStatsForTesting();
    EXPECT_EQ(stats.periodFrames, 3);
    EXPECT_GE(stats.playToFirstOutputNs, 0);
    EXPECT_EQ(stats.firstOutputFrame, 4) << "the first period, not the latest";
    audio_mixer::Stop();
    EXPECT_EQ(GetAudioStatsForTesting().periodFrames, 0);
    EXPECT_EQ(GetAudioStatsForTesting().firstOutputFrame, -1);
}

}  // namespace
