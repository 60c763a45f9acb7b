// morvendel8-capture: renders the show offline through its own frame code, at
// a fixed frame rate with a clock the tool supplies, to an MP4 with the music,
// a folder of PNG frames, a storyboard, or a per-row benchmark.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "capture/bench.h"
#include "capture/frame_plan.h"
#include "capture/frame_sink.h"
#include "capture/options.h"
#include "capture/progress.h"
#include "capture/show_driver.h"
#include "capture/soundtrack.h"
#include "capture/storyboard.h"
#include "capture/video_writer.h"

namespace capture {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "morvendel8-capture";
constexpr const char* kMusicFile = "data/qorvin.mp3";

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// Ctrl-C or SIGTERM during a capture ends it early with a playable file.
void FinishEarlyOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return 1;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The show reads its files relative to the working directory; without data/
// it would load nothing and draw black frames.
bool CheckShowFolder(std::string& error) {
    std::error_code code;
    const std::filesystem::path here = std::filesystem::current_path(code);
    if (!std::filesystem::is_directory("data", code)) {
        error = "no data/ folder in '" + here.string() +
                "': run the tool from the show's folder, where the forge puts data/ and demofont.glf";
        return false;
    }
    if (!std::filesystem::exists("demofont.glf", code)) {
        std::fprintf(stderr, "%s: warning: no demofont.glf in '%s': the loading screens will have no text\n",
                     kProgram, here.string().c_str());
    }
    return true;
}

std::string Milliseconds(std::uint32_t clock) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u s", clock / 1000, clock % 1000);
    return text;
}

// Watches the loading: copies the loading screens out when asked, keeps the
// stage times, and tells the loader whether to start the music.
class Observer : public LoadingObserver {
public:
    Observer(ShowDriver& driver, AsyncSink* sink, bool playMusic)
        : driver_(driver), sink_(sink), playMusic_(playMusic) {}

    void ScreenShown(int screen, const LoadingProgress&) override {
        if (sink_ == nullptr || !ok) {
            return;
        }
        Frame frame = sink_->TakeFrame();
        driver_.Read(frame);
        frame.loadingScreen = screen;
        ok = sink_->Push(std::move(frame));
    }
    void StageDone(const char* stage) override { stages.emplace_back(stage, Clock::now()); }
    bool PlayMusic() override { return playMusic_; }

    std::vector<std::pair<std::string, Clock::time_point>> stages;
    bool ok = true;

private:
    ShowDriver& driver_;
    AsyncSink* sink_;
    bool playMusic_;
};

