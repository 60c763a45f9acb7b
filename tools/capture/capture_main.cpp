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
#include "main/data_folder.h"
#include "main/scene_schedule.h"
#include "platform/show_files.h"

namespace capture {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "morvendel8-capture";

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

// The show reads its files relative to the data folder, by now the working
// directory; without data/ it would load nothing and draw black frames.
bool CheckShowFolder(std::string& error) {
    std::error_code code;
    const std::filesystem::path here = std::filesystem::current_path(code);
    if (!std::filesystem::is_directory(kDataFolder, code)) {
        error = "no " + std::string(kDataFolder) + "/ folder in '" + here.string() +
                "': give --data=DIR or run the tool from a folder with the show's " + kDataFolder + "/ and " +
                kFontFile;
        return false;
    }
    if (!std::filesystem::exists(kFontFile, code)) {
        std::fprintf(stderr, "%s: warning: no %s in '%s': the loading screens will have no text\n", kProgram,
                     kFontFile, here.string().c_str());
    }
    return true;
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

std::string NoFrameMessage(const CaptureOptions& o) {
    return "no frame at " + std::to_string(o.fps) + " fps falls from " + std::to_string(o.from) + " to " +
           std::to_string(o.to) + " ms";
}

// ---------------------------------------------------------------- --out

// Where a capture's frames go: a folder of PNG files, or an MP4 with the
// music (without it, after a warning, when the music cannot be read).
struct CaptureOutput {
    explicit CaptureOutput(const CaptureOptions& o) : pngSink(o.out, o.fps) {}
    PngSequenceSink pngSink;
    VideoSink videoSink;
    std::vector<std::int16_t> music;
    FrameSink* sink = nullptr;

    bool Open(const CaptureOptions& o, bool video, const VideoLayout& layout, std::string& error) {
        if (!video) {
            sink = &pngSink;
            return pngSink.Open(error);
        }
        std::string musicError;
        if (!LoadMusic(kMusicFile, music, musicError)) {
            std::fprintf(stderr, "%s: warning: %s; the video will have no sound\n", kProgram,
                         musicError.c_str());
        }
        sink = &videoSink;
        return videoSink.Open(o.out, layout, &music, error);
    }
};

// Draws the range's frames into the queue until it is done, the sink fails
// or the user interrupts; false when a frame could not be queued.
bool DrawFrames(ShowDriver& driver, AsyncSink& queue, const FrameRange& range, ProgressBar& progress) {
    for (std::int64_t k = range.first; k < range.end && interrupted == 0; ++k) {
        Frame frame = queue.TakeFrame();
        frame.clock = driver.Frames().ClockOf(k);
        frame.showFrame = k;
        frame.loadingScreen = 0;
        driver.DrawRunFrame(k);
        driver.Read(frame);
        if (!queue.Push(std::move(frame))) {
            return false;
        }
        progress.Update(queue.Written());
    }
    return true;
}

void ReportCapture(const CaptureOptions& o, const FrameRange& range, std::int64_t leadIn, double seconds,
                   double drawSeconds, double loadingSeconds) {
    const double frames = static_cast<double>(leadIn + range.Count());
    const FrameClock clocks(o.fps);
    const double showSeconds = static_cast<double>(range.Count()) / o.fps;
    std::printf(
        "Wrote %lld frames (%s to %s of the show at %d fps, %d x %d%s) to %s in %.1f s: %.1f frames/s, "
        "%.2f x real time; loading %.1f s\n",
        static_cast<long long>(frames), ClockText(clocks.ClockOf(range.first)).c_str(),
        ClockText(clocks.ClockOf(range.end - 1)).c_str(), o.fps, o.width, o.height,
        o.withLoading ? ", loading screens first" : "", o.out.c_str(), seconds,
        drawSeconds > 0 ? static_cast<double>(range.Count()) / drawSeconds : 0.0,
        seconds > 0 ? showSeconds / seconds : 0.0, loadingSeconds);
}

int RunCapture(const CaptureOptions& o, bool video) {
    std::string error;
    if (!CheckShowFolder(error)) {
        return Fail(error);
    }
    const FrameRange range = FrameClock(o.fps).FramesBetween(o.from, o.to);
    if (range.Count() <= 0) {
        return Fail(NoFrameMessage(o));
    }
    const std::int64_t leadIn = o.withLoading ? kLoadingScreens : 0;

    // The output first, so that an unwritable one fails before the loading.
    CaptureOutput output(o);
    if (!output.Open(o, video, {o.width, o.height, o.fps, leadIn, range.first, range.Count()}, error)) {
        return Fail(error);
    }
    const auto start = Clock::now();
    AsyncSink queue(*output.sink);
    ShowDriver driver(o.fps);
    Observer observer(driver, o.withLoading ? &queue : nullptr, false);
    if (!driver.Open(o.width, o.height, &observer, error)) {
        return Fail(error);
    }
    const double loadingSeconds = std::chrono::duration<double>(driver.loadEnd - driver.windowStart).count();

    ProgressBar progress("frames", leadIn + range.Count(), "frames");
    const auto drawStart = Clock::now();
    const bool pushed = observer.ok && DrawFrames(driver, queue, range, progress);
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
    ReportCapture(o, range, leadIn, SecondsSince(start), SecondsSince(drawStart), loadingSeconds);
    return 0;
}

// ---------------------------------------------------------------- --storyboard

// An unwritable file fails now rather than after the rendering.
bool CheckWritable(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

// Draws each pick into the sheet, bringing the show along between them.
void FillSheet(ShowDriver& driver, const std::vector<StoryboardPick>& picks, StoryboardSheet& sheet,
               const tools::TextRenderer& font) {
    ProgressBar progress("storyboard", picks.back().frame + 1, "frames");
    Frame frame;
    for (const StoryboardPick& pick : picks) {
        driver.SeekTo(pick.frame, [&progress](std::int64_t k) { progress.Update(k + 1); });
        driver.DrawRunFrame(pick.frame);
        driver.Read(frame);
        frame.clock = pick.clock;
        frame.showFrame = pick.frame;
        sheet.AddCell(pick, frame, font);
        progress.Update(pick.frame + 1);
    }
    progress.Finish();
}

int RunStoryboard(const CaptureOptions& o) {
    std::string error;
    if (!CheckShowFolder(error)) {
        return Fail(error);
    }
    const std::vector<StoryboardPick> picks = PlanStoryboard(o.from, o.to, o.fps);
    if (picks.empty()) {
        return Fail(NoFrameMessage(o));
    }
    tools::TextRenderer font;
    if (!font.Load(MORVENDEL_LABEL_FONT, error) || !CheckWritable(o.storyboard, error)) {
        return Fail(error);
    }
    ShowDriver driver(o.fps);
    Observer observer(driver, nullptr, false);
    if (!driver.Open(o.width, o.height, &observer, error)) {
        return Fail(error);
    }
    StoryboardSheet sheet(o.width, o.height, picks, font);
    FillSheet(driver, picks, sheet, font);
    const std::string title = "Morvendel 8 \xE2\x80\x94 storyboard, " + std::to_string(o.width) +
                              " \xC3\x97 " + std::to_string(o.height) + " at " + std::to_string(o.fps) +
                              " fps";
    if (!sheet.Write(o.storyboard, title, font, error)) {
        return Fail(error);
    }
    std::printf("Storyboard of %zu rows (%d x %d) written to %s:\n", picks.size(), sheet.Width(),
                sheet.Height(), o.storyboard.c_str());
    for (const StoryboardPick& pick : picks) {
        std::printf("  row %2d  %10s  %s\n", pick.row, ClockText(pick.clock).c_str(), pick.effects.c_str());
    }
    return 0;
}

// ---------------------------------------------------------------- --bench

double MillisecondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The window, then each loading stage, then whatever followed the last one.
void AddLoadingTimes(const ShowDriver& driver, const Observer& observer, BenchReport& report) {
    report.loading.push_back({"window", MillisecondsBetween(driver.windowStart, driver.loadStart)});
    Clock::time_point previous = driver.loadStart;
    for (const auto& [stage, at] : observer.stages) {
        report.loading.push_back({stage, MillisecondsBetween(previous, at)});
        previous = at;
    }
    if (previous < driver.loadEnd) {
        report.loading.push_back({"last screen", MillisecondsBetween(previous, driver.loadEnd)});
    }
    report.loadingTotalMs = MillisecondsBetween(driver.windowStart, driver.loadEnd);
}

// Draws the row's frames, warm-up first, and times each until GL has
// finished. The clocks are a frame apart from the row's start, going round
// its window.
RowTiming TimeRow(ShowDriver& driver, const TimetableRow& row, std::uint32_t from, std::uint32_t to,
                  ProgressBar& progress, std::int64_t& done) {
    RowTiming timing;
    timing.row = row.row;
    timing.from = from;
    timing.to = to;
    timing.effects = RowEffects(row);
    for (int i = -kBenchWarmUpFrames; i < kBenchFrames; ++i) {
        const std::int64_t step = i < 0 ? i + kBenchWarmUpFrames : i;
        const std::uint32_t clock = from + driver.Frames().ClockOf(step) % (to - from);
        const auto t0 = Clock::now();
        driver.Draw(clock);
        driver.Finish();
        if (i >= 0) {
            timing.frameMs.push_back(MillisecondsBetween(t0, Clock::now()));
        }
        progress.Update(++done);
    }
    return timing;
}

std::vector<TimetableRow> RowsTouching(std::uint32_t from, std::uint32_t to) {
    std::vector<TimetableRow> rows;
    for (const TimetableRow& row : ShowRows()) {
        if (row.from < to && row.to > from) {
            rows.push_back(row);
        }
    }
    return rows;
}

int RunBench(const CaptureOptions& o) {
    std::string error;
    if (!CheckShowFolder(error)) {
        return Fail(error);
    }
    // The music loads as in the show (its decoding is part of the loading
    // time) and plays into SDL's silent driver: no sound device is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    ShowDriver driver(o.fps);
    Observer observer(driver, nullptr, true);
    if (!driver.Open(o.width, o.height, &observer, error)) {
        return Fail(error);
    }
    BenchReport report;
    report.width = o.width;
    report.height = o.height;
    report.fps = o.fps;
    AddLoadingTimes(driver, observer, report);

    const std::vector<TimetableRow> rows = RowsTouching(o.from, o.to);
    ProgressBar progress(
        "bench", static_cast<std::int64_t>(rows.size()) * (kBenchFrames + kBenchWarmUpFrames), "frames");
    std::int64_t done = 0;
    for (const TimetableRow& row : rows) {
        const std::uint32_t from = std::max(row.from, o.from);
        const std::uint32_t to = std::min(row.to, o.to);
        // The timed frames do not count as brought along: the state follows the run.
        driver.SeekTo(driver.Frames().FramesBetween(from, to).first);
        report.rows.push_back(TimeRow(driver, row, from, to, progress, done));
    }
    progress.Finish();
    const std::string text = o.json ? FormatBenchJson(report) : FormatBenchTable(report);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Output paths name places from where the tool was started, not from the
// data folder it reads from (which may not even be writable).
void AnchorOutputPaths(CaptureOptions& o) {
    std::error_code code;
    for (std::string* path : {&o.out, &o.storyboard}) {
        if (!path->empty()) {
            const std::filesystem::path absolute = std::filesystem::absolute(*path, code);
            if (!code) {
                *path = absolute.string();
            }
        }
    }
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
    if (parsed.mode == Mode::Help || parsed.mode == Mode::Version) {
        std::fputs((parsed.mode == Mode::Help ? UsageText() : VersionText()).c_str(), stdout);
        return 0;
    }
    CaptureOptions options = parsed.options;
    AnchorOutputPaths(options);
    std::string error;
    if (!EnterDataFolder(options.dataDir, error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 2;
    }
    switch (parsed.mode) {
        case Mode::Help:
        case Mode::Version:
            break;
        case Mode::Video:
            FinishEarlyOnInterrupt();
            return RunCapture(options, true);
        case Mode::Frames:
            FinishEarlyOnInterrupt();
            return RunCapture(options, false);
        case Mode::Storyboard:
            return RunStoryboard(options);
        case Mode::Bench:
            return RunBench(options);
    }
    return 2;
}
