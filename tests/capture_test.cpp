// The capture tool: its frame plan and statistics in-process, and the real
// executable run from the show's folder as a child process.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture/bench.h"
#include "capture/frame_average.h"
#include "capture/frame_plan.h"
#include "capture/progress.h"
#include "capture/show_driver.h"
#include "capture/sound_file.h"
#include "capture/soundtrack.h"
#include "capture/storyboard.h"
#include "main/main_loop.h"
#include "main/scene_schedule.h"
#include "platform/files.h"
#include "platform/gl.h"
#include "platform/mp3_decoder.h"
#include "platform/show_files.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::TempDir;

// Every child run starts this executable; RunTool puts the path first in the argument list, so the
// tool sees it as its own name, which its error messages repeat as "morvendel8-capture: ".
const std::string kTool = MORVENDEL_SHOW_DIR "/morvendel8-capture";

// Runs the capture tool as a child and returns its exit status, output and timing. The working
// directory defaults to the show's folder because the tool looks for data/ in its working
// directory, as the case that runs it in an empty temporary folder shows. Extra environment
// entries go after the leak-check setting, so callers such as the GL-limit cases add to it rather
// than replace it.
ProcessResult RunTool(std::vector<std::string> arguments,
                      const std::string& workingDirectory = MORVENDEL_SHOW_DIR,
                      std::vector<std::string> environment = {}) {
    ProcessOptions options;
    options.arguments = {kTool};
    for (auto& argument : arguments) {
        options.arguments.push_back(std::move(argument));
    }
    // In a sanitizer build the tool's leak check needs the GL driver's and
    // SDL's lifelong allocations named, as the test programs have them.
    options.environment = {"LSAN_OPTIONS=suppressions=" MORVENDEL_SOURCE_DIR
                           "/tests/lsan.supp:print_suppressions=0"};
    // Entries added here come after the suppressions setting, so a caller can add preload and
    // sanitizer variables without losing the leak-check file.
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.workingDirectory = workingDirectory;
    // Full captures, such as the 723-frame run shared by the mid-show comparisons, take far longer
    // than the refusals; 240 seconds bounds each child, so a hung tool fails the test instead of
    // stalling the suite.
    options.timeout = std::chrono::milliseconds(240000);
    return RunProcess(options);
}

// One decoded PNG: rows of three bytes a pixel, width by height, plus its text chunks keyed by
// name. The tool stamps its frames with keys such as "Scene clock", "Show frame", "Loading screen"
// and "Cell NN", which the tests compare directly.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top-down
    std::map<std::string, std::string> text;
};

// Reads an 8-bit RGB PNG with its text entries; false when it is not one.
bool ReadPng(const fs::path& path, Png& image) {
    // Opened in binary mode; a missing file returns false before any libpng state exists, so
    // nothing needs freeing on that path.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // libpng reports errors by jumping back here with a nonzero result; ok then stays false and
    // the cleanup below still runs, so a truncated or corrupt file yields false rather than ending
    // the process.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Only 8-bit RGB without alpha is read; palette, grey, RGBA or 16-bit images skip the body
        // and return false, which the callers treat as a failed read of the tool's output.
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
            image.width = static_cast<int>(png_get_image_width(png, info));
            image.height = static_cast<int>(png_get_image_height(png, info));
            image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
            for (int y = 0; y < image.height; ++y) {
                // Rows are read one at a time straight into their place; row y starts at byte y *
                // width * 3, e.g. row 2 of a 160-wide image at byte 960.
                png_read_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3, nullptr);
            }
            // Reading to the end also picks up text chunks stored after the image data, so
            // png_get_text below sees every entry the tool wrote, wherever it was placed.
            png_read_end(png, info);
            png_textp entries = nullptr;
            const int count = png_get_text(png, info, &entries, nullptr);
            for (int i = 0; i < count; ++i) {
                // A key that appears twice keeps the text of its last entry.
                image.text[entries[i].key] = entries[i].text;
            }
            ok = true;
        }
    }
    // Both structs are freed whether or not reading succeeded; the FILE is closed afterwards
    // because libpng only borrowed it.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

// Lists a folder's entries sorted by full path. Frame files are named with six zero-padded digits,
// so sorting puts them in frame order, e.g. 000009.png before 000010.png; the tests also rely on
// the soundtrack file sorting after them.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Builds the name the tool gives a frame index: six digits, zero-padded, then ".png". Index 41
// gives 000041.png, the name planted in the earlier-run folder; an empty folder argument yields
// the bare file name for comparisons.
fs::path FrameFile(const fs::path& folder, std::int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(index));
    return folder / name;
}

// ---------------------------------------------------------------- in-process

TEST(CaptureFramePlan, RowsFollowTheSchedule) {
    // ShowRows splits the show into 15 rows; each row's end is the next row's start and the last
    // ends at kShowEnd, so together they cover the show with no gap and no overlap.
    const auto rows = ShowRows();
    ASSERT_EQ(rows.size(), 15u);
    const std::uint32_t starts[] = {0,     2000,  6000,  9500,  18000, 25000, 39000, 46000,
                                    54000, 60000, 70000, 85000, 86000, 87000, 88000};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].row, static_cast<int>(i) + 1);
        EXPECT_EQ(rows[i].from, starts[i]);
        // Checks the chaining: row i ends where row i + 1 starts, e.g. row 1 runs from 0 to 2000
        // ms and row 2 from 2000 to 6000 ms.
        EXPECT_EQ(rows[i].to, i + 1 < rows.size() ? starts[i + 1] : kShowEnd);
    }
    // RowEffects names the effects a row draws, joined with " + "; the indices are zero-based, so
    // rows[3] is row 4, 9500 to 18000 ms.
    EXPECT_EQ(RowEffects(rows[0]), "fade");
    EXPECT_EQ(RowEffects(rows[3]), "blob + picture");
    EXPECT_EQ(RowEffects(rows[5]), "picture + glow");
    EXPECT_EQ(RowEffects(rows[7]), "stars");
}

TEST(CaptureStoryboardPlan, OneFrameARowShowingTheRowsMainEffect) {
    // One pick per row over the whole show at 60 fps. Each pick's clock lies inside its row and
    // equals the clock of its frame at that rate, so the picked moment is one a 60 fps capture
    // really draws.
    const auto picks = capture::PlanStoryboard(0, kShowEnd, 60);
    ASSERT_EQ(picks.size(), 15u);
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const auto& row = ShowRows()[i];
        EXPECT_EQ(picks[i].row, row.row);
        EXPECT_GE(picks[i].clock, row.from);
        EXPECT_LT(picks[i].clock, row.to);
        EXPECT_EQ(picks[i].clock, FrameClock(60).ClockOf(picks[i].frame));
    }
    // Rows of effects with picture flashes show the effect, not a flash.
    EXPECT_EQ(DecideScene(picks[3].clock).effect, SceneEffect::Blob);
    EXPECT_EQ(DecideScene(picks[5].clock).effect, SceneEffect::Glow);
    EXPECT_EQ(DecideScene(picks[12].clock).effect, SceneEffect::Blob);
    EXPECT_EQ(DecideScene(picks[13].clock).effect, SceneEffect::Glow);

    // A range keeps the rows it touches.
    const auto some = capture::PlanStoryboard(50000, 61000, 10);
    ASSERT_EQ(some.size(), 3u);
    EXPECT_EQ(some[0].row, 8);
    EXPECT_EQ(some[2].row, 10);
    EXPECT_LT(some[2].clock, 61000u);
}

TEST(CaptureBenchStats, MedianAndNearestRankPercentile) {
    // 1 to 100, reversed: the median is (50 + 51) / 2 = 50.5; the nearest-rank 99th percentile is
    // value number ceil(0.99 * 100) = 99 of the sorted list, which is 99; the rate is 100 frames
    // over 5050 ms in all, about 19.8 a second.
    std::vector<double> hundred(100);
    std::iota(hundred.begin(), hundred.end(), 1.0);
    std::reverse(hundred.begin(), hundred.end());  // order must not matter
    auto stats = capture::Summarise(hundred);
    EXPECT_EQ(stats.frames, 100);
    EXPECT_DOUBLE_EQ(stats.medianMs, 50.5);
    EXPECT_DOUBLE_EQ(stats.p99Ms, 99.0);
    EXPECT_NEAR(stats.framesPerSecond, 100 * 1000.0 / 5050.0, 1e-9);

    // 120 frames of 2 ms with one slow frame: the 99th percentile is the 119th value.
    std::vector<double> spike(120, 2.0);
    // With 120 values the nearest rank is ceil(0.99 * 120) = ceil(118.8) = 119. One slow frame
    // sorts to place 120, so the percentile stays at 2 ms; a second slow frame of 40 ms sorts to
    // place 119 and becomes the percentile.
    spike[7] = 50.0;
    stats = capture::Summarise(spike);
    EXPECT_DOUBLE_EQ(stats.medianMs, 2.0);
    EXPECT_DOUBLE_EQ(stats.p99Ms, 2.0);
    spike[8] = 40.0;
    EXPECT_DOUBLE_EQ(capture::Summarise(spike).p99Ms, 40.0);

    // An empty list gives zero frames; a single value is its own 99th percentile, since rank
    // ceil(0.99 * 1) is 1.
    EXPECT_EQ(capture::Summarise({}).frames, 0);
    EXPECT_DOUBLE_EQ(capture::Summarise({3.0}).p99Ms, 3.0);
}

TEST(CaptureProgress, ShowsDoneOfTotalRateAndTimeLeft) {
    // Format takes a label, done, total, elapsed seconds and a unit. 50 of 100 in 5 s is 10.0 a
    // second, and the 50 left at that rate take 5 s, printed as 0:05.
    const std::string half = capture::ProgressBar::Format("frames", 50, 100, 5.0, "frames");
    EXPECT_NE(half.find(" 50%"), std::string::npos) << half;
    EXPECT_NE(half.find("50/100"), std::string::npos) << half;
    EXPECT_NE(half.find("10.0 frames/s"), std::string::npos) << half;
    EXPECT_NE(half.find("0:05 left"), std::string::npos) << half;
    // With nothing done after no time the rate is unknown, so the time left is printed as question
    // marks rather than computed.
    const std::string start = capture::ProgressBar::Format("frames", 0, 100, 0.0, "frames");
    EXPECT_NE(start.find("?:?? left"), std::string::npos) << start;
    // 1 of 7201 in 1 s leaves 7200 at one a second: 7200 s, which the format prints with hours as
    // 2:00:00.
    const std::string long_ = capture::ProgressBar::Format("frames", 1, 7201, 1.0, "frames");
    EXPECT_NE(long_.find("2:00:00 left"), std::string::npos) << long_;
}

