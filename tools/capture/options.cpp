/*
 * Builds the capture tool's option table, each entry binding one flag to a field of a
 * CaptureOptions, and checks what was parsed. ParseCaptureOptions runs the shared parser over the
 * table, with operands collected as --join's parts. It returns early for --help or --version, then
 * lets CheckCombination, and CheckOutput when there is an --out, report the first conflict found.
 * The run's Mode is chosen only after those checks pass. UsageText prints help from the same
 * table, so the help, the limits and the defaults shown always match what the parser enforces.
 */
#include "capture/options.h"

#include <cctype>
#include <cmath>

#include "main/data_folder.h"
#include "main/main_loop.h"
#include "main/option_table.h"
#include "main/version.h"

namespace capture {

namespace {

using options::Option;
using options::ValueKind;

// Bounds for --width and --height, given to the parser through each entry's low and high.
constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;  // the glow's capture texture gets the next power of two per side
constexpr int kMaxFps = 1000;   // above that two frames would share a millisecond
// Upper bound for N in --segment=K/N.
constexpr int kMaxSegments = 100000;

// Only `text` is lowercased, so `suffix` must be given in lowercase: "CLIP.MP4" matches ".mp4",
// but nothing matches ".MP4".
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

// "K/N" with 1 <= K <= N into the two numbers.
bool ReadSegment(const std::string& text, int& part, int& parts) {
    const std::size_t slash = text.find('/');
    std::int64_t k = 0;
    std::int64_t n = 0;
    // "3/8" gives 3 and 8. "0/4", "5/4", "3/" and a missing slash are refused, as is N above
    // kMaxSegments. Reading into 64-bit values first means the int casts below happen only once
    // the range check has bounded both numbers.
    if (slash == std::string::npos || !options::ReadWholeNumber(text.substr(0, slash), k) ||
        !options::ReadWholeNumber(text.substr(slash + 1), n) || k < 1 || k > n || n > kMaxSegments) {
        return false;
    }
    part = static_cast<int>(k);
    parts = static_cast<int>(n);
    return true;
}

}  // namespace

std::vector<Option> CaptureOptionTable(CaptureOptions& o) {
    // Default values, used only for the defaultText shown in --help.
    const CaptureOptions defaults;
    constexpr const char* kMake = "What to make (give one)";
    constexpr const char* kOptions = "Options";
    constexpr const char* kArchive = "Pictures, encoding and parts (with --out)";
    // Every apply captures `o` by reference, so the table writes into the caller's options and
    // must not outlive them.
    return {
        {.name = "--out",
         .kind = ValueKind::Text,
         .valueName = "PATH",
         .section = kMake,
         .help = "PATH ending in .mp4: an H.264 video with the music (AAC);\n"
                 "ending in .mkv: a lossless master, FFV1 video and FLAC sound;\n"
                 "otherwise a folder of numbered PNG frames (000000.png, ...),\n"
                 "new or without frames of an earlier run",
         .needs = "a path",
         .completes = options::ValueCompletion::Path,
         .apply = options::StoreText(o.out)},
        {.name = "--join",
         .section = kMake,
         .help = "--join --out=FILE PART...: one file from the parts of --segment,\n"
                 "in order; the video is copied, the sound made once for the range",
         .apply = options::SetTo(o.join, true)},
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
        {.name = "--supersample",
         .kind = ValueKind::Integer,
         .valueName = "N",
         .low = 1,
         .high = kMaxSupersample,
         .section = kArchive,
         .help = "draw each frame at N times its width and height and average\n"
                 "each N x N block into one pixel, {low} to {high} (default {default})",
         .defaultText = std::to_string(defaults.supersample),
         .apply = options::StoreInteger(o.supersample)},
        {.name = "--motion-blur",
         .kind = ValueKind::Integer,
         .valueName = "N",
         .low = 1,
         .high = kMaxMotionBlur,
         .section = kArchive,
         .help = "each frame the mean of N sub-frames over the shutter's time,\n"
                 "{low} to {high} (default {default})",
         .defaultText = std::to_string(defaults.motionBlur),
         .apply = options::StoreInteger(o.motionBlur)},
        {.name = "--shutter",
         .kind = ValueKind::Decimal,
         .valueName = "S",
         .decimalLow = 0.0,
         .decimalHigh = 1.0,
         .section = kArchive,
         .help = "the share of a frame's time its sub-frames cover, above {low} and\n"
                 "at most {high} (default {default}); sub-frame i of frame k shows\n"
                 "round(k * 1000 / F + i * S * 1000 / (F * N)) ms",
         .defaultText = "0.5",
         .apply =
             [&o](const options::OptionValue& value, std::string& error) {
                 // The decimal is stored as whole millionths: 0.5 becomes 500000, while 0.0000004
                 // rounds to 0 and is refused below.
                 const std::int64_t millionths = std::llround(value.decimal * 1e6);
                 if (millionths < 1) {
                     error = "--shutter counts in millionths of a frame's time: " + value.text +
                             " is below 0.000001";
                     return false;
                 }
                 // Stored in an optional so a given --shutter is seen even when it equals the
                 // default; CaptureOnlyOption and CheckOutput rely on this.
                 o.shutterMillionths = millionths;
                 return true;
             }},
        {.name = "--crf",
         .kind = ValueKind::Integer,
         .valueName = "Q",
         .low = 0,
         .high = 51,
         .section = kArchive,
         .help = "the .mp4's H.264 quality, {low} (lossless) to {high} (default {default})",
         .defaultText = std::to_string(kDefaultCrf),
         .apply =
             [&o](const options::OptionValue& value, std::string&) {
                 // An optional again, so --crf=18 still counts as given and is refused outside an
                 // .mp4 --out.
                 o.crf = static_cast<int>(value.integer);
                 return true;
             }},
        {.name = "--preset",
         .kind = ValueKind::Choice,
         .valueName = "NAME",
         .choices = kPresets,
         .section = kArchive,
         .help = "the .mp4's H.264 encoder preset, from ultrafast to placebo\n"
                 "(default {default}); slower ones make smaller files",
         .defaultText = kDefaultPreset,
         .apply =
             [&o](const options::OptionValue& value, std::string&) {
                 // The parser has already matched the text against kPresets; stored as given.
                 o.preset = value.text;
                 return true;
             }},
        {.name = "--segment",
         .kind = ValueKind::Text,
         .valueName = "K/N",
         .section = kArchive,
         .help = "only part K of the range split into N parts of near-equal frame\n"
                 "counts, a complete file with its own sound; --join makes one of them",
         .needs = "a part: --segment=K/N",
         .apply =
             [&o](const options::OptionValue& value, std::string& error) {
                 // ReadSegment writes o.segment and o.segments only when the whole value is valid.
                 if (!ReadSegment(value.text, o.segment, o.segments)) {
                     error = "--segment needs K/N, whole numbers with 1 <= K <= N <= " +
                             std::to_string(kMaxSegments) + ", not '" + value.text + "'";
                     return false;
                 }
                 return true;
             }},
        {.name = "--soundtrack",
         .section = kArchive,
         .help = "with a folder: soundtrack.wav too, the range's sound as the show\n"
                 "decodes it (a part of --segment always has it)",
         .apply = options::SetTo(o.soundtrack, true)},
    };
}

namespace {

// The first option given that only a capture to --out takes, or null.
const char* CaptureOnlyOption(const CaptureOptions& o) {
    // Supersample and motion blur count as given only when they differ from their defaults, so an
    // explicit --supersample=1 passes. The optionals and --segment count whenever they were given.
    // The order of the tests decides which name is reported when several were given.
    const CaptureOptions defaults;
    if (o.supersample != defaults.supersample) {
        return "--supersample";
    }
    if (o.motionBlur != defaults.motionBlur) {
        return "--motion-blur";
    }
    if (o.shutterMillionths) {
        return "--shutter";
    }
    if (o.crf) {
        return "--crf";
    }
    if (o.preset) {
        return "--preset";
    }
    if (o.segments > 0) {
        return "--segment";
    }
    if (o.soundtrack) {
        return "--soundtrack";
    }
    return nullptr;
}

// What goes with --out's container, and with --segment.
bool CheckOutput(const CaptureOptions& o, std::string& error) {
    // The first matching rule sets the message. Success is read from `error`, so it must be empty
    // on entry, as it is when CheckCombination calls this.
    const Container container = ContainerOf(o.out);
    if ((o.crf || o.preset) && container != Container::Mp4) {
        error =
            std::string(o.crf ? "--crf" : "--preset") + " sets the H.264 encoder: it goes with an .mp4 --out";
    } else if (o.soundtrack && container != Container::Folder) {
        error = "--soundtrack goes with a folder --out; a video has its sound inside";
    } else if (o.shutterMillionths && o.motionBlur == 1) {
        error = "--shutter goes with --motion-blur=N, N above 1";
    } else if (o.segments > 0 && o.withLoading) {
        error = "--with-loading cannot go with --segment: the loading screens are no frames of the range";
    } else if (o.join && CaptureOnlyOption(o) != nullptr) {
        // CaptureOnlyOption is called again for the name; it returns the same option as in the
        // test.
        error = std::string(CaptureOnlyOption(o)) + " cannot go with --join: the parts were made with theirs";
    } else if (o.join && o.withLoading) {
        error = "--with-loading cannot go with --join";
    } else if (o.join && container == Container::Folder) {
        error = "--join makes one file: --out must end in .mp4 or .mkv, as the parts do";
    } else if (o.join && o.parts.empty()) {
        error = "--join needs the parts to join: --join --out=FILE PART...";
    }
    return error.empty();
}

// The options that only make sense together, or apart.
bool CheckCombination(const CaptureOptions& o, std::string& error) {
    const bool out = !o.out.empty();
    const bool storyboard = !o.storyboard.empty();
    // --join is not counted here: it rides on --out, and the --out with --join rule below makes
    // sure it has one.
    const int modes = (out ? 1 : 0) + (storyboard ? 1 : 0) + (o.bench ? 1 : 0);
    // Operands are accepted by the parser in every run, so without --join the first one is refused
    // here by name.
    if (!o.join && !o.parts.empty()) {
        error = "unexpected argument '" + o.parts.front() + "' (options are written --name=value)";
    } else if (o.join && !out) {
        error = "--join needs --out=FILE: --join --out=FILE PART...";
    } else if (o.from >= o.to) {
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
    } else if (!out && CaptureOnlyOption(o) != nullptr) {
        error = std::string(CaptureOnlyOption(o)) + " goes with --out";
    } else if (out && !CheckOutput(o, error)) {
        return false;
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

Container ContainerOf(const std::string& path) {
    // Only the name's ending counts, in any case: "a.MKV" is Matroska, and "a.mp4.d" is a folder.
    return IsVideoPath(path)                    ? Container::Mp4
           : EndsWithIgnoringCase(path, ".mkv") ? Container::Matroska
                                                : Container::Folder;
}

std::int64_t ShutterOf(const CaptureOptions& options) {
    // 500000 millionths: half a frame's time when --shutter was not given.
    return options.shutterMillionths.value_or(kDefaultShutterMillionths);
}

ParseResult ParseCaptureOptions(const std::vector<std::string>& arguments) {
    // `ok` starts false, so each early return reports failure with the message the parser or the
    // checks left in `error`.
    ParseResult result;
    CaptureOptions& o = result.options;
    // Operands are --join's parts; without --join they are refused below.
    if (!options::ParseOptions(CaptureOptionTable(o), arguments, {.operands = true}, o.parts, result.error)) {
        return result;
    }
    // --help and --version skip every combination check, so "--help --json" still prints the help.
    if (o.help || o.version) {
        result.ok = true;
        result.mode = o.help ? Mode::Help : Mode::Version;
        return result;
    }
    if (!CheckCombination(o, result.error)) {
        return result;
    }
    result.ok = true;
    // CheckCombination has left exactly one of --out, --storyboard and --bench. Only with --out
    // does the order matter: --join wins over the container, and a .mp4 or .mkv --out without it
    // makes a Video.
    result.mode = o.bench                                   ? Mode::Bench
                  : !o.storyboard.empty()                   ? Mode::Storyboard
                  : o.join                                  ? Mode::Join
                  : ContainerOf(o.out) == Container::Folder ? Mode::Frames
                                                            : Mode::Video;
    return result;
}

std::string UsageText() {
    // A local set of options because CaptureOptionTable takes a non-const reference; the table's
    // apply functions are not run here.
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