int RunCapture(const CaptureOptions& o, bool video) {
    std::string error;
    if (!CheckShowFolder(error)) {
        return Fail(error);
    }
    const FrameRange range = FramesBetween(o.from, o.to, o.fps);
    if (range.Count() <= 0) {
        return Fail("no frame at " + std::to_string(o.fps) + " fps falls from " + std::to_string(o.from) +
                    " to " + std::to_string(o.to) + " ms");
    }
    const std::int64_t leadIn = o.withLoading ? kLoadingScreens : 0;

    // The output first, so that an unwritable one fails before the loading.
    PngSequenceSink pngSink(o.out, o.fps);
    VideoSink videoSink;
    std::vector<std::int16_t> music;
    FrameSink* sink = nullptr;
    if (video) {
        VideoLayout layout{o.width, o.height, o.fps, leadIn, range.first, range.Count()};
        std::string musicError;
        if (!LoadMusic(kMusicFile, music, musicError)) {
            std::fprintf(stderr, "%s: warning: %s; the video will have no sound\n", kProgram,
                         musicError.c_str());
        }
        if (!videoSink.Open(o.out, layout, &music, error)) {
            return Fail(error);
        }
        sink = &videoSink;
    } else {
        if (!pngSink.Open(error)) {
            return Fail(error);
        }
        sink = &pngSink;
    }

    const auto start = Clock::now();
    AsyncSink queue(*sink);
    ShowDriver driver;
    Observer observer(driver, o.withLoading ? &queue : nullptr, false);
    if (!driver.Open(o.width, o.height, &observer, error)) {
        return Fail(error);
    }
    const double loadingSeconds = std::chrono::duration<double>(driver.loadEnd - driver.windowStart).count();

    // Everything before the first frame leaves its state but is not drawn.
    for (std::int64_t k = 0; k < range.first; ++k) {
        driver.Advance(FrameClock(k, o.fps));
    }

    ProgressBar progress("frames", leadIn + range.Count(), "frames");
    const auto drawStart = Clock::now();
    bool pushed = observer.ok;
    for (std::int64_t k = range.first; k < range.end && pushed && interrupted == 0; ++k) {
        Frame frame = queue.TakeFrame();
        frame.clock = FrameClock(k, o.fps);
        frame.showFrame = k;
        frame.loadingScreen = 0;
        driver.Draw(frame.clock);
        driver.Read(frame);
        pushed = queue.Push(std::move(frame));
        progress.Update(queue.Written());
    }
    const bool closed = queue.Close(error);
    progress.Update(queue.Written());
    progress.Finish();
    if (!pushed || !closed) {
        return Fail(error.empty() ? "the frames could not be written" : error);
    }
    if (interrupted != 0) {
        std::fprintf(stderr, "%s: interrupted: %s holds the first %lld frames\n", kProgram, o.out.c_str(),
                     static_cast<long long>(queue.Written()));
        return 130;
    }

    const double seconds = SecondsSince(start);
    const double drawSeconds = SecondsSince(drawStart);
    const double frames = static_cast<double>(leadIn + range.Count());
    const double showSeconds = static_cast<double>(range.Count()) / o.fps;
    std::printf(
        "Wrote %lld frames (%s to %s of the show at %d fps, %d x %d%s) to %s in %.1f s: %.1f frames/s, "
        "%.2f x real time; loading %.1f s\n",
        static_cast<long long>(frames), Milliseconds(FrameClock(range.first, o.fps)).c_str(),
        Milliseconds(FrameClock(range.end - 1, o.fps)).c_str(), o.fps, o.width, o.height,
        o.withLoading ? ", loading screens first" : "", o.out.c_str(), seconds,
        drawSeconds > 0 ? static_cast<double>(range.Count()) / drawSeconds : 0.0,
        seconds > 0 ? showSeconds / seconds : 0.0, loadingSeconds);
    return 0;
}

int RunStoryboard(const CaptureOptions& o) {
    std::string error;
    if (!CheckShowFolder(error)) {
        return Fail(error);
    }
    const std::vector<StoryboardPick> picks = PlanStoryboard(o.from, o.to, o.fps);
    if (picks.empty()) {
        return Fail("no frame at " + std::to_string(o.fps) + " fps falls from " + std::to_string(o.from) +
                    " to " + std::to_string(o.to) + " ms");
    }
    tools::TextRenderer font;
    if (!font.Load(MORVENDEL_LABEL_FONT, error)) {
        return Fail(error);
    }
    // Fail on an unwritable file now rather than after the rendering.
    {
        std::FILE* file = std::fopen(o.storyboard.c_str(), "ab");
        if (file == nullptr) {
            return Fail("cannot write '" + o.storyboard + "': " + std::strerror(errno));
        }
        std::fclose(file);
    }

    ShowDriver driver;
    Observer observer(driver, nullptr, false);
    if (!driver.Open(o.width, o.height, &observer, error)) {
        return Fail(error);
    }
    StoryboardSheet sheet(o.width, o.height, picks, font);
    const std::int64_t last = picks.back().frame;
    ProgressBar progress("storyboard", last + 1, "frames");
    std::size_t next = 0;
    Frame frame;
    for (std::int64_t k = 0; k <= last; ++k) {
        const std::uint32_t clock = FrameClock(k, o.fps);
        if (next < picks.size() && picks[next].frame == k) {
            driver.Draw(clock);
            driver.Read(frame);
            frame.clock = clock;
            frame.showFrame = k;
            sheet.AddCell(picks[next], frame, font);
            ++next;
        } else {
            driver.Advance(clock);
        }
        progress.Update(k + 1);
    }
    progress.Finish();
    const std::string title = "Morvendel 8 \xE2\x80\x94 storyboard, " + std::to_string(o.width) +
                              " \xC3\x97 " + std::to_string(o.height) + " at " + std::to_string(o.fps) +
                              " fps";
    if (!sheet.Write(o.storyboard, title, font, error)) {
        return Fail(error);
    }
    std::printf("Storyboard of %zu rows (%d x %d) written to %s:\n", picks.size(), sheet.Width(),
                sheet.Height(), o.storyboard.c_str());
    for (const StoryboardPick& pick : picks) {
        std::printf("  row %2d  %10s  %s\n", pick.row, Milliseconds(pick.clock).c_str(),
                    pick.effects.c_str());
    }
    return 0;
}

