// The player's own options, read beside the show's four (settings.h): how the
// frame reaches today's desktops, where the data lies, and the controls for
// watching closely. None of them changes a run that does not name it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/option_table.h"
#include "platform/window_options.h"

enum class WindowMode {
    Default,  // as --fullscreen or --window (the show's own options) say
    Desktop,  // full screen at the desktop's own resolution, no mode switch
};

struct PlayerOptions {
    bool help = false;
    bool version = false;
    WindowMode windowMode = WindowMode::Default;
    // --vsync: synchronised (adaptive where offered); --no-vsync: immediate;
    // neither: the driver's own setting.
    platform::SwapControl swapControl = platform::SwapControl::DriverDefault;
    std::optional<std::uint32_t> startMs;  // --start=MS: the scene clock the show begins at
    bool loop = false;                     // --loop: start again at the end
    bool controls = false;                 // --controls: pause, seek, step, overlay keys
    std::optional<std::string> dataDir;    // --data=DIR: run from DIR
    bool installedData = false;            // --installed-data: run from the installed data folder
    // --display=N: the monitor (0 the primary) for full screen, the desktop's
    // full screen, F11 and the window's first place; whether it exists is
    // known only once video has started (NoSuchMonitorMessage).
    std::optional<int> display;
};

// The player's option table, setting `options`. The show's own four options
// are rows too, for --help; their own parser reads them (settings.h).
std::vector<options::Option> PlayerOptionTable(PlayerOptions& options);

// Reads the player's options from the arguments (the program path first, as
// the show's own options see them). Arguments that are no player option are
// left to the show's parser, which ignores what it does not know. A later
// --fullscreen or --window overrides an earlier --desktop and the other way
// round. False with a message for the user when a value is bad (--start=abc,
// --start=200000, --data= with nothing after it).
bool ParsePlayerOptions(const std::vector<std::string>& arguments, PlayerOptions& options,
                        std::string& error);

// What --help prints: every option, the keys and the files the show reads.
std::string PlayerUsage();

// What --version prints.
std::string PlayerVersion();

// The message for --display=N naming a monitor the desktop does not have: the
// monitors there are, by number, name, size and place.
std::string NoSuchMonitorMessage(int display, const std::vector<platform::Monitor>& monitors);
