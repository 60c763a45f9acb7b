/*
 * Builds the player's option table and the texts around it. PlayerOptionTable makes one row per
 * option, and each row's apply writes into the PlayerOptions it was given. ParsePlayerOptions runs
 * the generic parser over that table. PlayerUsage renders the same rows as --help, followed by the
 * keys, the file lists and the fixed environment and exit-status text. The rows keep references to
 * that struct, so a table is usable only while the struct lives.
 */
#include "main/player_options.h"

#include <limits>

#include "main/data_folder.h"
#include "main/key_table.h"
#include "main/main_loop.h"
#include "main/settings.h"
#include "main/version.h"
#include "platform/show_files.h"

namespace {

using options::Option;
using options::ValueKind;

// The files of one kind, as --help lists them: joined, wrapped to the page.
std::string FileList(ShowFileKind kind, const char* what) {
    // Each item after the first carries its leading ", ", so a wrap can end a line with the comma
    // and start the next line with the bare path.
    std::string text;
    std::string line = "  ";
    int count = 0;
    for (const ShowFile& file : kShowFiles) {
        if (file.kind != kind) {
            continue;
        }
        const std::string item = std::string(count++ > 0 ? ", " : "") + file.path;
        // A line may grow to 78 characters; an item that would pass that opens the next line,
        // indented by two, without its leading ", ".
        if (line.size() + item.size() > 78) {
            text += line + ",\n";
            line = "  " + item.substr(2);
        } else {
            line += item;
        }
    }
    constexpr std::size_t kColumn = 21;
    // A list that fits on one line shorter than 20 characters gets its description on that same
    // line, padded to column 21 (an 11-character line gets 10 spaces). Otherwise the description
    // goes on its own line, indented by 21.
    if (line.size() < kColumn - 1 && text.empty()) {
        return line + std::string(kColumn - line.size(), ' ') + what + "\n";
    }
    return text + line + "\n" + std::string(kColumn, ' ') + what + "\n";
}

}  // namespace

std::vector<Option> PlayerOptionTable(PlayerOptions& o) {
    // The real defaults only fill {default} in the help for --width and --height; those rows apply
    // nothing because the show's parser reads them.
    DemoSettings defaults;
    SetDefaultSettings(defaults);
    // Row order is the --help order. --fullscreen and --window both set WindowMode::Default, so
    // either one cancels an earlier --desktop; telling the two apart is left to the show's own
    // parser. --display's high end only bounds very large numbers, and --start's out-of-range
    // message builds its kShowEnd figure when the table is made.
    return {
        {.name = "--fullscreen",
         .section = "Window",
         .help = "switch the display to W x H and fill it (the default); where\n"
                 "no such mode exists, fill the desktop as --desktop does",
         .apply = options::SetTo(o.windowMode, WindowMode::Default)},
        {.name = "--window",
         .section = "Window",
         .help = "a window of W x H that can be resized and maximised",
         .apply = options::SetTo(o.windowMode, WindowMode::Default)},
        {.name = "--desktop",
         .section = "Window",
         .help = "fill the screen at the desktop's own resolution, no mode switch",
         .apply = options::SetTo(o.windowMode, WindowMode::Desktop)},
        {.name = "--width",
         .kind = ValueKind::Integer,
         .valueName = "W",
         .section = "Window",
         .help = "the show's frame width in pixels (default {default})",
         .defaultText = std::to_string(defaults.windowWidth),
         .parsedElsewhere = true},
        {.name = "--height",
         .kind = ValueKind::Integer,
         .valueName = "H",
         .section = "Window",
         .help = "the show's frame height in pixels (default {default})",
         .defaultText = std::to_string(defaults.windowHeight),
         .parsedElsewhere = true},
        {.name = "--display",
         .kind = ValueKind::Integer,
         .valueName = "N",
         .low = 0,
         .high = std::numeric_limits<std::int32_t>::max(),
         .section = "Window",
         .help = "the monitor for --fullscreen, --desktop, F11 and the window's\nfirst place (0, the "
                 "primary, by default)",
         .notNumber = "{name} wants a monitor's number (0 is the primary), not '{value}'",
         .outOfRange = "{name}={value} is no monitor's number",
         .apply = options::StoreInteger(o.display)},
        {.name = "--vsync",
         .section = "Window",
         .help = "wait for the display's refresh (adaptive where offered)",
         .apply = options::SetTo(o.swapControl, platform::SwapControl::Synchronised)},
        {.name = "--no-vsync",
         .section = "Window",
         .help = "never wait for the refresh\n(without either, the driver's own setting applies)",
         .apply = options::SetTo(o.swapControl, platform::SwapControl::Immediate)},
        {.name = "--start",
         .kind = ValueKind::Integer,
         .valueName = "MS",
         .low = 0,
         .high = kShowEnd - 1,
         .section = "Watching",
         .help = "begin at MS milliseconds into the show ({low} to {high}), the\nmusic at the same moment",
         .notNumber = "{name} wants a whole number of milliseconds from {low} to {high}, not '{value}'",
         .outOfRange = "{name}={value} lies at or after the show's end at " + std::to_string(kShowEnd) +
                       " ms; give {low} to {high}",
         .apply = options::StoreInteger(o.startMs)},
        {.name = "--loop",
         .section = "Watching",
         .help = "start again from the beginning at the end, until Escape",
         .apply = options::SetTo(o.loop, true)},
        {.name = "--controls",
         .section = "Watching",
         .help = "keys to move through the show (below)",
         .apply = options::SetTo(o.controls, true)},
        DataFolderOption(o.dataDir, "Data"),
        InstalledDataOption(o.installedData, "Data"),
        {.name = "--help",
         .alias = "-h",
         .help = "print this help and exit",
         .apply = options::SetTo(o.help, true)},
        {.name = "--version", .help = "print the version and exit", .apply = options::SetTo(o.version, true)},
    };
}

