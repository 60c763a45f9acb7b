#include "capture/options.h"

#include <cctype>

#include "main/data_folder.h"
#include "main/main_loop.h"
#include "main/option_table.h"
#include "main/version.h"

namespace capture {

namespace {

using options::Option;
using options::ValueKind;

constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;  // the glow's capture texture gets the next power of two per side
constexpr int kMaxFps = 1000;   // above that two frames would share a millisecond

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char a = static_cast<char>(
            std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])));
        if (a != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<Option> CaptureOptionTable(CaptureOptions& o) {
    const CaptureOptions defaults;
    constexpr const char* kMake = "What to make (give one)";
    constexpr const char* kOptions = "Options";
    return {
        {.name = "--out",
         .kind = ValueKind::Text,
         .valueName = "PATH",
         .section = kMake,
         .help = "PATH ending in .mp4: an H.264 video with the music;\n"
                 "otherwise a folder of numbered PNG frames (000000.png, ...),\n"
                 "new or without frames of an earlier run",
         .needs = "a path",
         .completes = options::ValueCompletion::Path,
         .apply = options::StoreText(o.out)},
        {.name = "--storyboard",
         .kind = ValueKind::Text,
         .valueName = "FILE.png",
         .section = kMake,
         .help = "one contact sheet: a labelled frame from every row of the schedule",
         .needs = "a path",
         .completes = options::ValueCompletion::Path,
         .pathSuffix = ".png",
         .apply = options::StoreText(o.storyboard)},
        {.name = "--bench",
         .section = kMake,
         .help = "per-row render timings and the loading time by stage",
         .apply = options::SetTo(o.bench, true)},
        {.name = "--width",
         .kind = ValueKind::Integer,
         .valueName = "W",
         .low = kMinSide,
         .high = kMaxSide,
         .section = kOptions,
         .help = "frame width in pixels, {low} to {high} (default {default})",
         .defaultText = std::to_string(defaults.width),
         .apply = options::StoreInteger(o.width)},
        {.name = "--height",
         .kind = ValueKind::Integer,
         .valueName = "H",
         .low = kMinSide,
         .high = kMaxSide,
         .section = kOptions,
         .help = "frame height in pixels, {low} to {high} (default {default})",
         .defaultText = std::to_string(defaults.height),
         .apply = options::StoreInteger(o.height)},
        {.name = "--fps",
         .kind = ValueKind::Integer,
         .valueName = "N",
         .low = 1,
         .high = kMaxFps,
         .section = kOptions,
         .help = "frames per second, {low} to {high} (default {default}); frame k shows the\n"
                 "scene clock round(k * 1000 / N) ms",
         .defaultText = std::to_string(defaults.fps),
         .apply = options::StoreInteger(o.fps)},
        {.name = "--from",
         .kind = ValueKind::Integer,
         .valueName = "MS",
         .low = 0,
         .high = kShowEnd,
         .section = kOptions,
         .help = "only frames with from <= clock < to (default {default})",
         .defaultText = std::to_string(defaults.from),
         .apply = options::StoreInteger(o.from)},
        {.name = "--to",
         .kind = ValueKind::Integer,
         .valueName = "MS",
         .low = 0,
         .high = kShowEnd,
         .section = kOptions,
         .help = "the end of the range, not included (default {default}, the show's end)",
         .defaultText = std::to_string(defaults.to),
         .apply = options::StoreInteger(o.to)},
        {.name = "--with-loading",
         .section = kOptions,
         .help = "put the 29 loading screens before the show (with --out)",
         .apply = options::SetTo(o.withLoading, true)},
        {.name = "--json",
         .section = kOptions,
         .help = "the benchmark as JSON (with --bench)",
         .apply = options::SetTo(o.json, true)},
        DataFolderOption(o.dataDir, kOptions),
        {.name = "--help", .section = kOptions, .help = "this text", .apply = options::SetTo(o.help, true)},
        {.name = "--version",
         .section = kOptions,
         .help = "the version",
         .apply = options::SetTo(o.version, true)},
    };
}

namespace {

// The options that only make sense together, or apart.
bool CheckCombination(const CaptureOptions& o, std::string& error) {
    const bool out = !o.out.empty();
    const bool storyboard = !o.storyboard.empty();
    const int modes = (out ? 1 : 0) + (storyboard ? 1 : 0) + (o.bench ? 1 : 0);
    if (o.from >= o.to) {
        error = "--from (" + std::to_string(o.from) + " ms) must be before --to (" + std::to_string(o.to) +
                " ms)";
    } else if (modes == 0) {
        error = "nothing to do: give --out=PATH, --storyboard=FILE.png or --bench";
    } else if (modes > 1) {
        error = "--out, --storyboard and --bench are separate runs: give one of them";
    } else if (o.json && !o.bench) {
        error = "--json goes with --bench";
    } else if (o.withLoading && !out) {
        error = "--with-loading goes with --out";
    } else if (storyboard && !EndsWithIgnoringCase(o.storyboard, ".png")) {
        error = "--storyboard writes a PNG: its name must end in .png, not '" + o.storyboard + "'";
    } else if (out && IsVideoPath(o.out) && (o.width % 2 != 0 || o.height % 2 != 0)) {
        error = "an MP4 needs an even width and height (its colour is stored at half resolution), not " +
                std::to_string(o.width) + " x " + std::to_string(o.height);
    }
    return error.empty();
}

}  // namespace

bool IsVideoPath(const std::string& path) { return EndsWithIgnoringCase(path, ".mp4"); }

ParseResult ParseCaptureOptions(const std::vector<std::string>& arguments) {
    ParseResult result;
    CaptureOptions& o = result.options;
    std::vector<std::string> operands;
    if (!options::ParseOptions(CaptureOptionTable(o), arguments, {}, operands, result.error)) {
        return result;
    }
    if (o.help || o.version) {
        result.ok = true;
        result.mode = o.help ? Mode::Help : Mode::Version;
        return result;
    }
    if (!CheckCombination(o, result.error)) {
        return result;
    }
    result.ok = true;
    result.mode = o.bench                 ? Mode::Bench
                  : !o.storyboard.empty() ? Mode::Storyboard
                  : IsVideoPath(o.out)    ? Mode::Video
                                          : Mode::Frames;
    return result;
}

std::string UsageText() {
    CaptureOptions defaults;
    return "Usage: morvendel8-capture [options]\n"
           "Renders Morvendel 8 offline, headless, at a fixed frame rate.\n"
           "\n" +
           options::OptionsHelp(CaptureOptionTable(defaults), 23) +
           "\n"
           "Output paths are relative to the working directory the tool was started in.\n";
}

std::string VersionText() { return std::string("morvendel8-capture ") + kMorvendelVersion + "\n"; }

}  // namespace capture