// The video's sound is the show's own decoding of the music: what the writer
// hands the encoder is DecodeMp3's samples, one for one, from the sample that
// plays with the first captured show frame, after silence for the loading
// screens.
TEST(CaptureSoundtrack, HandsTheEncoderTheShowsOwnSamples) {
    // The music is decoded twice, by the show's decoder from the raw bytes and by LoadMusic; the
    // two sample vectors must be identical before the soundtrack cases below mean anything.
    const std::string path = MORVENDEL_SHOW_DIR "/data/qorvin.mp3";
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(path.c_str(), bytes));
    const std::vector<std::int16_t> show = platform::DecodeMp3(bytes.data(), bytes.size());
    std::vector<std::int16_t> music;
    std::string error;
    ASSERT_TRUE(capture::LoadMusic(path, music, error)) << error;
    ASSERT_TRUE(music == show) << "the capture tool decodes the music differently from the show";

    // Each case pairs a layout with where, in the video's sample frames, the show begins after any
    // loading screens, and where in the music that point lies. musicStart is the --from time in
    // milliseconds times 44.1 sample frames, e.g. 46000 ms gives 46 * 44100 and 103000 ms gives
    // 4542300.
    struct Case {
        const char* what;
        capture::VideoLayout layout;
        std::int64_t showStarts;  // sample frame of the video where the show's first frame plays
        std::int64_t musicStart;  // sample frame of the music that plays there
    };
    const Case cases[] = {
        {"the whole show", {800, 600, 60, 0, 0, 6300}, 0, 0},
        {"loading screens, then --from=2000", {160, 120, 10, 29, 20, 20}, 29 * 4410, 2 * 44100},
        {"--from=46000 at 60 fps", {800, 600, 60, 0, 2760, 480}, 0, 46 * 44100},
        {"--from=103000 at 7 fps", {800, 600, 7, 0, 721, 14}, 0, 4542300},
    };
    // Sound is read back 1024 sample frames at a time into separate left and right float buffers,
    // the shape Fill writes.
    constexpr int kChunk = 1024;
    std::vector<float> left(kChunk), right(kChunk);
    for (const Case& c : cases) {
        // A Soundtrack covers lead-in plus show frames; its length must be SoundFramesFor of their
        // total at the layout's rate.
        const capture::Soundtrack track(music, c.layout);
        EXPECT_EQ(track.Frames(),
                  capture::SoundFramesFor(c.layout.leadInFrames + c.layout.showFrames, c.layout.fps))
            << c.what;
        // Everything before showStarts belongs to the loading screens and must be exact zeros. The
        // last chunk is cut short to stop at showStarts: 29 * 4410 = 127890 sample frames gives
        // 124 full chunks and a final one of 914.
        for (std::int64_t at = 0; at < c.showStarts; at += kChunk) {
            const int count = static_cast<int>(std::min<std::int64_t>(kChunk, c.showStarts - at));
            track.Fill(at, count, left.data(), right.data());
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(left[i], 0.0f) << c.what << ": sound during the loading screens at " << at + i;
                ASSERT_EQ(right[i], 0.0f) << c.what << ": sound during the loading screens at " << at + i;
            }
        }
        // The first chunk of the show and the track's last samples.
        for (const std::int64_t into : {std::int64_t{0}, track.Frames() - c.showStarts - kChunk}) {
            track.Fill(c.showStarts + into, kChunk, left.data(), right.data());
            for (int i = 0; i < kChunk; ++i) {
                // Sample frame f of the music is the pair show[2f], show[2f + 1], since the
                // decoded music interleaves left then right; the bound check keeps the read inside
                // it.
                const std::size_t frame = static_cast<std::size_t>(c.musicStart + into + i);
                ASSERT_LT(frame, show.size() / 2) << c.what;
                // Fill scales by 1/32768, so multiplying back must give the integer sample
                // exactly; a start one sample early or late, or any resampling, breaks the
                // equality.
                ASSERT_EQ(left[i] * 32768.0f, show[frame * 2]) << c.what << ", music sample frame " << frame;
                ASSERT_EQ(right[i] * 32768.0f, show[frame * 2 + 1])
                    << c.what << ", music sample frame " << frame;
            }
        }
    }

    // Past the music's end the sound is silent: three sample frames of music
    // under a millisecond's picture (44 sample frames).
    const std::vector<std::int16_t> blip = {-32768, 32767, 100, -100, 1, -1};
    // Six samples make three stereo sample frames. One show frame at 1000 fps gives a 44-frame
    // track, so frames 3 to 43 lie past the music's end and must be silent.
    const capture::Soundtrack shortTrack(blip, {16, 16, 1000, 0, 0, 1});
    ASSERT_EQ(shortTrack.Frames(), 44);
    shortTrack.Fill(0, 44, left.data(), right.data());
    // -32768 scales to exactly -1.0, while 32767 stays just under 1.0, which is why the right
    // channel is compared after multiplying back.
    EXPECT_EQ(left[0], -1.0f);
    EXPECT_EQ(right[0] * 32768.0f, 32767.0f);
    EXPECT_EQ(left[2] * 32768.0f, 1.0f);
    EXPECT_EQ(right[2] * 32768.0f, -1.0f);
    for (int i = 3; i < 44; ++i) {
        EXPECT_EQ(left[i], 0.0f) << i;
        EXPECT_EQ(right[i], 0.0f) << i;
    }
    // A file holding no decodable sound and a missing file fail with different messages, so the
    // tool's error tells the two apart.
    EXPECT_FALSE(capture::LoadMusic(MORVENDEL_SHOW_DIR "/data/shader.cg", music, error));
    EXPECT_NE(error.find("no sound could be decoded"), std::string::npos) << error;
    EXPECT_FALSE(capture::LoadMusic(MORVENDEL_SHOW_DIR "/data/no-such.mp3", music, error));
    EXPECT_NE(error.find("cannot read the music"), std::string::npos) << error;
}

// The GL state a skipped glow leaves is the state a drawn one leaves: the
// loading leaves blending on for the text, every glow frame turns it off.
TEST(CaptureShowDriver, ReplayedFramesLeaveTheBlendingOfDrawnOnes) {
    // The GL state compared between a drawn run and a replayed one: whether blending is on, its
    // two factors, and the viewport.
    struct BlendState {
        GLboolean enabled = GL_FALSE;
        GLint source = 0;
        GLint destination = 0;
        GLint viewport[4] = {};
    };
    auto readState = [] {
        BlendState state;
        state.enabled = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC, &state.source);
        glGetIntegerv(GL_BLEND_DST, &state.destination);
        glGetIntegerv(GL_VIEWPORT, state.viewport);
        return state;
    };
    // At 10 fps. 40000 ms lies in row 7 (39000 to 46000 ms), right after row 6's glow (25000 to
    // 39000 ms), so the glow's change of blending must be carried over to reach it.
    constexpr int kFps = 10;
    const std::uint32_t target = 40000;  // a picture in row 7, after the glow of row 6
    // Opens a fresh driver and brings it to `until`, either by drawing every earlier frame or by
    // SeekTo, then draws `until` itself and returns the GL state left behind. Each call builds its
    // own driver, so the two ways share no state.
    auto runTo = [&](bool draw, std::uint32_t until) {
        const fs::path previous = fs::current_path();
        // Open loads the show's data from the working directory, so the directory is switched for
        // that call and restored at once; the drawing after it does not need it.
        fs::current_path(MORVENDEL_SHOW_DIR);
        capture::ShowDriver driver(kFps);
        std::string error;
        EXPECT_TRUE(driver.Open(160, 120, nullptr, error)) << error;
        fs::current_path(previous);
        // The run frames whose clocks lie before `until`; both ways must cover exactly this range
        // for the comparison to mean anything.
        const FrameRange before = FrameClock(kFps).FramesBetween(0, until);
        std::int64_t advanced = 0;
        if (draw) {
            for (std::int64_t k = before.first; k < before.end; ++k) {
                driver.DrawRunFrame(k);
            }
        } else {
            // SeekTo reports each frame it brings along through the callback; the count must equal
            // the drawn way's frame count, so no frame is skipped.
            driver.SeekTo(before.end, [&advanced](std::int64_t) { ++advanced; });
        }
        EXPECT_EQ(advanced, draw ? 0 : before.Count()) << "frames brought along unseen";
        driver.Draw(until);
        return readState();
    };

    // At 20000 ms no glow has run, so the state is still the loading screens': blending on with
    // one-minus-source-alpha, the setting used for their text.
    const BlendState early = runTo(false, 20000);  // nothing before has changed the loading's state
    EXPECT_EQ(early.enabled, GL_TRUE);
    EXPECT_EQ(early.destination, GL_ONE_MINUS_SRC_ALPHA);

    // The drawn run and then the replayed run, each on its own driver; the replay must match in
    // every field read, the viewport included.
    const BlendState drawn = runTo(true, target);
    const BlendState replayed = runTo(false, target);
    EXPECT_EQ(drawn.enabled, GL_FALSE);
    EXPECT_EQ(replayed.enabled, drawn.enabled);
    EXPECT_EQ(replayed.source, drawn.source);
    EXPECT_EQ(replayed.destination, drawn.destination);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(replayed.viewport[i], drawn.viewport[i]) << i;
    }
}

// ------------------------------------------------------ the tool, run for real