bool ParsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options,
                        std::string& error) {
    // The program path is the first argument; the show's own parser reads it
    // too, but no player option is ever taken from it.
    std::vector<std::string> operands;
    // ignoreUnknown leaves the show's own options, and anything else, to the show's parser.
    // Operands stay off, so the vector is only the out parameter that ParseOptions requires and is
    // thrown away.
    return options::ParseOptions(PlayerOptionTable(options), arguments,
                                 {.skipProgramPath = true, .ignoreUnknown = true}, operands, error);
}

std::string PlayerUsage() {
    // A default PlayerOptions just gives the rows somewhere to write; only their texts are used
    // here.
    PlayerOptions defaults;
    std::string text =
        "Usage: morvendel8 [OPTION]...\n"
        "Plays Morvendel 8, a 105-second real-time show of pictures, models and music.\n\n";
    text += options::OptionsHelp(PlayerOptionTable(defaults), 19);
    text += "\n" + KeysHelp();
    text += "\nFiles (relative to the data folder):\n";
    text += FileList(ShowFileKind::Picture, "the pictures (JPEG or PNG)");
    text += FileList(ShowFileKind::Model, "the models");
    text += FileList(ShowFileKind::Shader, "the shader source");
    text += FileList(ShowFileKind::Music, "the music");
    text += FileList(ShowFileKind::Font, "the font of the loading screen");
    text += R"(
Environment:
  SDL_VIDEODRIVER    the video driver: x11, wayland, or offscreen for a headless run
  SDL_AUDIODRIVER    the sound driver: pulseaudio, pipewire, alsa, or dummy for none

Exit status: 0 when the show ends or Escape ends it, 1 when the command line
cannot be read, no display can be opened or the shader source is bad, 2 for a
bad option value or a monitor the desktop does not have.
)";
    return text;
}

std::string PlayerVersion() { return std::string("morvendel8 ") + kMorvendelVersion + "\n"; }

std::string NoSuchMonitorMessage(int display, const std::vector<platform::Monitor>& monitors) {
    std::string text =
        "--display=" + std::to_string(display) + ": there is no monitor " + std::to_string(display);
    // With no monitors listed, the message says so instead of ending after the number.
    if (monitors.empty()) {
        return text + "; the desktop names no monitors";
    }
    // Monitors are numbered by their place in the list, the number --display takes. For example,
    // display 3 with two monitors gives "...; the monitors are 0 (DP-1, 2560 x 1440 at 0,0) and 1
    // (unnamed, 1920 x 1080 at 2560,0)".
    text += monitors.size() == 1 ? "; the only monitor is " : "; the monitors are ";
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const platform::Monitor& m = monitors[i];
        if (i > 0) {
            // The last of several monitors is joined with " and ", the others with ", ".
            text += i + 1 == monitors.size() ? " and " : ", ";
        }
        text += std::to_string(i) + " (" + (m.name.empty() ? "unnamed" : m.name) + ", " +
                std::to_string(m.width) + " x " + std::to_string(m.height) + " at " + std::to_string(m.x) +
                "," + std::to_string(m.y) + ")";
    }
    return text;
}