int RunBench(const CaptureOptions& o) {
    std::string error;
    if (!CheckShowFolder(error)) {
        return Fail(error);
    }
    // The music loads as in the show (its decoding is part of the loading
    // time) and plays into SDL's silent driver: no sound device is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    ShowDriver driver;
    Observer observer(driver, nullptr, true);
    if (!driver.Open(o.width, o.height, &observer, error)) {
        return Fail(error);
    }
    BenchReport report;
    report.width = o.width;
    report.height = o.height;
    report.fps = o.fps;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    report.loading.push_back({"window", ms(driver.windowStart, driver.loadStart)});
    Clock::time_point previous = driver.loadStart;
    for (const auto& [stage, at] : observer.stages) {
        report.loading.push_back({stage, ms(previous, at)});
        previous = at;
    }
    if (previous < driver.loadEnd) {
        report.loading.push_back({"last screen", ms(previous, driver.loadEnd)});
    }
    report.loadingTotalMs = ms(driver.windowStart, driver.loadEnd);

    std::vector<ScheduleRow> rows;
    for (const ScheduleRow& row : ScheduleRows()) {
        if (row.from < o.to && row.to > o.from) {
            rows.push_back(row);
        }
    }
    ProgressBar progress(
        "bench", static_cast<std::int64_t>(rows.size()) * (kBenchFrames + kBenchWarmUpFrames), "frames");
    std::int64_t done = 0;
    std::int64_t replayed = 0;  // frames of the show whose state has been brought along
    for (const ScheduleRow& row : rows) {
        const std::uint32_t from = std::max(row.from, o.from);
        const std::uint32_t to = std::min(row.to, o.to);
        const FrameRange inRow = FramesBetween(from, to, o.fps);
        for (; replayed < inRow.first; ++replayed) {
            driver.Advance(FrameClock(replayed, o.fps));
        }
        RowTiming timing;
        timing.row = row.row;
        timing.from = from;
        timing.to = to;
        timing.effects = RowEffects(row);
        // Clocks a frame apart from the row's start, going round the row's window.
        for (int i = -kBenchWarmUpFrames; i < kBenchFrames; ++i) {
            const std::int64_t step = i < 0 ? i + kBenchWarmUpFrames : i;
            const std::uint32_t clock = from + FrameClock(step, o.fps) % (to - from);
            const auto t0 = Clock::now();
            driver.Draw(clock);
            driver.Finish();
            if (i >= 0) {
                timing.frameMs.push_back(ms(t0, Clock::now()));
            }
            progress.Update(++done);
        }
        report.rows.push_back(std::move(timing));
    }
    progress.Finish();
    const std::string text = o.json ? FormatBenchJson(report) : FormatBenchTable(report);
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace
}  // namespace capture

int main(int argc, char** argv) {
    using namespace capture;
    av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the user
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParseResult parsed = ParseCaptureOptions(arguments);
    if (!parsed.ok) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, parsed.error.c_str(), kProgram);
        return 2;
    }
    switch (parsed.mode) {
        case Mode::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case Mode::Video:
            FinishEarlyOnInterrupt();
            return RunCapture(parsed.options, true);
        case Mode::Frames:
            FinishEarlyOnInterrupt();
            return RunCapture(parsed.options, false);
        case Mode::Storyboard:
            return RunStoryboard(parsed.options);
        case Mode::Bench:
            return RunBench(parsed.options);
    }
    return 2;
}