TEST(CaptureTool, BadOptionsAreRefusedWithAClearMessage) {
    // Each case gives arguments and the message that must follow the program's name. Most cases
    // add --bench, so what is refused is the bad value, not a missing task.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--width=abc", "--bench"}, "--width needs a whole number, not 'abc'"},
        {{"--width=0", "--bench"}, "--width must be from 16 to 4096, not 0"},
        {{"--height=-5", "--bench"}, "--height needs a whole number, not '-5'"},
        {{"--fps=0", "--bench"}, "--fps must be from 1 to 1000"},
        {{"--fps=12fps", "--bench"}, "--fps needs a whole number"},
        {{"--to=200000", "--bench"}, "--to must be from 0 to 105000"},
        {{"--from=3000", "--to=2000", "--bench"}, "--from (3000 ms) must be before --to (2000 ms)"},
        {{"--width", "--bench"}, "--width needs a value"},
        {{"--out="}, "--out needs a path"},
        {{"--data=", "--bench"}, "--data needs a folder: --data=DIR"},
        {{"--version=2"}, "--version takes no value"},
        {{"--bench=yes"}, "--bench takes no value"},
        {{"--speed=2", "--bench"}, "unknown option '--speed=2'"},
        {{"frames"}, "unexpected argument 'frames'"},
        {{}, "nothing to do"},
        {{"--out=x", "--bench"}, "--out, --storyboard and --bench are separate runs"},
        {{"--out=x", "--json"}, "--json goes with --bench"},
        {{"--with-loading", "--bench"}, "--with-loading goes with --out"},
        {{"--storyboard=sheet.jpg"}, "--storyboard writes a PNG: its name must end in .png"},
        {{"--out=show.mp4", "--width=161"}, "an MP4 needs an even width and height"},
    };
    // Every refusal must exit normally with status 2, name the program, point to --help, and write
    // nothing to standard output.
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        const ProcessResult result = RunTool(c.arguments);
        ASSERT_TRUE(result.exited) << joined;
        EXPECT_EQ(result.exitStatus, 2) << joined;
        // The message is searched with the "morvendel8-capture: " prefix attached, so it must
        // begin an error line, not merely appear somewhere.
        EXPECT_NE(result.err.find("morvendel8-capture: " + c.message), std::string::npos) << joined << "\n"
                                                                                          << result.err;
        EXPECT_NE(result.err.find("--help"), std::string::npos) << joined;
        EXPECT_TRUE(result.out.empty()) << joined;
    }

    // --help succeeds with status 0 and prints its usage on standard output, unlike the refusals.
    const ProcessResult help = RunTool({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: morvendel8-capture"), std::string::npos);
    EXPECT_NE(help.out.find("--storyboard=FILE.png"), std::string::npos);
}

TEST(CaptureTool, FailsClearlyWithoutDataOrAWritableOutput) {
    // A working directory without data/: the tool must stop with status 1 before it creates the
    // output folder.
    TempDir dir;
    // No data/ in the working directory.
    ProcessResult result = RunTool({"--out=" + (dir / "frames").string()}, dir.Path().string());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("no data/ folder in"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir / "frames"));

    // Outputs that cannot be written, refused before anything is rendered.
    std::ofstream(dir / "plain-file") << "x";
    // A folder already holding one frame file: a second capture must not write over an earlier
    // run's frames, and the message names the first such file.
    fs::create_directories(dir / "earlier-run");
    std::ofstream(dir / "earlier-run" / "000041.png") << "x";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Cases: an --out that is a plain file, a folder under a file, a folder with frames, and
    // outputs under a folder that does not exist, for a video and for a storyboard.
    const Case cases[] = {
        {{"--out=" + (dir / "plain-file").string()}, "it is a file, not a folder"},
        {{"--out=" + (dir / "plain-file" / "frames").string()}, "cannot make the folder"},
        {{"--out=" + (dir / "earlier-run").string()}, "already holds frames (000041.png)"},
        {{"--out=" + (dir / "no-such-folder" / "show.mp4").string()}, "cannot write"},
        {{"--storyboard=" + (dir / "no-such-folder" / "sheet.png").string()}, "cannot write"},
    };
    for (const Case& c : cases) {
        result = RunTool(c.arguments);
        EXPECT_EQ(result.exitStatus, 1) << c.arguments[0] << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments[0] << "\n" << result.err;
        // Each refusal must come within 20 seconds, so the check is made before rendering rather
        // than at the first write.
        EXPECT_LT(result.elapsed.count(), 20000) << "refused only after rendering: " << c.arguments[0];
    }
    // None of the refusals may have made the missing parent folder on the way.
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

TEST(CaptureTool, ShortCaptureGivesItsFramesAndTwoRunsAgree) {
    TempDir dir;
    // 2000 to 2500 ms at 10 fps is five frames, 2000 to 2400 ms, since the range's end is
    // excluded.
    const std::vector<std::string> common = {"--width=160", "--height=120", "--fps=10", "--from=2000",
                                             "--to=2500"};
    // The same capture twice into separate folders; byte-equal frames show the output depends on
    // the options alone.
    for (const char* name : {"first", "second"}) {
        auto arguments = common;
        arguments.push_back("--out=" + (dir / name).string());
        // No video driver named: the tool picks the offscreen one itself.
        const ProcessResult result = RunTool(arguments, MORVENDEL_SHOW_DIR, {"SDL_VIDEODRIVER="});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("Wrote 5 frames"), std::string::npos) << result.out;
        // The summary goes to standard output and the progress bar to standard error; "5/5" shows
        // the bar reached its end.
        EXPECT_NE(result.err.find("5/5"), std::string::npos) << "no progress shown: " << result.err;
    }
    const auto first = FilesIn(dir / "first");
    const auto second = FilesIn(dir / "second");
    ASSERT_EQ(first.size(), 5u);  // 2000, 2100, 2200, 2300 and 2400 ms
    ASSERT_EQ(second.size(), 5u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Frame files are numbered from 000000 whatever --from is: the capture's first frame is
        // always 000000.png.
        EXPECT_EQ(first[i].filename(), FrameFile("", static_cast<std::int64_t>(i)).filename());
        EXPECT_TRUE(testsupport::ReadFile(first[i]) == testsupport::ReadFile(second[i])) << first[i];
        Png frame;
        ASSERT_TRUE(ReadPng(first[i], frame)) << first[i];
        EXPECT_EQ(frame.width, 160);
        EXPECT_EQ(frame.height, 120);
        EXPECT_EQ(frame.text["Scene clock"], std::to_string(2000 + 100 * i) + " ms");
        // At 10 fps, 2000 ms is show frame 20, so file i is show frame 20 + i, each 100 ms after
        // the last.
        EXPECT_EQ(frame.text["Show frame"], std::to_string(20 + i) + " at 10 fps");
        // The first picture fills the screen: nothing is left black.
        std::int64_t sum = std::accumulate(frame.rgb.begin(), frame.rgb.end(), std::int64_t{0});
        // The mean over all bytes must exceed 20 of 255; a frame left black would average near
        // zero.
        EXPECT_GT(sum / static_cast<std::int64_t>(frame.rgb.size()), 20) << first[i];
    }
}

