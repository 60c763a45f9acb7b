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
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "capture/bench.h"
#include "capture/frame_plan.h"
#include "capture/frame_reader.h"
#include "capture/frame_sink.h"
#include "capture/join.h"
#include "capture/options.h"
#include "capture/part_stamp.h"
#include "capture/progress.h"
#include "capture/show_driver.h"
#include "capture/soundtrack.h"
#include "capture/storyboard.h"
#include "capture/video_writer.h"
#include "main/data_folder.h"
#include "main/scene_schedule.h"
#include "main/version.h"
#include "platform/show_files.h"

namespace capture {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "morvendel8-capture";

volatile sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// Ctrl-C or SIGTERM during a capture ends it early with a playable file;
// during a join, without one.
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
    // With a sink, `reader` reads the loading screens into it.
    Observer(FrameReader* reader, AsyncSink* sink, bool playMusic)
        : reader_(reader), sink_(sink), playMusic_(playMusic) {}

    void ScreenShown(int screen, const LoadingProgress&) override {
        if (sink_ == nullptr || reader_ == nullptr || !ok) {
            return;
        }
        Frame frame = sink_->TakeFrame();
        reader_->ReadScreen(frame);
        frame.loadingScreen = screen;
        ok = sink_->Push(std::move(frame));
    }
    void StageDone(const char* stage) override { stages.emplace_back(stage, Clock::now()); }
    bool PlayMusic() override { return playMusic_; }

    std::vector<std::pair<std::string, Clock::time_point>> stages;
    bool ok = true;

private:
    FrameReader* reader_;
    AsyncSink* sink_;
    bool playMusic_;
};

std::string NoFrameMessage(const CaptureOptions& o) {
    return "no frame at " + std::to_string(o.fps) + " fps falls from " + std::to_string(o.from) + " to " +
           std::to_string(o.to) + " ms";
}

// ---------------------------------------------------------------- --out

// The frames a capture writes: the range's, or one part of them.
struct CapturePlan {
    FrameRange whole;   // every frame of the range
    FrameRange frames;  // those this run writes
    std::int64_t leadIn = 0;
};

// The options that change pixels, as a part's stamp records them.
std::string PixelOptionsText(const CaptureOptions& o) {
    std::string text =
        "supersample=" + std::to_string(o.supersample) + " motion-blur=" + std::to_string(o.motionBlur);
    if (o.motionBlur > 1) {
        char shutter[32];
        std::snprintf(shutter, sizeof shutter, " shutter=%.6g", static_cast<double>(ShutterOf(o)) / 1e6);
        text += shutter;
    }
    return text;
}

// How a video's pictures are encoded, for a part's stamp.
std::string EncodingText(const CaptureOptions& o, const VideoSettings& settings) {
    switch (ContainerOf(o.out)) {
        case Container::Mp4:
            return "h264 crf=" + std::to_string(settings.crf) + " preset=" + settings.preset;
        case Container::Matroska:
            return "ffv1";
        case Container::Folder:
            break;
    }
    return "png";
}

VideoSettings SettingsFor(const CaptureOptions& o) {
    VideoSettings settings;
    settings.lossless = ContainerOf(o.out) == Container::Matroska;
    settings.crf = o.crf.value_or(kDefaultCrf);
    settings.preset = o.preset.value_or(kDefaultPreset);
    return settings;
}

PartStamp StampFor(const CaptureOptions& o, const CapturePlan& plan, const VideoSettings& settings) {
    PartStamp stamp;
    stamp.tool = std::string(kProgram) + " " + kMorvendelVersion;
    stamp.from = o.from;
    stamp.to = o.to;
    stamp.width = o.width;
    stamp.height = o.height;
    stamp.fps = o.fps;
    stamp.pixels = PixelOptionsText(o);
    stamp.encoding = EncodingText(o, settings);
    stamp.part = o.segments > 0 ? o.segment : 1;
    stamp.parts = o.segments > 0 ? o.segments : 1;
    stamp.frames = plan.whole;
    stamp.partFrames = plan.frames;
    return stamp;
}

// Where a capture's frames go: a folder of PNG files (with soundtrack.wav
// when asked, and for a part), or a video with the music (without it, after
// a warning, when the music cannot be read). A part records its stamp.
struct CaptureOutput {
    CaptureOutput(const CaptureOptions& o, const CapturePlan& plan)
        : pngSink(o.out, o.fps, plan.frames.first - plan.whole.first) {}
    PngSequenceSink pngSink;
    VideoSink videoSink;
    std::vector<std::int16_t> music;
    std::optional<Soundtrack> track;
    FrameSink* sink = nullptr;

