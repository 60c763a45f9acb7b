#include "capture/options.h"

#include <cctype>
#include <charconv>

#include "main/main_loop.h"
#include "main/version.h"

namespace capture {

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;  // the glow's capture texture gets the next power of two per side
constexpr int kMaxFps = 1000;   // above that two frames would share a millisecond

// A whole decimal number without sign, blanks or trailing text.
bool ReadNumber(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 12) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ReadInRange(const std::string& name, const std::string& text, long long low, long long high,
                 long long& value, std::string& error) {
    if (!ReadNumber(text, value)) {
        error = name + " needs a whole number, not '" + text + "'";
        return false;
    }
    if (value < low || value > high) {
        error =
            name + " must be from " + std::to_string(low) + " to " + std::to_string(high) + ", not " + text;
        return false;
    }
    return true;
}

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

bool IsVideoPath(const std::string& path) { return EndsWithIgnoringCase(path, ".mp4"); }

namespace {

// Which of the output options were given.
struct Outputs {
    bool out = false;
    bool storyboard = false;
};

// --width, --height, --fps, --from, --to: a whole number in the option's range.
bool ReadNumberOption(const std::string& name, const std::string& value, CaptureOptions& o,
                      std::string& error) {
    const bool side = name == "--width" || name == "--height";
    const bool time = name == "--from" || name == "--to";
    const long long low = side ? kMinSide : time ? 0 : 1;
    const long long high = side ? kMaxSide : time ? kShowEnd : kMaxFps;
    long long number = 0;
    if (!ReadInRange(name, value, low, high, number, error)) {
        return false;
    }
    if (name == "--width") o.width = static_cast<int>(number);
    if (name == "--height") o.height = static_cast<int>(number);
    if (name == "--fps") o.fps = static_cast<int>(number);
    if (name == "--from") o.from = static_cast<std::uint32_t>(number);
    if (name == "--to") o.to = static_cast<std::uint32_t>(number);
    return true;
}

// One argument of the form --name=value or --flag.
bool ReadArgument(const std::string& argument, CaptureOptions& o, Outputs& outputs, std::string& error) {
    const auto eq = argument.find('=');
    const std::string name = argument.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    const std::string value = hasValue ? argument.substr(eq + 1) : std::string();

    if (name == "--width" || name == "--height" || name == "--fps" || name == "--from" || name == "--to") {
        if (!hasValue) {
            error = name + " needs a value: " + name + "=N";
            return false;
        }
        return ReadNumberOption(name, value, o, error);
    }
    if (name == "--out" || name == "--storyboard") {
        if (!hasValue || value.empty()) {
            error = name + " needs a path: " + name + "=PATH";
            return false;
        }
        (name == "--out" ? o.out : o.storyboard) = value;
        (name == "--out" ? outputs.out : outputs.storyboard) = true;
        return true;
    }
    if (name == "--data") {
        if (!hasValue || value.empty()) {
            error = "--data needs a folder: --data=DIR";
            return false;
        }
        o.dataDir = value;
        return true;
    }
    if (name == "--with-loading" || name == "--bench" || name == "--json" || name == "--help" ||
        name == "--version") {
        if (hasValue) {
            error = name + " takes no value";
            return false;
        }
        if (name == "--with-loading") o.withLoading = true;
        if (name == "--bench") o.bench = true;
        if (name == "--json") o.json = true;
        if (name == "--help") o.help = true;
        if (name == "--version") o.version = true;
        return true;
    }
    error = !argument.empty() && argument[0] == '-'
                ? "unknown option '" + argument + "'"
                : "unexpected argument '" + argument + "' (options are written --name=value)";
    return false;
}

// The options that only make sense together, or apart.
bool CheckCombination(const CaptureOptions& o, const Outputs& outputs, std::string& error) {
    const int modes = (outputs.out ? 1 : 0) + (outputs.storyboard ? 1 : 0) + (o.bench ? 1 : 0);
    if (o.from >= o.to) {
        error = "--from (" + std::to_string(o.from) + " ms) must be before --to (" + std::to_string(o.to) +
                " ms)";
    } else if (modes == 0) {
        error = "nothing to do: give --out=PATH, --storyboard=FILE.png or --bench";
    } else if (modes > 1) {
        error = "--out, --storyboard and --bench are separate runs: give one of them";
    } else if (o.json && !o.bench) {
        error = "--json goes with --bench";
    } else if (o.withLoading && !outputs.out) {
        error = "--with-loading goes with --out";
    } else if (outputs.storyboard && !EndsWithIgnoringCase(o.storyboard, ".png")) {
        error = "--storyboard writes a PNG: its name must end in .png, not '" + o.storyboard + "'";
    } else if (outputs.out && IsVideoPath(o.out) && (o.width % 2 != 0 || o.height % 2 != 0)) {
        error = "an MP4 needs an even width and height (its colour is stored at half resolution), not " +
                std::to_string(o.width) + " x " + std::to_string(o.height);
    }
    return error.empty();
}

}  // namespace

ParseResult ParseCaptureOptions(const std::vector<std::string>& arguments) {
    ParseResult result;
    CaptureOptions& o = result.options;
    Outputs outputs;
    for (const std::string& argument : arguments) {
        if (!ReadArgument(argument, o, outputs, result.error)) {
            return result;
        }
    }
    if (o.help || o.version) {
        result.ok = true;
        result.mode = o.help ? Mode::Help : Mode::Version;
        return result;
    }
    if (!CheckCombination(o, outputs, result.error)) {
        return result;
    }
    result.ok = true;
    result.mode = o.bench              ? Mode::Bench
                  : outputs.storyboard ? Mode::Storyboard
                  : IsVideoPath(o.out) ? Mode::Video
                                       : Mode::Frames;
    return result;
}

std::string UsageText() {
    return "Usage: morvendel8-capture [options]\n"
           "Renders Morvendel 8 offline, headless, at a fixed frame rate.\n"
           "\n"
           "What to make (give one):\n"
           "  --out=PATH             PATH ending in .mp4: an H.264 video with the music;\n"
           "                         otherwise a folder of numbered PNG frames (000000.png, ...),\n"
           "                         new or without frames of an earlier run\n"
           "  --storyboard=FILE.png  one contact sheet: a labelled frame from every row of the schedule\n"
           "  --bench                per-row render timings and the loading time by stage\n"
           "\n"
           "Options:\n"
           "  --width=W --height=H   frame size in pixels, 16 to 4096 (default 800 x 600)\n"
           "  --fps=N                frames per second, 1 to 1000 (default 60); frame k shows the\n"
           "                         scene clock round(k * 1000 / N) ms\n"
           "  --from=MS --to=MS      only frames with from <= clock < to (default 0 and 105000)\n"
           "  --with-loading         put the 29 loading screens before the show (with --out)\n"
           "  --json                 the benchmark as JSON (with --bench)\n"
           "  --data=DIR             read the show's files from DIR; without it they are read from\n"
           "                         the working directory when it holds data/ or demofont.glf,\n"
           "                         else from the installed data folder\n"
           "  --help                 this text\n"
           "  --version              the version\n"
           "\n"
           "Output paths are relative to the working directory the tool was started in.\n";
}

std::string VersionText() { return std::string("morvendel8-capture ") + kMorvendelVersion + "\n"; }

}  // namespace capture