TEST(CaptureTool, LoadingScreensComeFirstWhenAsked) {
    TempDir dir;
    // 29 loading screens plus the frames at 2000 and 2100 ms make 31; the loading screens come
    // first, stamped "1 of 29" to "29 of 29".
    const ProcessResult result =
        RunTool({"--width=160", "--height=120", "--fps=10", "--from=2000", "--to=2200", "--with-loading",
                 "--out=" + (dir / "frames").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto files = FilesIn(dir / "frames");
    ASSERT_EQ(files.size(), 31u);
    for (int i = 0; i < 29; ++i) {
        Png frame;
        ASSERT_TRUE(ReadPng(files[static_cast<std::size_t>(i)], frame));
        EXPECT_EQ(frame.text["Loading screen"], std::to_string(i + 1) + " of 29");
    }
    Png first;
    ASSERT_TRUE(ReadPng(files[29], first));
    // The first show frame follows the loading screens directly, as file 000029.
    EXPECT_EQ(first.text["Scene clock"], "2000 ms");
}

// Frames from the middle of the show equal a full run's: the stars' places and
// random draws, the blob's mesh and the blending are brought along unseen.
class CaptureFromTheMiddle : public ::testing::Test {
protected:
    // One full run from 0 to 72300 ms at 10 fps, shared by every test in the suite: 723 frames
    // numbered from show frame 0, so show frame k is file k.
    static void SetUpTestSuite() {
        full_ = new TempDir();
        const ProcessResult result = RunTool(
            {"--width=160", "--height=120", "--fps=10", "--to=72300", "--out=" + (*full_ / "full").string()});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }
    // The temporary folder, and with it the full run's frames, goes when the suite ends.
    static void TearDownTestSuite() {
        delete full_;
        full_ = nullptr;
    }
    static TempDir* full_;
};
TempDir* CaptureFromTheMiddle::full_ = nullptr;

TEST_F(CaptureFromTheMiddle, GivesTheFullRunsFrames) {
    ASSERT_NE(full_, nullptr);
    // 72300 ms at 10 fps is 723 frames, 000000 to 000722.
    ASSERT_EQ(FilesIn(*full_ / "full").size(), 723u);
    struct Case {
        const char* scene;
        std::uint32_t from, to;
    };
    // Ranges in the stars (row 8), at the end of a blob stretch, and in row 4's mix of pictures
    // and blob, each captured cold from its own --from.
    const Case cases[] = {
        {"stars", 50000, 50500},
        {"blob", 72000, 72300},
        {"half-strength pictures and the tinted blob", 10000, 10300},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const ProcessResult result =
            RunTool({"--width=160", "--height=120", "--fps=10", "--from=" + std::to_string(c.from),
                     "--to=" + std::to_string(c.to), "--out=" + (dir / "part").string()});
        ASSERT_EQ(result.exitStatus, 0) << c.scene << "\n" << result.err;
        const auto part = FilesIn(dir / "part");
        // The range's length in tenths of a second, e.g. 50000 to 50500 ms gives 5 frames.
        ASSERT_EQ(part.size(), (c.to - c.from) / 100) << c.scene;
        for (std::size_t i = 0; i < part.size(); ++i) {
            // Part frame i at --from f is full-run frame f / 100 + i, e.g. the third frame from
            // 50000 ms is 000502.png.
            const fs::path same = FrameFile(*full_ / "full", c.from / 100 + static_cast<std::int64_t>(i));
            EXPECT_TRUE(testsupport::ReadFile(part[i]) == testsupport::ReadFile(same))
                << c.scene << ": " << part[i].filename() << " against " << same.filename();
        }
    }
}

// Key-value entries as ffprobe prints them: the first video stream, the first audio stream and the
// container's format section.
struct Probe {
    std::map<std::string, std::string> video, audio, format;
};

// ffprobe's view of a file: its first video and audio streams and the container.
Probe ProbeFile(const fs::path& path) {
    ProcessOptions options;
    // Asks only for the entries the tests compare, printed between [STREAM] and [/STREAM] or
    // [FORMAT] and [/FORMAT] markers, one key=value a line.
    options.arguments = {
        "ffprobe",
        "-v",
        "error",
        "-show_entries",
        "format=duration:stream=codec_type,codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,"
        "duration,sample_rate,channels",
        "-of",
        "default=noprint_wrappers=0",
        path.string()};
    const ProcessResult result = RunProcess(options);
    Probe probe;
    // section is set at the first opening marker and only decides whether key=value lines are
    // kept; every section collects into the one map, which each opening marker clears.
    std::map<std::string, std::string>* section = nullptr;
    std::map<std::string, std::string> stream;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[STREAM]" || line == "[FORMAT]") {
            stream.clear();
            section = &stream;
        } else if (line == "[/STREAM]") {
            // Streams are kept by type, and a second video or audio stream does not replace the
            // first.
            auto& target = stream["codec_type"] == "video" ? probe.video : probe.audio;
            if (target.empty()) target = stream;
        } else if (line == "[/FORMAT]") {
            probe.format = stream;
        } else if (section != nullptr && line.find('=') != std::string::npos) {
            // The split is at the first '=', so a value holding '=' stays whole.
            stream[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return probe;
}

// Mono 44.1 kHz floats of a file's sound, decoded by the ffmpeg program.
std::vector<float> DecodeSound(const fs::path& path, const fs::path& raw) {
    // ffmpeg mixes down to one channel at 44100 Hz and writes raw 32-bit little-endian floats to a
    // scratch file, which is read back whole.
    ProcessOptions options;
    options.arguments = {"ffmpeg", "-v", "error", "-y",    "-i", path.string(), "-vn",
                         "-ac",    "1",  "-ar",   "44100", "-f", "f32le",       raw.string()};
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::uint8_t> bytes = testsupport::ReadFile(raw);
    // Trailing bytes short of a whole float are dropped.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Where a stretch of `sound` lies in `music`, as an offset from `expected`.
int BestLag(const std::vector<float>& sound, std::size_t at, const std::vector<float>& music,
            std::size_t expected) {
    // Slides a 2048-sample window of the video's sound across the music by up to 600 samples
    // either way, about 13.6 ms at 44.1 kHz, and keeps the lag with the largest dot product. A
    // result of 0 means the sound lines up exactly where expected; ties keep the earliest lag.
    constexpr std::size_t kWindow = 2048;
    constexpr int kSearch = 600;
    int best = 0;
    double bestScore = -1e30;
    for (int lag = -kSearch; lag <= kSearch; ++lag) {
        double score = 0.0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            // The caller must leave room: at + 2048 within the sound, and expected - 600 to
            // expected + 600 + 2048 within the music.
            score += static_cast<double>(sound[at + i]) *
                     music[static_cast<std::size_t>(static_cast<long>(expected) + lag) + i];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

TEST(CaptureTool, VideoHasTheRightLengthRateAndSoundInStep) {
    TempDir dir;
    // With --with-loading, 2000 to 4000 ms at 10 fps: 29 loading screens plus 20 show frames make
    // 49 frames, 4.9 s.
    const fs::path video = dir / "part.mp4";
    // 29 loading screens, then 2.000 to 3.900 s of the show: 4.9 s at 10 fps.
    const ProcessResult result = RunTool({"--width=160", "--height=120", "--fps=10", "--from=2000",
                                          "--to=4000", "--with-loading", "--out=" + video.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const Probe probe = ProbeFile(video);
    ASSERT_FALSE(probe.video.empty()) << "no video stream";
    ASSERT_FALSE(probe.audio.empty()) << "no audio stream";
    // H.264 in yuv420p at the asked size and rate, with 44.1 kHz stereo sound; the container and
    // the sound must each last within 30 ms of 4.9 s.
    EXPECT_EQ(probe.video.at("codec_name"), "h264");
    EXPECT_EQ(probe.video.at("pix_fmt"), "yuv420p");
    EXPECT_EQ(probe.video.at("width"), "160");
    EXPECT_EQ(probe.video.at("height"), "120");
    EXPECT_EQ(probe.video.at("r_frame_rate"), "10/1");
    EXPECT_EQ(probe.video.at("nb_frames"), "49");
    EXPECT_EQ(probe.audio.at("sample_rate"), "44100");
    EXPECT_EQ(probe.audio.at("channels"), "2");
    EXPECT_NEAR(std::stod(probe.format.at("duration")), 4.9, 0.03);
    EXPECT_NEAR(std::stod(probe.audio.at("duration")), 4.9, 0.03);

    // The loading screens are silent; the music then starts at the first
    // frame's time, 2.000 s into the track, and stays there.
    const std::vector<float> sound = DecodeSound(video, dir / "video.raw");
    const std::vector<float> music =
        DecodeSound(fs::path(MORVENDEL_SHOW_DIR) / kMusicFile, dir / "music.raw");
    ASSERT_GT(sound.size(), 4u * 44100);
    ASSERT_GT(music.size(), 5u * 44100);
    // 29 loading frames at 10 fps last 2.9 s, which is 29 * 4410 = 127890 mono samples.
    const std::size_t showStarts = 29 * 4410;  // 2.9 s of loading screens
    double leadIn = 0.0;
    // Only samples whose window would end before the show are checked, leaving the last 2048
    // before it out of the silence check.
    for (std::size_t i = 0; i + 2048 < showStarts; ++i) {
        leadIn = std::max(leadIn, static_cast<double>(std::fabs(sound[i])));
    }
    EXPECT_LT(leadIn, 0.01) << "sound during the loading screens";
    // Windows 0.1 s and about 1.6 s into the show must line up with the music at 2 s plus the same
    // offset, so the sound neither starts late nor drifts.
    for (std::size_t intoShow : {std::size_t{4410}, std::size_t{70000}}) {
        EXPECT_EQ(BestLag(sound, showStarts + intoShow, music, 2 * 44100 + intoShow), 0)
            << intoShow << " samples into the show";
    }
}

TEST(CaptureTool, InterruptedVideoIsFinishedWithWhatWasDrawn) {
    TempDir dir;
    const fs::path video = dir / "cut.mp4";
    ProcessOptions options;
    // Neither --fps nor a range is given, so the run would cover the whole show; the interrupt
    // arrives long before it ends.
    options.arguments = {kTool, "--width=160", "--height=120", "--out=" + video.string()};
    options.environment = {"LSAN_OPTIONS=suppressions=" MORVENDEL_SOURCE_DIR
                           "/tests/lsan.supp:print_suppressions=0"};
    options.workingDirectory = MORVENDEL_SHOW_DIR;
    // Signal 2 is SIGINT, sent once standard error shows the progress bar, so frames are already
    // being written. The tool must catch it, finish the file and exit with 130, which is 128 + 2
    // by shell convention.
    options.signal = 2;
    options.signalWhenStderrContains = "frames [";  // the progress bar: frames are being drawn
    const ProcessResult result = RunProcess(options);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitStatus, 130) << result.err;
    EXPECT_NE(result.err.find("interrupted: " + video.string() + " holds the first"), std::string::npos)
        << result.err;

    const Probe probe = ProbeFile(video);
    ASSERT_FALSE(probe.video.empty()) << "not a readable video";
    ASSERT_FALSE(probe.audio.empty());
    // The finished file holds some frames but fewer than the 6300 the whole show has at 60 fps,
    // the rate this test divides by.
    const int frames = std::stoi(probe.video.at("nb_frames"));
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 6300);
    // The sound stops with the pictures.
    EXPECT_NEAR(std::stod(probe.audio.at("duration")), frames / 60.0, 0.03);
}

TEST(CaptureTool, StoryboardHasALabelledCellForEveryRow) {
    TempDir dir;
    const fs::path sheet = dir / "sheet.png";
    // A storyboard at 160 x 120 with no --out: the sheet is a PNG whose text entries "Cell 01" to
    // "Cell 15" give each cell's row, clock and place.
    const ProcessResult result =
        RunTool({"--width=160", "--height=120", "--fps=10", "--storyboard=" + sheet.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    Png image;
    ASSERT_TRUE(ReadPng(sheet, image));

    // Each cell's entry gives its row, its clock, its picture rectangle and the label strip under
    // it, all as decimal numbers.
    const std::regex cellPattern(
        R"(row=(\d+) clock=(\d+) x=(\d+) y=(\d+) width=(\d+) height=(\d+) label_y=(\d+) label_height=(\d+))");
    // The top-left pixel is taken as the sheet's background colour, the test's premise being that
    // the sheet has a margin there.
    const std::uint8_t* background = image.rgb.data();  // the top-left corner is margin
    for (int cell = 1; cell <= 15; ++cell) {
        char key[16];
        std::snprintf(key, sizeof key, "Cell %02d", cell);
        ASSERT_TRUE(image.text.count(key)) << key;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(image.text[key], m, cellPattern)) << image.text[key];
        EXPECT_EQ(std::stoi(m[1]), cell);
        const std::uint32_t clock = static_cast<std::uint32_t>(std::stoul(m[2]));
        // The cell's clock must lie in the row it names, and standard output must list every row,
        // its number padded to two places.
        EXPECT_EQ(RowOf(clock), cell);
        EXPECT_NE(result.out.find("row " + std::string(cell < 10 ? " " : "") + std::to_string(cell)),
                  std::string::npos);
        const int x = std::stoi(m[3]), y = std::stoi(m[4]), w = std::stoi(m[5]), h = std::stoi(m[6]);
        const int labelY = std::stoi(m[7]), labelHeight = std::stoi(m[8]);
        // Bounds are checked before the pixel loops read inside them.
        ASSERT_LE(x + w, image.width);
        ASSERT_LE(labelY + labelHeight, image.height);
        EXPECT_EQ(w, 160);
        EXPECT_EQ(h, 120);
        // The picture is there: its pixels are not the sheet's background.
        int differing = 0;
        for (int py = y; py < y + h; ++py) {
            for (int px = x; px < x + w; ++px) {
                const std::uint8_t* p =
                    image.rgb.data() + (static_cast<std::size_t>(py) * image.width + px) * 3;
                // A pixel counts as differing when its distance from the background, summed over
                // the three channels, exceeds 30; more than a quarter of the 19200 pixels, so over
                // 4800, must differ.
                differing += std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) +
                                 std::abs(p[2] - background[2]) >
                             30;
            }
        }
        EXPECT_GT(differing, w * h / 4) << key;
        // The label is there: light text on the dark strip below.
        int lit = 0;
        for (int py = labelY; py < labelY + labelHeight; ++py) {
            for (int px = x; px < x + w; ++px) {
                // Only the red channel is compared with 160: light text lifts it while the dark
                // strip stays below. More than 40 such pixels count as a label.
                lit += image.rgb[(static_cast<std::size_t>(py) * image.width + px) * 3] > 160;
            }
        }
        EXPECT_GT(lit, 40) << key << ": no label";
    }
    // Exactly 15 cells: there is no entry for a 16th.
    EXPECT_FALSE(image.text.count("Cell 16"));
}

TEST(CaptureTool, BenchReportsEveryRowAndTheLoadingStages) {
    // One row (the first star scene) keeps this short; the other rows work alike.
    ProcessResult result =
        RunTool({"--bench", "--json", "--width=160", "--height=120", "--from=46000", "--to=54000"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string& json = result.out;
    EXPECT_NE(json.find("\"width\": 160"), std::string::npos) << json;
    const std::regex rowPattern(
        R"re(\{"row": 8, "from_ms": 46000, "to_ms": 54000, "draws": "stars", "frames": 120, "median_ms": ([0-9.]+), "p99_ms": ([0-9.]+), "fps": ([0-9.]+)\})re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, rowPattern)) << json;
    EXPECT_GT(std::stod(m[1]), 0.0);
    EXPECT_GE(std::stod(m[2]), std::stod(m[1]));
    EXPECT_GT(std::stod(m[3]), 0.0);
    // Row 7 ends where the range starts, so it must not appear at all.
    EXPECT_EQ(json.find("\"row\": 7"), std::string::npos) << "rows outside the range";
    for (const char* stage : {"pictures", "meshes", "shaders", "render targets", "precalc", "music"}) {
        EXPECT_NE(json.find("{\"stage\": \"" + std::string(stage) + "\", \"ms\": "), std::string::npos)
            << stage;
    }
    EXPECT_NE(json.find("\"total_ms\": "), std::string::npos);

    // Without --json the report is a text table; 85000 to 87000 ms covers rows 12 and 13, each
    // printed as its number, from and to in fixed-width columns, then its effects.
    result = RunTool({"--bench", "--width=160", "--height=120", "--from=85000", "--to=87000"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("median ms"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("p99 ms"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  12   85000 -  86000  picture"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  13   86000 -  87000  picture + blob"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Loading, by stage:"), std::string::npos) << result.out;
}

// ------------------------------------------------ for archives: pictures, files and parts

// Each value summed over its block and pictures and divided once, halves up:
// checked on the sums where rounding can go wrong (every whole multiple of
// the count, the halves between them and their neighbours, up to the largest
// sum) and on random pictures, twice over one averager.
TEST(CaptureFrameAverage, IsTheMeanOfEveryBlockAndPictureRoundedOnce) {
    // factor is the block side and pictures the number averaged, so each output value sums n =
    // factor * factor * pictures inputs.
    struct Case {
        int factor, pictures;
    };
    const Case cases[] = {{1, 1}, {1, 3}, {2, 1}, {3, 1}, {4, 1}, {2, 5}, {3, 7}, {1, 64}, {4, 64}};
    std::mt19937 random(22);
    for (const Case& c : cases) {
        const int n = c.factor * c.factor * c.pictures;
        std::vector<int> targets;
        for (int q = 0; q <= 255; ++q) {
            // Sums around each multiple of n and around each halfway point between, where rounding
            // flips: with n = 4 each q gives 4q - 1, 4q, 4q + 1, 4q + 1, 4q + 2 and 4q + 3, kept
            // only within 0 to 255n.
            for (int offset : {-1, 0, 1, (n - 1) / 2, n / 2, n / 2 + 1}) {
                const int sum = q * n + offset;
                if (sum >= 0 && sum <= 255 * n) {
                    targets.push_back(sum);
                }
            }
        }
        const int width = 16;
        // Enough rows of 16 RGBA pixels to give each target its own value, plus one row; values
        // past the targets get a target of zero.
        const int height = static_cast<int>(targets.size() / 4 / width) + 1;
        const int bigWidth = width * c.factor;
        capture::FrameAverage average(width, height, c.factor, c.pictures);
        // One averager serves both passes; the second pass expects sums of its own pictures only,
        // so it checks that Take leaves the averager ready for a new frame.
        for (const bool chosenSums : {true, false}) {
            std::vector<std::uint32_t> expectedSums(static_cast<std::size_t>(width) * height * 4, 0);
            std::vector<std::uint8_t> picture(static_cast<std::size_t>(bigWidth) * height * c.factor * 4);
            for (int p = 0; p < c.pictures; ++p) {
                for (std::size_t i = 0; i < picture.size(); ++i) {
                    // Byte i of the large picture belongs to pixel (x, y); its output value is
                    // block (x / factor, y / factor) in the same channel.
                    const std::size_t pixel = i / 4;
                    const int x = static_cast<int>(pixel % bigWidth);
                    const int y = static_cast<int>(pixel / bigWidth);
                    const std::size_t value =
                        (static_cast<std::size_t>(y / c.factor) * width + x / c.factor) * 4 + i % 4;
                    // The value's target sum, laid on its contributions one after another.
                    const int contribution = (p * c.factor + y % c.factor) * c.factor + x % c.factor;
                    const int target = value < targets.size() ? targets[value] : 0;
                    // Fills contributions greedily, each taking up to 255 of what remains of the
                    // target: target 600 with n = 4 gives 255, 255, 90 and 0, summing to 600. The
                    // random pass puts arbitrary bytes instead.
                    picture[i] =
                        chosenSums
                            ? static_cast<std::uint8_t>(std::clamp(target - 255 * contribution, 0, 255))
                            : static_cast<std::uint8_t>(random() & 0xFF);
                    // The expected sum is built from the bytes actually placed, so the random pass
                    // needs no targets.
                    expectedSums[value] += picture[i];
                }
                average.Add(picture.data());
            }
            std::vector<std::uint8_t> frame(expectedSums.size());
            average.Take(frame.data());
            for (std::size_t i = 0; i < frame.size(); ++i) {
                // In the chosen pass the placed bytes must reproduce each target exactly, or the
                // boundary sums would not be tested.
                ASSERT_TRUE(!chosenSums || i >= targets.size() ||
                            expectedSums[i] == static_cast<std::uint32_t>(targets[i]));
                // Halves up: (2s + n) / (2n) equals floor(s / n + 1/2). With n = 4, s = 6 gives 16
                // / 8 = 2 for 1.5, while s = 5 gives 14 / 8 = 1 for 1.25.
                const std::uint32_t expected = (2 * expectedSums[i] + n) / (2 * n);
                ASSERT_EQ(frame[i], expected)
                    << "factor " << c.factor << ", " << c.pictures << " pictures, value " << i << " of sum "
                    << expectedSums[i] << (chosenSums ? "" : " (random pictures)");
            }
        }
    }
}

// On a terminal the bar is redrawn in place; in a log (a file, a farm's job
// runner) it is whole lines: the first at once, then at most one every 5
// seconds, and the last state at the end.
TEST(CaptureProgress, WholeLinesForALogAndOneRedrawnLineOnATerminal) {
    // gtest's capture of standard error; the bar's last constructor argument is false for a log
    // and true for a terminal.
    testing::internal::CaptureStderr();
    {
        // 300 updates in well under 5 seconds: a log gets the first state at once and the final
        // state at Finish, two lines in all, without carriage returns.
        capture::ProgressBar log("frames", 300, "frames", false);
        for (int done = 1; done <= 300; ++done) {
            log.Update(done);
        }
        log.Finish();
    }
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines.find('\r'), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    // The first line begins with the label and bracket, and holds the first update's "1/300".
    EXPECT_EQ(lines.rfind("frames [", 0), 0u) << lines;
    EXPECT_NE(lines.find("  1/300  "), std::string::npos) << lines;
    EXPECT_NE(lines.find("300/300"), std::string::npos) << lines;
    EXPECT_EQ(lines.back(), '\n');

    testing::internal::CaptureStderr();
    {
        // In terminal mode the output begins with a carriage return, so each update overwrites the
        // line in place.
        capture::ProgressBar terminal("frames", 3, "frames", true);
        for (int done = 1; done <= 3; ++done) {
            terminal.Update(done);
        }
        terminal.Finish();
    }
    const std::string redrawn = testing::internal::GetCapturedStderr();
    EXPECT_EQ(redrawn.rfind("\rframes [", 0), 0u) << redrawn;
    EXPECT_NE(redrawn.find("3/3"), std::string::npos) << redrawn;
}

// The tool itself decides by its standard error: a pipe gets lines, a
// terminal (script's pseudo-terminal) the bar redrawn with carriage returns.
TEST(CaptureTool, ProgressFollowsWhetherStandardErrorIsATerminal) {
    TempDir dir;
    const std::vector<std::string> arguments = {"--width=64", "--height=48", "--fps=10", "--from=2000",
                                                "--to=2300"};
    auto withOut = [&](const char* name) {
        auto all = arguments;
        all.push_back("--out=" + (dir / name).string());
        return all;
    };
    // Standard error here is a pipe to the test, so the tool must write whole lines.
    const ProcessResult piped = RunTool(withOut("piped"));
    ASSERT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("3/3  "), std::string::npos) << piped.err;

    // script gives the tool a pseudo-terminal as its standard error; the arguments are joined into
    // one command string for it, and --return passes the tool's exit status on.
    std::string command = kTool;
    for (const std::string& argument : withOut("terminal")) {
        command += " " + argument;
    }
    ProcessOptions options;
    options.arguments = {"script", "--quiet", "--return", "--command", command, "/dev/null"};
    options.environment = {"LSAN_OPTIONS=suppressions=" MORVENDEL_SOURCE_DIR
                           "/tests/lsan.supp:print_suppressions=0"};
    options.workingDirectory = MORVENDEL_SHOW_DIR;
    const ProcessResult terminal = RunProcess(options);
    ASSERT_EQ(terminal.exitStatus, 0) << terminal.out << terminal.err;
    // script copies the terminal's output to its own standard output, so the carriage return shows
    // up there.
    EXPECT_NE(terminal.out.find("\rframes ["), std::string::npos) << terminal.out;
}

// An 8-bit RGB picture (or several) reduced as the tool must: each factor x
// factor block of each picture summed, divided once, halves up.
std::vector<std::uint8_t> Average(const std::vector<const Png*>& pictures, int factor) {
    // The output size comes from the first picture; every picture is taken to share its size, and
    // the size to be a whole multiple of factor.
    const int width = pictures.front()->width / factor;
    const int height = pictures.front()->height / factor;
    const int n = factor * factor * static_cast<int>(pictures.size());
    std::vector<std::uint8_t> mean(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (const Png* picture : pictures) {
                    for (int dy = 0; dy < factor; ++dy) {
                        for (int dx = 0; dx < factor; ++dx) {
                            // Index of channel c of pixel (x * factor + dx, y * factor + dy) in
                            // rows of three bytes a pixel.
                            sum += picture->rgb[(static_cast<std::size_t>(y * factor + dy) * picture->width +
                                                 x * factor + dx) *
                                                    3 +
                                                c];
                        }
                    }
                }
                // The same halves-up rounding as the averager's test: factor 2 with one picture
                // gives n = 4, so a block summing 10 becomes (20 + 4) / 8 = 3 for 2.5.
                mean[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<std::uint8_t>((2 * sum + n) / (2 * n));
            }
        }
    }
    return mean;
}

std::vector<Png> ReadFrames(const fs::path& folder) {
    std::vector<Png> frames;
    for (const fs::path& file : FilesIn(folder)) {
        // Only .png files, so a soundtrack in the folder is skipped; a failed read is reported but
        // its empty entry stays, so indices still match file order.
        if (file.extension() == ".png") {
            frames.emplace_back();
            EXPECT_TRUE(ReadPng(file, frames.back())) << file;
        }
    }
    return frames;
}

// common is taken by value and returned extended, so one base list serves several runs.
std::vector<std::string> Arguments(std::vector<std::string> common, const std::vector<std::string>& more) {
    common.insert(common.end(), more.begin(), more.end());
    return common;
}

// Supersampled frames (and loading screens) are the box average of a capture
// drawn at the larger size: the show's own frame path at N W x N H.
TEST(CaptureArchive, SupersamplingIsTheBoxAverageOfACaptureAtTheLargerSize) {
    struct Case {
        const char* scene;
        int factor, width, height;
        std::uint32_t from, to;
        bool withLoading;
    };
    // A glow case with loading screens, so supersampled loading screens are compared too, and a
    // blob case at factor 3; each 200 ms range gives two show frames.
    const Case cases[] = {
        {"the glow, after the loading screens", 2, 80, 60, 31700, 31900, true},
        {"the blob before a picture", 3, 48, 36, 13700, 13900, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> common = {"--fps=10", "--from=" + std::to_string(c.from),
                                           "--to=" + std::to_string(c.to)};
        if (c.withLoading) {
            common.push_back("--with-loading");
        }
        // A supersampled capture at W x H and a plain capture at factor W x factor H of the same
        // range; each small frame must equal the box average of its large counterpart and carry
        // the same text.
        ProcessResult result = RunTool(Arguments(
            common, {"--width=" + std::to_string(c.width), "--height=" + std::to_string(c.height),
                     "--supersample=" + std::to_string(c.factor), "--out=" + (dir / "small").string()}));
        ASSERT_EQ(result.exitStatus, 0) << c.scene << "\n" << result.err;
        result = RunTool(Arguments(common, {"--width=" + std::to_string(c.width * c.factor),
                                            "--height=" + std::to_string(c.height * c.factor),
                                            "--out=" + (dir / "large").string()}));
        ASSERT_EQ(result.exitStatus, 0) << c.scene << "\n" << result.err;
        const std::vector<Png> small = ReadFrames(dir / "small");
        const std::vector<Png> large = ReadFrames(dir / "large");
        ASSERT_EQ(small.size(), (c.withLoading ? 29u : 0u) + 2u) << c.scene;
        ASSERT_EQ(large.size(), small.size()) << c.scene;
        for (std::size_t i = 0; i < small.size(); ++i) {
            EXPECT_EQ(small[i].width, c.width);
            EXPECT_EQ(small[i].text, large[i].text) << c.scene << ", frame " << i;
            EXPECT_TRUE(small[i].rgb == Average({&large[i]}, c.factor)) << c.scene << ", frame " << i;
        }
    }
}

// A motion-blurred frame is the mean of its sub-frames, drawn and brought
// along as frames of a run: with a full shutter, frames kN … kN+N-1 of a run
// at N times the rate, from the middle of the show (the stars' draws follow
// every sub-frame), and supersampled too; with the default half shutter, on
// a scene without state, the first half of a run at 2N times the rate.
TEST(CaptureArchive, MotionBlurIsTheMeanOfItsSubFrames) {
    struct Case {
        const char* scene;
        std::vector<std::string> blur;  // the options besides the size and range
        int factor;
        int subFrames;
        // fineFps is chosen so that frame k's sub-frames are fine frames k * stride + i. Full
        // shutter: stride N at N * 10 fps, groups back to back. Half shutter: stride 2N at 2N * 10
        // fps, so N sub-frames use the first half of each group; the opening fade at 80 fps takes
        // frames 8k to 8k + 3.
        int fineFps;  // the finer run: sub-frame i of frame k is its frame stride k + i
        int stride;
        std::uint32_t from, to;
    };
    const Case cases[] = {
        {"stars, full shutter", {"--motion-blur=4", "--shutter=1"}, 1, 4, 40, 4, 50000, 50300},
        {"the glow, full shutter, supersampled",
         {"--motion-blur=3", "--shutter=1", "--supersample=2"},
         2,
         3,
         30,
         3,
         31700,
         31900},
        {"the opening fade, half shutter", {"--motion-blur=4"}, 1, 4, 80, 8, 1000, 1200},
    };
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    for (const Case& c : cases) {
        TempDir dir;
        const std::vector<std::string> range = {"--from=" + std::to_string(c.from),
                                                "--to=" + std::to_string(c.to)};
        // The blurred run at 10 fps and the fine run at fineFps over the same range; the fine run
        // is drawn factor times larger, so Average applies supersampling and blur in one sum.
        ProcessResult result =
            RunTool(Arguments(Arguments(range, c.blur),
                              {"--width=" + std::to_string(kWidth), "--height=" + std::to_string(kHeight),
                               "--fps=10", "--out=" + (dir / "blurred").string()}));
        ASSERT_EQ(result.exitStatus, 0) << c.scene << "\n" << result.err;
        result = RunTool(Arguments(
            range,
            {"--width=" + std::to_string(kWidth * c.factor), "--height=" + std::to_string(kHeight * c.factor),
             "--fps=" + std::to_string(c.fineFps), "--out=" + (dir / "fine").string()}));
        ASSERT_EQ(result.exitStatus, 0) << c.scene << "\n" << result.err;
        const std::vector<Png> blurred = ReadFrames(dir / "blurred");
        const std::vector<Png> fine = ReadFrames(dir / "fine");
        // 200 or 300 ms at 10 fps gives two or three blurred frames.
        ASSERT_EQ(blurred.size(), (c.to - c.from) / 100) << c.scene;
        bool moving = false;
        for (std::size_t k = 0; k < blurred.size(); ++k) {
            std::vector<const Png*> subFrames;
            for (int i = 0; i < c.subFrames; ++i) {
                const std::size_t at = k * static_cast<std::size_t>(c.stride) + static_cast<std::size_t>(i);
                ASSERT_LT(at, fine.size()) << c.scene;
                subFrames.push_back(&fine[at]);
                // Records whether any sub-frame differs from the first of its group; if all were
                // alike the blur check would pass without showing anything.
                moving = moving || fine[at].rgb != fine[k * static_cast<std::size_t>(c.stride)].rgb;
            }
            // A blurred frame keeps the clock of its own 10 fps frame, not a sub-frame's.
            EXPECT_EQ(blurred[k].text.at("Scene clock"), std::to_string(c.from + 100 * k) + " ms") << c.scene;
            EXPECT_TRUE(blurred[k].rgb == Average(subFrames, c.factor)) << c.scene << ", frame " << k;
        }
        EXPECT_TRUE(moving) << c.scene << ": the sub-frames are all alike, so nothing was shown";
    }
}

// The show's own samples for frames [first, first + frames) of a run at fps,
// silent past the music's end: what every sound of the tool must hold.
std::vector<std::int16_t> ShowSamplesFor(std::int64_t first, std::int64_t frames, int fps) {
    // The music is decoded once, on the first call, and kept for the rest of the run.
    static const std::vector<std::int16_t> music = [] {
        const std::vector<std::uint8_t> bytes =
            testsupport::ReadFile(fs::path(MORVENDEL_SHOW_DIR) / kMusicFile);
        return platform::DecodeMp3(bytes.data(), bytes.size());
    }();
    // Offsets in samples are twice the sample frames, since the music interleaves the two
    // channels.
    const std::size_t start = static_cast<std::size_t>(capture::SoundFramesFor(first, fps)) * 2;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(capture::SoundFramesFor(frames, fps)) * 2, 0);
    // Positions past the music's end stay zero.
    for (std::size_t i = 0; i < samples.size() && start + i < music.size(); ++i) {
        samples[i] = music[start + i];
    }
    return samples;
}

// The ffmpeg program's decoding of a file's sound, 16-bit stereo at its own rate.
std::vector<std::int16_t> DecodeSamples(const fs::path& file, const fs::path& raw) {
    ProcessOptions options;
    // Only the audio stream, as raw signed 16-bit little-endian, with no rate or channel change
    // asked for, so the samples keep the file's own layout.
    options.arguments = {"ffmpeg", "-v",  "error", "-y",    "-i",        file.string(),
                         "-map",   "0:a", "-f",    "s16le", raw.string()};
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.exitStatus, 0) << file << "\n" << result.err;
    const std::vector<std::uint8_t> bytes = testsupport::ReadFile(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The ffmpeg program's decoding of a video's frames, each RGB rows top-down.
std::vector<std::vector<std::uint8_t>> DecodeFrames(const fs::path& video, int width, int height,
                                                    const fs::path& raw) {
    ProcessOptions options;
    options.arguments = {"ffmpeg", "-v", "error",    "-y",       "-i",    video.string(), "-map",
                         "0:v",    "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()};
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.exitStatus, 0) << video << "\n" << result.err;
    const std::vector<std::uint8_t> bytes = testsupport::ReadFile(raw);
    // One frame's bytes; a partial frame at the end is not kept.
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    return frames;
}

// The checksums of a file's video packets as stored, without decoding.
std::vector<std::string> VideoPackets(const fs::path& video) {
    ProcessOptions options;
    // Stream copy into the framemd5 muxer hashes each stored video packet without decoding, so
    // equal lists mean the same compressed pictures in the same order.
    options.arguments = {"ffmpeg", "-v", "error", "-i", video.string(), "-map",
                         "0:v",    "-c", "copy",  "-f", "framemd5",     "-"};
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.exitStatus, 0) << video << "\n" << result.err;
    std::vector<std::string> sums;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // Lines starting with '#' are the muxer's header; the hash is the last comma-separated
        // field.
        if (!line.empty() && line[0] != '#') {
            sums.push_back(line.substr(line.rfind(',') + 1));
        }
    }
    return sums;
}

// A container's tags, as ffprobe reads them (names in lower case).
std::map<std::string, std::string> FormatTags(const fs::path& file) {
    ProcessOptions options;
    options.arguments = {
        "ffprobe",    "-v", "error", "-show_entries", "format_tags", "-of", "default=noprint_wrappers=1",
        file.string()};
    const ProcessResult result = RunProcess(options);
    std::map<std::string, std::string> tags;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // Lines look like TAG:name=value; the name is lower-cased so lookups do not depend on the
        // case the container stores.
        if (line.rfind("TAG:", 0) == 0 && line.find('=') != std::string::npos) {
            std::string name = line.substr(4, line.find('=') - 4);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            tags[name] = line.substr(line.find('=') + 1);
        }
    }
    return tags;
}

// Two parts of a PNG capture are the one run's frames, byte for byte and
// numbered as in it, each with its own soundtrack.wav of the show's samples;
// the one run has its soundtrack.wav when asked.
TEST(CaptureArchive, PngPartsAreTheOneRunsFramesWithTheirOwnSound) {
    TempDir dir;
    // 11 frames: 6 and 5.
    const std::vector<std::string> common = {"--width=64", "--height=48", "--fps=10", "--from=49500",
                                             "--to=50600"};
    // The one run writes its soundtrack only because --soundtrack is given; the parts get theirs
    // without it.
    ProcessResult result = RunTool(Arguments(common, {"--soundtrack", "--out=" + (dir / "one").string()}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    for (const char* part : {"1", "2"}) {
        result = RunTool(Arguments(common, {"--segment=" + std::string(part) + "/2",
                                            "--out=" + (dir / ("part" + std::string(part))).string()}));
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }
    const auto one = FilesIn(dir / "one");
    // Eleven frames plus the soundtrack, which sorts after the numbered frames.
    ASSERT_EQ(one.size(), 12u);
    EXPECT_EQ(one.back().filename(), capture::kSoundtrackFile);
    // Half-open: frames 495 to 505, eleven in all.
    const FrameRange whole{495, 506};
    EXPECT_TRUE(DecodeSamples(one.back(), dir / "raw") == ShowSamplesFor(whole.first, whole.Count(), 10));
    std::int64_t next = 0;
    for (int k = 1; k <= 2; ++k) {
        const fs::path folder = dir / ("part" + std::to_string(k));
        // Part(k, 2) is this part's share of the range; `next` carries the numbering across parts,
        // so part 2's files continue from part 1's and match the one run's files byte for byte.
        const FrameRange part = whole.Part(k, 2);
        const auto files = FilesIn(folder);
        // One file per frame of the part plus its soundtrack.
        ASSERT_EQ(files.size(), static_cast<std::size_t>(part.Count()) + 1) << folder;
        for (std::size_t i = 0; i + 1 < files.size(); ++i, ++next) {
            EXPECT_EQ(files[i].filename(), FrameFile("", next).filename());
            EXPECT_TRUE(testsupport::ReadFile(files[i]) ==
                        testsupport::ReadFile(one[static_cast<std::size_t>(next)]))
                << files[i];
        }
        EXPECT_EQ(files.back().filename(), capture::kSoundtrackFile);
        // Each part's sound holds the show's samples for its own frames only.
        EXPECT_TRUE(DecodeSamples(files.back(), dir / "raw") == ShowSamplesFor(part.first, part.Count(), 10))
            << folder;
        const auto tags = FormatTags(files.back());
        // The part's soundtrack carries a comment tag naming its segment.
        EXPECT_NE(tags.at("comment").find("segment=" + std::to_string(k) + "/2"), std::string::npos)
            << tags.at("comment");
    }
    EXPECT_EQ(next, whole.Count());
}

// Parts of a lossless master run as two GNU parallel jobs, and the one-process
// master beside a PNG capture of the same frames; the parts joined.
class CaptureParts : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    // 495 to 506 is half-open: eleven frames, show frames 495 to 505.
    static inline const FrameRange kFrames{495, 506};  // 49.5 to 50.5 s at 10 fps: stars
    static std::vector<std::string> Common() {
        return {"--width=" + std::to_string(kWidth), "--height=" + std::to_string(kHeight), "--fps=10",
                "--from=49500", "--to=50600"};
    }

    // Builds every file the suite reads: the one-process master one.mkv, PNG frames of the same
    // range, two parts made concurrently by GNU parallel, and a part 2 at another size for the
    // join refusals.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        for (const std::string out : {"one.mkv", "frames"}) {
            const ProcessResult result = RunTool(Arguments(Common(), {"--out=" + (*dir_ / out).string()}));
            ASSERT_EQ(result.exitStatus, 0) << result.err;
        }
        std::string command = kTool;
        for (const std::string& argument : Common()) {
            command += " " + argument;
        }
        // parallel replaces {} with 1 and then 2, so the two jobs write part1.mkv and part2.mkv as
        // segments 1/2 and 2/2.
        command += " --segment={}/2 --out=" + (*dir_ / "part{}.mkv").string();
        ProcessOptions options;
        // --halt now,fail=1 stops at the first failed job; --jobs 2 runs both parts at once, so
        // they draw concurrently.
        options.arguments = {"parallel", "--will-cite", "--halt", "now,fail=1", "--jobs",
                             "2",        command,       ":::",    "1",          "2"};
        options.environment = {"LSAN_OPTIONS=suppressions=" MORVENDEL_SOURCE_DIR
                               "/tests/lsan.supp:print_suppressions=0"};
        options.workingDirectory = MORVENDEL_SHOW_DIR;
        options.timeout = std::chrono::milliseconds(240000);
        const ProcessResult parallel = RunProcess(options);
        ASSERT_EQ(parallel.exitStatus, 0) << parallel.out << parallel.err;
        // A second part of another capture: another frame size.
        const ProcessResult other =
            RunTool({"--width=80", "--height=60", "--fps=10", "--from=49500", "--to=50600", "--segment=2/2",
                     "--out=" + (*dir_ / "other2.mkv").string()});
        ASSERT_EQ(other.exitStatus, 0) << other.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Paths inside the suite's shared folder.
    static fs::path At(const std::string& name) { return *dir_ / name; }
    static TempDir* dir_;
};
TempDir* CaptureParts::dir_ = nullptr;

// The master is FFV1 version 3 with slice checksums and FLAC, its frames the
// PNG capture's pixels and its sound the show's samples for the range.
TEST_F(CaptureParts, LosslessMasterIsFfv1AndFlacHoldingThePngFramesAndTheShowsSamples) {
    ASSERT_NE(dir_, nullptr);
    const Probe probe = ProbeFile(At("one.mkv"));
    ASSERT_FALSE(probe.video.empty());
    EXPECT_EQ(probe.video.at("codec_name"), "ffv1");
    EXPECT_EQ(probe.audio.at("codec_name"), "flac");
    EXPECT_EQ(probe.audio.at("sample_rate"), "44100");
    EXPECT_EQ(probe.audio.at("channels"), "2");
    // The decoder reports the stream's set-up when asked for its pictures' details.
    ProcessOptions options;
    // With debug logging and picture debugging ffmpeg prints the FFV1 global header while decoding
    // the first frame; "ver:3" is its version and "ec:1" the slice error-check flag.
    options.arguments = {"ffmpeg",    "-v", "debug", "-debug", "pict", "-i", At("one.mkv").string(),
                         "-frames:v", "1",  "-f",    "null",   "-"};
    const ProcessResult debug = RunProcess(options);
    EXPECT_NE(debug.err.find("global: ver:3"), std::string::npos) << debug.err;
    EXPECT_NE(debug.err.find(" ec:1"), std::string::npos) << "no slice checksums";

    // The decoded master frames must equal the PNG capture's pixels one for one, so the lossless
    // path changes nothing.
    const auto frames = DecodeFrames(At("one.mkv"), kWidth, kHeight, At("raw"));
    const std::vector<Png> pngs = ReadFrames(At("frames"));
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames.Count()));
    ASSERT_EQ(pngs.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i] == pngs[i].rgb) << "frame " << i;
    }
    EXPECT_TRUE(DecodeSamples(At("one.mkv"), At("raw")) ==
                ShowSamplesFor(kFrames.first, kFrames.Count(), 10));
}

// Each part is complete, with its own sound and its stamp; the parts' frames
// in order are the one run's; the join copies their packets as they are and
// equals the one run, frames and sound.
TEST_F(CaptureParts, PartsRunByGnuParallelJoinIntoTheOneRun) {
    ASSERT_NE(dir_, nullptr);
    // The one-process master, decoded, is the reference for the parts and the join.
    const auto one = DecodeFrames(At("one.mkv"), kWidth, kHeight, At("raw"));
    std::vector<std::vector<std::uint8_t>> parts;
    std::vector<std::string> packets;
    for (int k = 1; k <= 2; ++k) {
        const fs::path part = At("part" + std::to_string(k) + ".mkv");
        const FrameRange range = kFrames.Part(k, 2);
        const auto frames = DecodeFrames(part, kWidth, kHeight, At("raw"));
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(range.Count())) << part;
        parts.insert(parts.end(), frames.begin(), frames.end());
        EXPECT_TRUE(DecodeSamples(part, At("raw")) == ShowSamplesFor(range.first, range.Count(), 10)) << part;
        const auto sums = VideoPackets(part);
        packets.insert(packets.end(), sums.begin(), sums.end());
        const auto tags = FormatTags(part);
        // Each part carries its segment, size, rate, show range and pixel options as container
        // tags, and a tag beginning with the tool's name.
        EXPECT_EQ(tags.at("segment"), std::to_string(k) + "/2");
        EXPECT_EQ(tags.at("frame_size"), "64x48");
        EXPECT_EQ(tags.at("frame_rate"), "10");
        EXPECT_EQ(tags.at("show_range_ms"), "49500-50600");
        EXPECT_EQ(tags.at("pixel_options"), "supersample=1 motion-blur=1");
        EXPECT_EQ(tags.at("morvendel8_capture").rfind("morvendel8-capture ", 0), 0u);
    }
    EXPECT_TRUE(parts == one) << "the parts' frames are not the one run's";

    // --join takes --out and the parts in order; the joined file's video packets must be the
    // parts' packets unchanged and in order.
    const ProcessResult join = RunTool(
        {"--join", "--out=" + At("joined.mkv").string(), At("part1.mkv").string(), At("part2.mkv").string()});
    ASSERT_EQ(join.exitStatus, 0) << join.err;
    EXPECT_TRUE(VideoPackets(At("joined.mkv")) == packets) << "the pictures were not copied as they are";
    EXPECT_TRUE(DecodeFrames(At("joined.mkv"), kWidth, kHeight, At("raw")) == one);
    EXPECT_TRUE(DecodeSamples(At("joined.mkv"), At("raw")) == DecodeSamples(At("one.mkv"), At("raw")));
}

// Anything but the parts of one capture, complete and in order, is refused
// with the part named, status 2, and no file.
TEST_F(CaptureParts, JoinRefusesWhatIsNotThePartsInOrder) {
    ASSERT_NE(dir_, nullptr);
    // A text file to offer as a part.
    std::ofstream(At("notes.txt")) << "not a video";
    const std::string part1 = At("part1.mkv").string();
    const std::string part2 = At("part2.mkv").string();
    struct Case {
        std::string out;
        std::vector<std::string> parts;
        std::string message;
    };
    // Cases: parts swapped, each part alone, a part twice, a part of another size, the one-process
    // master, which is no part, a text file, and FFV1 parts joined to an .mp4.
    const Case cases[] = {
        {"out.mkv",
         {part2, part1},
         "'" + part1 + "' (part 1/2) is out of order: it comes after '" + part2 + "'"},
        {"out.mkv", {part1}, "part 2/2 is missing after '" + part1 + "'"},
        {"out.mkv", {part2}, "part 1/2 is missing before '" + part2 + "'"},
        {"out.mkv", {part1, part1}, "(part 1/2) overlaps '" + part1 + "'"},
        {"out.mkv",
         {part1, At("other2.mkv").string()},
         "other2.mkv' differs from '" + part1 + "' in its frame size: 80x60, not 64x48"},
        {"out.mkv", {At("one.mkv").string()}, "one.mkv' is not a part made by morvendel8-capture --segment"},
        {"out.mkv", {part1, At("notes.txt").string()}, "notes.txt' is not a part of a capture"},
        {"out.mp4",
         {part1, part2},
         "part1.mkv' holds ffv1 video, but an .mp4 --out is joined from parts in h264"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--join", "--out=" + At(c.out).string()};
        arguments.insert(arguments.end(), c.parts.begin(), c.parts.end());
        const ProcessResult result = RunTool(arguments);
        EXPECT_EQ(result.exitStatus, 2) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find("morvendel8-capture: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // A refused join leaves no output file at all.
        EXPECT_FALSE(fs::exists(At(c.out))) << c.message;
    }
    // Nor any file ending in .tmp in the folder.
    for (const fs::path& file : FilesIn(dir_->Path())) {
        EXPECT_NE(file.extension(), ".tmp") << file << " left behind";
    }
}

// Whether an MP4 begins with its index (playable while it downloads).
bool IndexAtTheFront(const fs::path& file) {
    // Walks the file's top-level boxes, each a 4-byte big-endian size then a 4-byte type; true
    // when moov comes before mdat.
    const std::vector<std::uint8_t> bytes = testsupport::ReadFile(file);
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::uint32_t size =
            (std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "moov" || type == "mdat") {
            return type == "moov";
        }
        // Sizes below 8 are not followed; a size of 0 would not move `at`, so the walk stops there
        // with false.
        if (size < 8) {
            return false;
        }
        at += size;
    }
    return false;
}

// An MP4 for uploading: the quality and preset given, yuv420p tagged BT.709,
// the index first. Its parts join by copying their pictures; the sound is
// made once, the very sound of the one-process video.
TEST(CaptureArchive, Mp4PartsJoinWithTheirPicturesCopiedAndTheSoundMadeOnce) {
    TempDir dir;
    // 2000 to 3300 ms at 10 fps is 13 frames, encoded at quality 30 with the veryfast preset.
    const std::vector<std::string> common = {"--width=64", "--height=48", "--fps=10",         "--from=2000",
                                             "--to=3300",  "--crf=30",    "--preset=veryfast"};
    ProcessResult result = RunTool(Arguments(common, {"--out=" + (dir / "one.mp4").string()}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::string> packets;
    for (const char* k : {"1", "2"}) {
        const fs::path part = dir / ("part" + std::string(k) + ".mp4");
        result = RunTool(Arguments(common, {"--segment=" + std::string(k) + "/2", "--out=" + part.string()}));
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const auto sums = VideoPackets(part);
        packets.insert(packets.end(), sums.begin(), sums.end());
        // Each part records its encoder settings in an "encoding" tag.
        EXPECT_EQ(FormatTags(part).at("encoding"), "h264 crf=30 preset=veryfast") << part;
    }
    result = RunTool({"--join", "--out=" + (dir / "joined.mp4").string(), (dir / "part1.mp4").string(),
                      (dir / "part2.mp4").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    // The one-process video, a part and the join must each be H.264 in yuv420p, tagged BT.709,
    // with the index first.
    for (const char* name : {"one.mp4", "part1.mp4", "joined.mp4"}) {
        const fs::path file = dir / name;
        ProcessOptions options;
        options.arguments = {"ffprobe",
                             "-v",
                             "error",
                             "-select_streams",
                             "v",
                             "-show_entries",
                             "stream=codec_name,pix_fmt,color_space,color_primaries,color_transfer",
                             "-of",
                             "default=noprint_wrappers=1",
                             file.string()};
        const ProcessResult probe = RunProcess(options);
        for (const char* entry : {"codec_name=h264", "pix_fmt=yuv420p", "color_space=bt709",
                                  "color_primaries=bt709", "color_transfer=bt709"}) {
            EXPECT_NE(probe.out.find(entry), std::string::npos) << name << " lacks " << entry << "\n"
                                                                << probe.out;
        }
        EXPECT_TRUE(IndexAtTheFront(file)) << name;
        // x264 writes its settings into the stream.
        const std::vector<std::uint8_t> bytes = testsupport::ReadFile(file);
        const std::string text(bytes.begin(), bytes.end());
        // The settings text is looked for in the raw bytes: crf=30.0 for the quality, subme=2 for
        // veryfast.
        EXPECT_NE(text.find("crf=30.0"), std::string::npos) << name;
        EXPECT_NE(text.find("subme=2"), std::string::npos) << name << ": not the veryfast preset";
    }
    // The join holds all 13 frames, its packets are the parts' in order, and its decoded sound
    // equals the one-process video's.
    EXPECT_EQ(std::stoi(ProbeFile(dir / "joined.mp4").video.at("nb_frames")), 13);
    EXPECT_TRUE(VideoPackets(dir / "joined.mp4") == packets) << "the pictures were not copied as they are";
    const std::vector<std::int16_t> sound = DecodeSamples(dir / "joined.mp4", dir / "raw");
    EXPECT_GT(sound.size(), 2u * 44100);
    EXPECT_TRUE(sound == DecodeSamples(dir / "one.mp4", dir / "raw"));
}

// Without --with-loading nobody sees the loading screens and they are not
// filled; the frames after them are those after drawn ones, byte for byte,
// where the state the loading leaves shows (the blending before any glow).
TEST(CaptureTool, FramesAfterUnseenLoadingScreensAreThoseAfterDrawnOnes) {
    TempDir dir;
    // 10000 to 10300 ms at 10 fps: three frames in row 4, before any glow, where the loading's
    // blending still shows.
    const std::vector<std::string> common = {"--width=96", "--height=72", "--fps=10", "--from=10000",
                                             "--to=10300"};
    ProcessResult result = RunTool(Arguments(common, {"--out=" + (dir / "unseen").string()}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    result = RunTool(Arguments(common, {"--with-loading", "--out=" + (dir / "drawn").string()}));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto unseen = FilesIn(dir / "unseen");
    const auto drawn = FilesIn(dir / "drawn");
    ASSERT_EQ(unseen.size(), 3u);
    ASSERT_EQ(drawn.size(), 29u + 3u);
    for (std::size_t i = 0; i < unseen.size(); ++i) {
        // Unseen frame i matches drawn file 29 + i, the one after the 29 loading screens.
        EXPECT_TRUE(testsupport::ReadFile(unseen[i]) == testsupport::ReadFile(drawn[29 + i])) << unseen[i];
    }
}

// A killed capture never leaves the file it was to replace half-written: the
// old one stays until the new one is whole.
TEST(CaptureTool, AnExistingOutputIsReplacedOnlyByAFinishedOne) {
    TempDir dir;
    const fs::path video = dir / "show.mkv";
    // The earlier file holds a short text, which must survive a killed run unchanged.
    std::ofstream(video) << "an earlier capture";
    ProcessOptions options;
    options.arguments = {kTool, "--width=64", "--height=48", "--out=" + video.string()};
    options.environment = {"LSAN_OPTIONS=suppressions=" MORVENDEL_SOURCE_DIR
                           "/tests/lsan.supp:print_suppressions=0"};
    options.workingDirectory = MORVENDEL_SHOW_DIR;
    // Signal 9, SIGKILL, cannot be caught, so whatever is on disk at that moment stays; the file
    // to replace must not have been touched yet.
    options.signal = 9;
    options.signalWhenStderrContains = "frames [";
    const ProcessResult killed = RunProcess(options);
    EXPECT_EQ(killed.termSignal, 9) << killed.err;
    const std::vector<std::uint8_t> bytes = testsupport::ReadFile(video);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "an earlier capture");

    // A finished run does replace the file, with an FFV1 video.
    const ProcessResult finished = RunTool(
        {"--width=64", "--height=48", "--fps=10", "--from=2000", "--to=2200", "--out=" + video.string()});
    ASSERT_EQ(finished.exitStatus, 0) << finished.err;
    EXPECT_EQ(ProbeFile(video).video.at("codec_name"), "ffv1");
}

// Bad values and combinations of the options for archives are refused with
// a clear message and status 2 before any file is written, a size beyond
// GL's limits too (seen on a GL that reports a smaller GPU's limits).
TEST(CaptureTool, BadArchiveOptionsAreRefusedBeforeAnyFileIsWritten) {
    TempDir dir;
    std::ofstream(dir / "notes.txt") << "not a video";
    const std::string out = (dir / "out.mkv").string();
    const std::string mp4 = (dir / "out.mp4").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        // Extra environment for the GL-limit case; empty for the rest.
        std::vector<std::string> environment = {};
    };
    const Case cases[] = {
        {{"--supersample=0", "--out=" + out}, "--supersample must be from 1 to 4, not 0"},
        {{"--supersample=5", "--out=" + out}, "--supersample must be from 1 to 4, not 5"},
        {{"--motion-blur=0", "--out=" + out}, "--motion-blur must be from 1 to 64, not 0"},
        {{"--motion-blur=2", "--shutter=0", "--out=" + out},
         "--shutter must be above 0 and at most 1, not 0"},
        {{"--motion-blur=2", "--shutter=1.5", "--out=" + out},
         "--shutter must be above 0 and at most 1, not 1.5"},
        {{"--shutter=0.5", "--out=" + out}, "--shutter goes with --motion-blur=N, N above 1"},
        {{"--segment=0/2", "--out=" + out}, "--segment needs K/N, whole numbers with 1 <= K <= N"},
        {{"--segment=3/2", "--out=" + out}, "--segment needs K/N, whole numbers with 1 <= K <= N"},
        {{"--segment=a/b", "--out=" + out},
         "--segment needs K/N, whole numbers with 1 <= K <= N <= 100000, not 'a/b'"},
        {{"--segment=1/2", "--with-loading", "--out=" + out}, "--with-loading cannot go with --segment"},
        {{"--crf=52", "--out=" + mp4}, "--crf must be from 0 to 51, not 52"},
        {{"--preset=quick", "--out=" + mp4}, "--preset must be one of ultrafast, superfast, veryfast"},
        {{"--crf=20", "--out=" + out}, "--crf sets the H.264 encoder: it goes with an .mp4 --out"},
        {{"--soundtrack", "--out=" + out}, "--soundtrack goes with a folder --out"},
        {{"--supersample=2", "--bench"}, "--supersample goes with --out"},
        {{"--join", "--out=" + out}, "--join needs the parts to join: --join --out=FILE PART..."},
        {{"--join", (dir / "notes.txt").string()}, "--join needs --out=FILE"},
        {{"--join", "--out=" + (dir / "frames").string(), (dir / "notes.txt").string()},
         "--join makes one file"},
        {{"--join", "--out=" + out, "--supersample=2", (dir / "notes.txt").string()},
         "--supersample cannot go with --join"},
        {{"--join", "--out=" + out, (dir / "notes.txt").string()},
         "'" + (dir / "notes.txt").string() + "' is not a part of a capture"},
        {{"--width=400", "--height=300", "--supersample=3", "--out=" + out},
         "--supersample=3: GL here cannot draw 1200 x 900: the show's render target takes a texture of 2048 "
         "x "
         "1024, beyond GL_MAX_TEXTURE_SIZE 1024",
         {"LD_PRELOAD=" SMALL_GL_LIMITS, "SMALL_GL_LIMIT=1024", "ASAN_OPTIONS=verify_asan_link_order=0"}},
    };
    // Each case: status 2, the message after the program's name, nothing on standard output.
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        // The GL-limit case preloads a library whose reported limit SMALL_GL_LIMIT sets, and turns
        // off ASan's link-order check so a sanitizer build accepts a library loaded ahead of its
        // runtime.
        const ProcessResult result = RunTool(c.arguments, MORVENDEL_SHOW_DIR, c.environment);
        ASSERT_TRUE(result.exited) << joined;
        EXPECT_EQ(result.exitStatus, 2) << joined << "\n" << result.err;
        EXPECT_NE(result.err.find("morvendel8-capture: " + c.message), std::string::npos) << joined << "\n"
                                                                                          << result.err;
        EXPECT_TRUE(result.out.empty()) << joined;
    }
    // After all the refusals the folder holds only notes.txt.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<fs::path>{dir / "notes.txt"}) << "a file was written";

    // Within the limit the same preloaded GL draws.
    const ProcessResult within = RunTool(
        {"--width=200", "--height=150", "--supersample=3", "--fps=10", "--from=2000", "--to=2100",
         "--out=" + (dir / "frames").string()},
        MORVENDEL_SHOW_DIR,
        {"LD_PRELOAD=" SMALL_GL_LIMITS, "SMALL_GL_LIMIT=1024", "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(within.exitStatus, 0) << within.err;

    const ProcessResult help = RunTool({"--help"});
    // The help must list each archive option and name .mkv.
    for (const char* option : {"--supersample=N", "--motion-blur=N", "--shutter=S", "--crf=Q",
                               "--preset=NAME", "--segment=K/N", "--join", "--soundtrack", ".mkv"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
