/*
 * Fills the run's settings with defaults and lets command-line arguments override them.
 * ParseCommandLine splits the command line through the platform and copies each argument into a
 * fixed buffer. It then applies the first entry of kOptions that matches; numeric values go
 * through ReadDecimal.
 */
#include "main/settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace {

// One recognised argument: the text it is compared against, how many bytes of it must match, and
// what a match does to the settings.
struct CommandLineOption {
    const char* text;
    std::size_t compareBytes;  // the whole text with its zero byte for exact options, the prefix otherwise
    void (*apply)(DemoSettings& settings, const char* value);
};

// Exact options compare sizeof, which counts the terminating zero, so "--fullscreenx" does not
// match. The value options compare only their text, leaving the rest of the argument as the value.
constexpr CommandLineOption kOptions[] = {
    {"--fullscreen", sizeof("--fullscreen"), [](DemoSettings& s, const char*) { s.fullScreen = true; }},
    {"--window", sizeof("--window"), [](DemoSettings& s, const char*) { s.fullScreen = false; }},
    {"--width=", 8,
     [](DemoSettings& s, const char* value) {
         // An empty value, as in "--width=", leaves the setting as it was; a non-numeric one such
         // as "--width=abc" sets 0.
         if (*value != '\0') {
             s.windowWidth = ReadDecimal(value);
         }
     }},
    {"--height=", 9,
     [](DemoSettings& s, const char* value) {
         if (*value != '\0') {
             s.windowHeight = ReadDecimal(value);
         }
     }},
};

}  // namespace

void SetDefaultSettings(DemoSettings& settings) {
    // Zeroing the whole buffer before copying leaves every byte past the caption zero.
    std::memset(settings.loadingCaption, 0, sizeof settings.loadingCaption);
    std::strcpy(settings.loadingCaption, "Loading Morvendel 8");
    std::memset(settings.windowName, 0, sizeof settings.windowName);
    std::strcpy(settings.windowName, "Morvendel 8");
    settings.fullScreen = true;
    settings.windowWidth = 800;
    settings.windowHeight = 600;
}

std::int32_t ReadDecimal(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text)) != 0) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulated in 64 bits and capped at 2147483648 at each digit, so long digit strings never
    // overflow. That cap lets "-2147483648" come out exact, while "99999999999" ends as
    // 2147483647.
    std::int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX + std::int64_t{1}) {
            value = INT32_MAX + std::int64_t{1};
        }
        ++text;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX) {
        value = INT32_MAX;
    }
    return static_cast<std::int32_t>(value);
}

bool ParseCommandLine(DemoSettings& settings, std::vector<std::string>* split) {
    std::vector<std::string> arguments;
    if (!platform::CommandLineToArgv(arguments)) {
        return false;
    }
    char argText[kArgTextSize] = {};
    // Arguments are applied in order, so a later --width overrides an earlier one; unrecognised
    // arguments are skipped.
    for (const std::string& argument : arguments) {
        // An argument too long for the buffer cannot be one of the options.
        if (argument.size() >= sizeof argText) {
            continue;
        }
        std::snprintf(argText, sizeof argText, "%s", argument.c_str());
        for (const CommandLineOption& option : kOptions) {
            // Only the first matching option applies.
            if (std::memcmp(argText, option.text, option.compareBytes) == 0) {
                option.apply(settings, argText + std::strlen(option.text));
                break;
            }
        }
    }
    if (split != nullptr) {
        *split = std::move(arguments);
    }
    return true;
}
