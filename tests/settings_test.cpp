/*
 * Checks two option parsers. ParseCommandLine reads the command line that platform::SetCommandLine
 * hands over into DemoSettings that SetDefaultSettings filled first. Its table of cases pins the
 * rules: names match whole, the later of two options wins, and numbers are read leniently.
 * ParsePlayerOptions takes the arguments as a vector whose first element is the program path. It
 * returns false with a message for a bad value and leaves unknown arguments alone. Usage text,
 * version text and the message for a missing monitor are compared as strings.
 */
#include "main/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "main/player_options.h"
#include "platform/show_files.h"
#include "platform/system.h"

namespace {

struct CommandLineCase {
    std::vector<std::string> arguments;  // after the program path
    int width;
    int height;
    bool fullScreen;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// Takes the arguments by value so the program path can be put in front; argv points into these
// strings, which live until the function returns, and ends in a null entry as a C argv does. The
// command line is cleared again so no later test sees it, which NoCommandLineCannotBeSplit relies
// on.
DemoSettings Parse(std::vector<std::string> arguments,
                   const std::string& programPath = "/usr/bin/morvendel8") {
    arguments.insert(arguments.begin(), programPath);
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    platform::SetCommandLine(static_cast<int>(arguments.size()), argv.data());
    DemoSettings settings;
    SetDefaultSettings(settings);
    EXPECT_TRUE(ParseCommandLine(settings));
    platform::SetCommandLine(0, nullptr);
    return settings;
}

TEST_P(CommandLineTest, AppliesOptionsInOrder) {
    const CommandLineCase& c = GetParam();
    const DemoSettings settings = Parse(c.arguments);
    EXPECT_EQ(settings.windowWidth, c.width);
    EXPECT_EQ(settings.windowHeight, c.height);
    EXPECT_EQ(settings.fullScreen, c.fullScreen);
}

// Reading the rows: a value is read after leading spaces and a sign, trailing text is ignored
// ('1280x' gives 1280), text with no digits gives 0, an empty value leaves the default, and values
// past the int range stop at 2147483647 or -2147483648. Names are matched whole and with case, so
// '--Window', '--windowed', '--fullscreen=1', '-window' and '--window ' change nothing.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(CommandLineCase{{}, 800, 600, true},
                      CommandLineCase{{"--window", "--width=1024", "--height=768"}, 1024, 768, false},
                      CommandLineCase{{"--window", "--fullscreen"}, 800, 600, true},
                      CommandLineCase{{"--fullscreen", "--window"}, 800, 600, false},
                      CommandLineCase{{"--width=640", "--width=720"}, 720, 600, true},
                      CommandLineCase{{"--width="}, 800, 600, true},
                      CommandLineCase{{"--width=abc"}, 0, 600, true},
                      CommandLineCase{{"--width=1280x"}, 1280, 600, true},
                      CommandLineCase{{"--height=-5"}, 800, -5, true},
                      CommandLineCase{{"--height=  +42"}, 800, 42, true},
                      CommandLineCase{{"--width=99999999999"}, 2147483647, 600, true},
                      CommandLineCase{{"--width=-99999999999"}, -2147483647 - 1, 600, true},
                      CommandLineCase{{"--Window", "--windowed", "--fullscreen=1"}, 800, 600, true},
                      CommandLineCase{{"--window", "--Width=1024", "--width=1024"}, 1024, 600, false},
                      CommandLineCase{{"window", "-window", "--window "}, 800, 600, true}));

// Filling every byte with 0x55 first means any byte SetDefaultSettings does not write shows up as
// non-zero in the loops below, which require each text buffer to be zero from its terminator to
// its end.
TEST(CommandLine, DefaultsFillBothTextBuffers) {
    DemoSettings settings;
    std::memset(static_cast<void*>(&settings), 0x55, sizeof settings);
    SetDefaultSettings(settings);
    EXPECT_STREQ(settings.windowName, "Morvendel 8");
    EXPECT_STREQ(settings.loadingCaption, "Loading Morvendel 8");
    // The rest of each buffer is zero bytes.
    for (std::size_t i = std::strlen(settings.windowName); i < sizeof settings.windowName; ++i) {
        ASSERT_EQ(settings.windowName[i], 0) << i;
    }
    for (std::size_t i = std::strlen(settings.loadingCaption); i < sizeof settings.loadingCaption; ++i) {
        ASSERT_EQ(settings.loadingCaption[i], 0) << i;
    }
}

TEST(CommandLine, ProgramPathIsExaminedToo) {
    // The program path itself is '--window', and parsing starts at it rather than after it, so the
    // result is windowed.
    const DemoSettings settings = Parse({}, "--window");
    EXPECT_FALSE(settings.fullScreen);
}

TEST(CommandLine, ArgumentsLongerThanTheBufferAreNoOption) {
    // 1024 bytes and more cannot fit argText with its zero byte: never an option,
    // and never written past the buffer.
    const std::string longWidth = "--width=" + std::string(1100, '7');
    // '--width=' plus 1100 sevens is 1108 bytes and this one 2008, both past 1024; the width stays
    // 800 instead of taking a huge number, and the --height after them still counts, so parsing
    // goes on past them.
    const std::string longWindow = "--window" + std::string(2000, 'x');
    const DemoSettings settings = Parse({longWidth, longWindow, "--height=480"});
    EXPECT_EQ(settings.windowWidth, 800);
    EXPECT_EQ(settings.windowHeight, 480);
    EXPECT_TRUE(settings.fullScreen);
}

