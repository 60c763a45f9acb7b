#include "main/player_options.h"

#include <charconv>
#include <cstring>

#include "main/version.h"

namespace {

// The value after "--name=" when `argument` is that option, else nothing.
std::optional<std::string> ValueOf(const std::string& argument, const char* name) {
    const std::size_t length = std::strlen(name);
    if (argument.compare(0, length, name) != 0) {
        return std::nullopt;
    }
    return argument.substr(length);
}

bool ReadStart(const std::string& text, std::uint32_t& ms, std::string& error) {
    std::uint64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, problem] = std::from_chars(first, last, value);
    if (text.empty() || problem != std::errc() || end != last) {
        error = "--start wants a whole number of milliseconds from 0 to " +
                std::to_string(kStartLimitMs - 1) + ", not '" + text + "'";
        return false;
    }
    if (value >= kStartLimitMs) {
        error = "--start=" + text + " lies at or after the show's end at " + std::to_string(kStartLimitMs) +
                " ms; give 0 to " + std::to_string(kStartLimitMs - 1);
        return false;
    }
    ms = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

bool ParsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options,
                        std::string& error) {
    // The program path is the first argument; the show's own parser reads it
    // too, but no player option is ever taken from it.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--desktop") {
            options.windowMode = WindowMode::Desktop;
        } else if (argument == "--fullscreen" || argument == "--window") {
            options.windowMode = WindowMode::Default;
        } else if (argument == "--vsync") {
            options.swapControl = platform::SwapControl::Synchronised;
        } else if (argument == "--no-vsync") {
            options.swapControl = platform::SwapControl::Immediate;
        } else if (argument == "--loop") {
            options.loop = true;
        } else if (argument == "--controls") {
            options.controls = true;
        } else if (const auto start = ValueOf(argument, "--start=")) {
            std::uint32_t ms = 0;
            if (!ReadStart(*start, ms, error)) {
                return false;
            }
            options.startMs = ms;
        } else if (argument == "--start") {
            error = "--start needs its value after an equals sign: --start=MS";
            return false;
        } else if (const auto data = ValueOf(argument, "--data=")) {
            if (data->empty()) {
                error = "--data needs a folder: --data=DIR";
                return false;
            }
            options.dataDir = *data;
        } else if (argument == "--data") {
            error = "--data needs its folder after an equals sign: --data=DIR";
            return false;
        }
    }
    return true;
}

std::string PlayerUsage() {
    return R"(Usage: morvendel8 [OPTION]...
Plays Morvendel 8, a 105-second real-time show of pictures, models and music.

Window:
  --fullscreen       switch the display to W x H and fill it (the default); where
                     no such mode exists, fill the desktop as --desktop does
  --window           a window of W x H that can be resized and maximised
  --desktop          fill the screen at the desktop's own resolution, no mode switch
  --width=W          the show's frame width in pixels (default 800)
  --height=H         the show's frame height in pixels (default 600)
  --vsync            wait for the display's refresh (adaptive where offered)
  --no-vsync         never wait for the refresh
                     (without either, the driver's own setting applies)

Watching:
  --start=MS         begin at MS milliseconds into the show (0 to 104999), the
                     music at the same moment
  --loop             start again from the beginning at the end, until Escape
  --controls         keys to move through the show (below)

Data:
  --data=DIR         read the show's files from DIR; without it they are read from
                     the working directory when it holds data/ or demofont.glf,
                     else from the installed data folder

  -h, --help         print this help and exit
  --version          print the version and exit

Keys:
  Escape             end the show
  with --controls:
  Space              pause and resume (the music too)
  Left, Right        seek 1 second back or forward
  Page Up, Page Down seek 10 seconds back or forward
  Home               back to the start
  , and .            one frame (1/60 s) back or forward while paused
  O                  show or hide the clock, timetable row and frame rate

Files (relative to the data folder):
  data/loadingscreen.jpg, data/bumpmap.jpg, data/blue.jpg, data/c64_1.jpg to
  data/c64_4.jpg, data/c64_5.png, data/c64_6.jpg, data/door.jpg, data/star.jpg,
  data/greets.jpg, data/history.png, data/credits.jpg, data/bottom.png
                     the pictures (JPEG or PNG)
  data/spikeball.ebr, data/slimy.ebr, data/rarkube.ebr
                     the models
  data/shader.cg     the shader source
  data/qorvin.mp3    the music
  demofont.glf       the font of the loading screen

Environment:
  SDL_VIDEODRIVER    the video driver: x11, wayland, or offscreen for a headless run
  SDL_AUDIODRIVER    the sound driver: pulseaudio, pipewire, alsa, or dummy for none

Exit status: 0 when the show ends or Escape ends it, 1 when the command line
cannot be read or the shader source is bad, 2 for a bad option value.
)";
}

std::string PlayerVersion() { return std::string("morvendel8 ") + kMorvendelVersion + "\n"; }
