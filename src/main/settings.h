// The run's settings and the command line that may change them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DemoSettings {
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    bool fullScreen = false;
    char windowName[128] = {};
    char loadingCaption[128] = {};
};

// The defaults: captions first, then full screen at 800 x 600.
void SetDefaultSettings(DemoSettings& settings);

// Applies "--fullscreen", "--window", "--width=N" and "--height=N" in order;
// false only when the command line cannot be split. The split arguments go
// to `arguments` when given, for the player's own options to read the same.
bool ParseCommandLine(DemoSettings& settings, std::vector<std::string>* arguments = nullptr);

// Reads a decimal the way atoi does (white space, sign, digits), saturating at
// the 32-bit range instead of overflowing.
std::int32_t ReadDecimal(const char* text);

constexpr std::size_t kArgTextSize = 1024;