TEST(CommandLine, NoCommandLineCannotBeSplit) {
    // With the command line cleared, ParseCommandLine has nothing to split and returns false.
    platform::SetCommandLine(0, nullptr);
    DemoSettings settings;
    SetDefaultSettings(settings);
    EXPECT_FALSE(ParseCommandLine(settings));
}

}  // namespace

// The player's own options: each one's effect, the order rule for the window
// mode, and a clear message for every bad value.
namespace player {

// check labels the row in failure output; holds gets the options and the error text and says
// whether the row's expectation is met.
struct PlayerCase {
    std::vector<std::string> arguments;  // after the program path
    bool ok;
    std::string check;  // what to look at: a short description
    std::function<bool(const PlayerOptions&, const std::string& error)> holds;
};

// Puts a program path in front, as argv would have it, since ParsePlayerOptions skips the first
// element (see TheProgramPathIsNoOption).
PlayerOptions ParsePlayer(std::vector<std::string> arguments, bool& ok, std::string& error) {
    arguments.insert(arguments.begin(), "/usr/games/morvendel8");
    PlayerOptions options;
    ok = ParsePlayerOptions(arguments, options, error);
    return options;
}

// Start times run from 0 to 104999 ms: 105000 is refused with a message naming 104999, 200000 with
// one naming 105000, and negative, empty, non-numeric, trailing-text and over-long values are
// refused too. For the window mode the later option wins, and --window brings back the default
// mode.
TEST(PlayerOptions, EachOptionAndEachBadValue) {
    const std::vector<PlayerCase> cases = {
        {{},
         true,
         "defaults",
         [](const PlayerOptions& o, const std::string&) {
             // Nothing given: the three value options read as unset and both modes are at their
             // defaults.
             return !o.help && !o.version && o.windowMode == WindowMode::Default &&
                    o.swapControl == platform::SwapControl::DriverDefault && !o.startMs && !o.loop &&
                    !o.controls && !o.dataDir && !o.display;
         }},
        {{"--help"}, true, "help", [](const PlayerOptions& o, const std::string&) { return o.help; }},
        {{"-h"}, true, "short help", [](const PlayerOptions& o, const std::string&) { return o.help; }},
        {{"--version"},
         true,
         "version",
         [](const PlayerOptions& o, const std::string&) { return o.version; }},
        {{"--desktop"},
         true,
         "desktop",
         [](const PlayerOptions& o, const std::string&) { return o.windowMode == WindowMode::Desktop; }},
        {{"--desktop", "--window"},
         true,
         "a later --window wins",
         [](const PlayerOptions& o, const std::string&) { return o.windowMode == WindowMode::Default; }},
        {{"--fullscreen", "--desktop"},
         true,
         "a later --desktop wins",
         [](const PlayerOptions& o, const std::string&) { return o.windowMode == WindowMode::Desktop; }},
        {{"--vsync"},
         true,
         "vsync",
         [](const PlayerOptions& o, const std::string&) {
             return o.swapControl == platform::SwapControl::Synchronised;
         }},
        {{"--vsync", "--no-vsync"},
         true,
         "the later of the two",
         [](const PlayerOptions& o, const std::string&) {
             // --no-vsync after --vsync gives Immediate, not DriverDefault: the later option sets
             // the mode outright.
             return o.swapControl == platform::SwapControl::Immediate;
         }},
        {{"--start=0"},
         true,
         "start at 0",
         [](const PlayerOptions& o, const std::string&) { return o.startMs == 0u; }},
        {{"--start=104999"},
         true,
         "the last millisecond",
         [](const PlayerOptions& o, const std::string&) { return o.startMs == 104999u; }},
        {{"--loop", "--controls"},
         true,
         "loop and controls",
         [](const PlayerOptions& o, const std::string&) { return o.loop && o.controls; }},
        {{"--display=1"},
         true,
         "the second monitor",
         [](const PlayerOptions& o, const std::string&) { return o.display == 1; }},
        {{"--display=abc"},
         false,
         "no monitor's number",
         [](const PlayerOptions&, const std::string& e) {
             // The message names the option, says what it wants and quotes the text it got.
             return e.find("--display wants a monitor's number (0 is the primary), not 'abc'") !=
                    std::string::npos;
         }},
        {{"--display=-1"},
         false,
         "a negative monitor",
         [](const PlayerOptions&, const std::string& e) { return e.find("'-1'") != std::string::npos; }},
        {{"--data=/srv/show"},
         true,
         "data folder",
         [](const PlayerOptions& o, const std::string&) { return o.dataDir == "/srv/show"; }},
        {{"--Desktop", "--vsync=1", "--loops"},
         true,
         "unknown arguments are the show's to ignore",
         [](const PlayerOptions& o, const std::string&) {
             // Near misses of real options (wrong case, a value added, an extra letter) leave
             // every field at its default and are no error.
             return o.windowMode == WindowMode::Default &&
                    o.swapControl == platform::SwapControl::DriverDefault && !o.loop;
         }},
        {{"--start=abc"},
         false,
         "not a number",
         [](const PlayerOptions&, const std::string& e) { return e.find("'abc'") != std::string::npos; }},
        {{"--start=200000"},
         false,
         "past the end",
         [](const PlayerOptions&, const std::string& e) { return e.find("105000") != std::string::npos; }},
        {{"--start=105000"},
         false,
         "the end itself",
         [](const PlayerOptions&, const std::string& e) { return e.find("104999") != std::string::npos; }},
        {{"--start=-1"},
         false,
         "negative",
         [](const PlayerOptions&, const std::string& e) { return e.find("'-1'") != std::string::npos; }},
        {{"--start="}, false, "empty", [](const PlayerOptions&, const std::string& e) { return !e.empty(); }},
        {{"--start=12x"},
         false,
         "trailing text",
         [](const PlayerOptions&, const std::string& e) { return e.find("'12x'") != std::string::npos; }},
        {{"--start=99999999999999999999999"},
         false,
         "too large for any integer",
         [](const PlayerOptions&, const std::string& e) { return !e.empty(); }},
        {{"--start", "5"},
         false,
         "no equals sign",
         [](const PlayerOptions&, const std::string& e) {
             // A bare --start is not skipped as unknown: it fails, and the message shows the form
             // with the equals sign.
             return e.find("--start=MS") != std::string::npos;
         }},
        {{"--data="},
         false,
         "no folder",
         [](const PlayerOptions&, const std::string& e) {
             // An empty value after --data= is an error whose message shows the form --data=DIR.
             return e.find("--data=DIR") != std::string::npos;
         }},
    };
    // Every row runs even when an earlier one fails, and each failure is labelled with its check
    // and the error text.
    for (const PlayerCase& c : cases) {
        bool ok = false;
        std::string error;
        const PlayerOptions options = ParsePlayer(c.arguments, ok, error);
        EXPECT_EQ(ok, c.ok) << c.check << ": " << error;
        EXPECT_TRUE(c.holds(options, error)) << c.check << ": " << error;
    }
}

// The program path is never read as a player option.
TEST(PlayerOptions, TheProgramPathIsNoOption) {
    PlayerOptions options;
    std::string error;
    // Here '--start=abc' is the first element, the program path, so it raises no error and only
    // --loop counts.
    EXPECT_TRUE(ParsePlayerOptions({"--start=abc", "--loop"}, options, error));
    EXPECT_TRUE(options.loop);
    EXPECT_FALSE(options.startMs);
}

TEST(PlayerOptions, UsageNamesEveryOptionAndKey) {
    // Each name must appear somewhere in the text; rfind from position 0 tests that the version
    // begins with 'morvendel8 '.
    const std::string usage = PlayerUsage();
    for (const char* needle :
         {"--fullscreen",    "--window",   "--desktop", "--width=", "--height=",  "--display=",
          "--vsync",         "--no-vsync", "--start=",  "--loop",   "--controls", "--data=",
          "--help",          "--version",  "Escape",    "F11",      "Alt+Enter",  "F12",
          "Space",           "Page Up",    "Home",      kMusicFile, kFontFile,    "SDL_VIDEODRIVER",
          "SDL_AUDIODRIVER", "Exit status"}) {
        EXPECT_NE(usage.find(needle), std::string::npos) << needle;
    }
    EXPECT_EQ(PlayerVersion().rfind("morvendel8 ", 0), 0u);
}

// A monitor the desktop does not have is answered with the ones it has.
TEST(PlayerOptions, NoSuchMonitorNamesTheMonitorsThereAre) {
    const platform::Monitor left{"DP-1", 0, 0, 1920, 1080};
    const platform::Monitor right{"HDMI-1", 1920, 0, 1280, 1024};
    const platform::Monitor third{"", 3200, 0, 800, 600};
    // One monitor is phrased 'the only monitor is', two are joined by 'and', three take a comma
    // before the last 'and'; each is listed as index, name, width x height at x,y, and an empty
    // name reads 'unnamed'.
    EXPECT_EQ(NoSuchMonitorMessage(1, {left}),
              "--display=1: there is no monitor 1; the only monitor is 0 (DP-1, 1920 x 1080 at 0,0)");
    EXPECT_EQ(NoSuchMonitorMessage(2, {left, right}),
              "--display=2: there is no monitor 2; the monitors are 0 (DP-1, 1920 x 1080 at 0,0) and 1 "
              "(HDMI-1, 1280 x 1024 at 1920,0)");
    EXPECT_EQ(NoSuchMonitorMessage(7, {left, right, third}),
              "--display=7: there is no monitor 7; the monitors are 0 (DP-1, 1920 x 1080 at 0,0), 1 (HDMI-1, "
              "1280 x 1024 at 1920,0) and 2 (unnamed, 800 x 600 at 3200,0)");
}

}  // namespace player
