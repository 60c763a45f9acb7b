#include "main/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system.h"

namespace {

struct CommandLineCase {
    std::vector<std::string> arguments;  // after the program path
    int width;
    int height;
    bool fullScreen;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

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
    const DemoSettings settings = Parse({}, "--window");
    EXPECT_FALSE(settings.fullScreen);
}

TEST(CommandLine, ArgumentsLongerThanTheBufferAreNoOption) {
    // 1024 bytes and more cannot fit argText with its zero byte: never an option,
    // and never written past the buffer.
    const std::string longWidth = "--width=" + std::string(1100, '7');
    const std::string longWindow = "--window" + std::string(2000, 'x');
    const DemoSettings settings = Parse({longWidth, longWindow, "--height=480"});
    EXPECT_EQ(settings.windowWidth, 800);
    EXPECT_EQ(settings.windowHeight, 480);
    EXPECT_TRUE(settings.fullScreen);
}

TEST(CommandLine, NoCommandLineCannotBeSplit) {
    platform::SetCommandLine(0, nullptr);
    DemoSettings settings;
    SetDefaultSettings(settings);
    EXPECT_FALSE(ParseCommandLine(settings));
}

}  // namespace