    bool Open(const CaptureOptions& o, const CapturePlan& plan, std::string& error) {
        const Container container = ContainerOf(o.out);
        const bool part = o.segments > 0;
        const VideoLayout layout{o.width,     o.height,          o.fps,
                                 plan.leadIn, plan.frames.first, plan.frames.Count()};
        VideoSettings settings = SettingsFor(o);
        const PartStamp stamp = StampFor(o, plan, settings);
        const bool sound = container != Container::Folder || o.soundtrack || part;
        std::string musicError;
        if (sound && !LoadMusic(kMusicFile, music, musicError)) {
            std::fprintf(stderr, "%s: warning: %s; the %s will have no sound\n", kProgram, musicError.c_str(),
                         container == Container::Folder ? "frames" : "video");
        }
        if (container == Container::Folder) {
            sink = &pngSink;
            if (!music.empty()) {
                track.emplace(music, layout);
                pngSink.AddSoundtrack(&*track, part ? StampComment(stamp) : std::string());
            }
            return pngSink.Open(error);
        }
        if (part) {
            settings.tags = StampTags(stamp);
        }
        sink = &videoSink;
        return videoSink.Open(o.out, layout, settings, &music, error);
    }
};

// Draws the range's frames into the queue until it is done, the sink fails
// or the user interrupts; false when a frame could not be queued.
bool DrawFrames(FrameReader& reader, AsyncSink& queue, const FrameClock& clocks, const FrameRange& range,
                ProgressBar& progress) {
    for (std::int64_t k = range.first; k < range.end && interrupted == 0; ++k) {
        Frame frame = queue.TakeFrame();
        reader.DrawFrame(k, frame);
        frame.clock = clocks.ClockOf(k);
        frame.showFrame = k;
        frame.loadingScreen = 0;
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

// Where a frame's time went: the drawing thread's steps, and the writer's on
// its own thread (overlapping the drawing).
void ReportFrameTimes(const ReadTimes& read, double writeSeconds, double startSeconds, std::int64_t frames) {
    if (frames <= 0) {
        return;
    }
    const double per = 1000.0 / static_cast<double>(frames);
    std::printf(
        "Per frame: drawing %.2f ms, reading back %.2f ms, averaging %.2f ms; encoding and writing %.2f ms "
        "on its own thread; %.2f s to the first frame\n",
        read.drawing * per, read.readingBack * per, read.averaging * per, writeSeconds * per, startSeconds);
}

int RunCapture(const CaptureOptions& o) {
    std::string error;
    if (!CheckShowFolder(error)) {
        return Fail(error);
    }
    CapturePlan plan;
    plan.whole = FrameClock(o.fps).FramesBetween(o.from, o.to);
    if (plan.whole.Count() <= 0) {
        return Fail(NoFrameMessage(o));
    }
    plan.frames = o.segments > 0 ? plan.whole.Part(o.segment, o.segments) : plan.whole;
    if (plan.frames.Count() <= 0) {
        return Fail("part " + std::to_string(o.segment) + "/" + std::to_string(o.segments) +
                    " holds no frame: the range has only " + std::to_string(plan.whole.Count()));
    }
    plan.leadIn = o.withLoading ? kLoadingScreens : 0;

    // The window first, so that a size GL cannot draw is refused before any
    // file is made; then the output, so that an unwritable one fails before
    // the loading.
    const auto start = Clock::now();
    ShowDriver driver(FrameClock(o.fps, {o.motionBlur, ShutterOf(o)}));
    if (!driver.OpenWindow(o.width * o.supersample, o.height * o.supersample, error)) {
        return Fail(error);
    }
    if (o.supersample > 1) {
        const std::string problem = driver.DrawingLimitProblem();
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: --supersample=%d: %s\n", kProgram, o.supersample, problem.c_str());
            return 2;
        }
    }
    CaptureOutput output(o, plan);
    if (!output.Open(o, plan, error)) {
        return Fail(error);
    }
    AsyncSink queue(*output.sink);
    FrameReader reader(driver, o.width, o.height, o.supersample);
    Observer observer(&reader, o.withLoading ? &queue : nullptr, false);
    driver.Load(&observer, !o.withLoading);
    const double loadingSeconds = std::chrono::duration<double>(driver.loadEnd - driver.windowStart).count();

    ProgressBar progress("frames", plan.leadIn + plan.frames.Count(), "frames");
    const auto drawStart = Clock::now();
    // Bringing the show to the first frame is part of a part's start.
    driver.SeekTo(driver.Frames().SubFramesOf(plan.frames).first);
    const double startSeconds = SecondsSince(start);
    const bool pushed = observer.ok && DrawFrames(reader, queue, FrameClock(o.fps), plan.frames, progress);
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
    ReportCapture(o, plan.frames, plan.leadIn, SecondsSince(start), SecondsSince(drawStart), loadingSeconds);
    ReportFrameTimes(reader.Times(), queue.WriteSeconds(), startSeconds, plan.frames.Count());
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
    Observer observer(nullptr, nullptr, false);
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
    Observer observer(nullptr, nullptr, true);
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
    std::vector<std::string*> paths = {&o.out, &o.storyboard};
    for (std::string& part : o.parts) {
        paths.push_back(&part);
    }
    for (std::string* path : paths) {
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
        case Mode::Frames:
            FinishEarlyOnInterrupt();
            return RunCapture(options);
        case Mode::Join:
            FinishEarlyOnInterrupt();
            return RunJoin(options, [] { return interrupted != 0; });
        case Mode::Storyboard:
            return RunStoryboard(options);
        case Mode::Bench:
            return RunBench(options);
    }
    return 2;
}
