/*
 * One constant table of key rows serves both lookup and help. FindKey scans it for the first row
 * with the key whose scope the run allows, and KeysHelp writes it in two passes, first the rows
 * that always act and then those needing --controls, each pass in table order.
 */
#include "main/key_table.h"

#include <cstdio>

#include "platform/system.h"

namespace {

using enum KeyCommand;

// clang-format off
constexpr KeyBinding kKeys[] = {
    {.key = platform::VK_ESCAPE, .name = "Escape", .command = EndShow, .scope = KeyScope::Always,
     .help = "end the show"},
    {.key = platform::VK_F11, .name = "F11", .command = ToggleFullScreen, .onRepeat = false,
     .scope = KeyScope::Always, .help = "switch between a window and full screen"},
    {.key = platform::KEY_ALT | platform::VK_RETURN, .name = "Alt+Enter", .command = ToggleFullScreen,
     .onRepeat = false, .scope = KeyScope::Always, .help = "switch between a window and full screen"},
    {.key = platform::VK_F12, .name = "F12", .command = SaveScreenshot, .onRepeat = false,
     .scope = KeyScope::Always, .help = "save the frame on screen as a PNG in the pictures folder"},
    {.key = platform::VK_SPACE, .name = "Space", .command = PauseOrResume, .onRepeat = false,
     .help = "pause and resume (the music too)"},
    {.key = platform::VK_LEFT, .name = "Left", .command = SeekBy, .milliseconds = -1000,
     .help = "seek 1 second back"},
    {.key = platform::VK_RIGHT, .name = "Right", .command = SeekBy, .milliseconds = 1000,
     .help = "seek 1 second forward"},
    {.key = platform::VK_PRIOR, .name = "Page Up", .command = SeekBy, .milliseconds = -10000,
     .help = "seek 10 seconds back"},
    {.key = platform::VK_NEXT, .name = "Page Down", .command = SeekBy, .milliseconds = 10000,
     .help = "seek 10 seconds forward"},
    {.key = platform::VK_HOME, .name = "Home", .command = SeekToStart,
     .help = "back to the start"},
    {.key = platform::VK_OEM_COMMA, .name = ",", .command = StepBack,
     .help = "one frame (1/60 s) back while paused"},
    {.key = platform::VK_OEM_PERIOD, .name = ".", .command = StepForward,
     .help = "one frame (1/60 s) forward while paused"},
    {.key = 'O', .name = "O", .command = ToggleOverlay, .onRepeat = false,
     .help = "show or hide the clock, timetable row and frame rate"},
};
// clang-format on

}  // namespace

std::span<const KeyBinding> KeyTable() { return kKeys; }

std::optional<KeyBinding> FindKey(std::uintptr_t key, bool controls) {
    for (const KeyBinding& binding : kKeys) {
        // Without the controls only Always rows match, so Space or the seek keys give nothing; F11
        // and Alt+Enter are separate codes because KEY_ALT is or-ed into the key, and both lead to
        // ToggleFullScreen.
        if (binding.key == key && (controls || binding.scope == KeyScope::Always)) {
            return binding;
        }
    }
    return std::nullopt;
}

std::string KeysHelp() {
    std::string text = "Keys:\n";
    // The fixed scope order puts the controls heading once, between the two passes, whatever order
    // the rows have in the table.
    for (KeyScope scope : {KeyScope::Always, KeyScope::Controls}) {
        if (scope == KeyScope::Controls) {
            text += "  with --controls:\n";
        }
        for (const KeyBinding& binding : kKeys) {
            if (binding.scope == scope) {
                char line[160];
                // Names are padded to 18 columns so the help texts line up, as in "  Escape
                // end the show"; a line longer than the 159 characters the buffer holds is cut
                // short.
                std::snprintf(line, sizeof line, "  %-18s %s\n", binding.name, binding.help);
                text += line;
            }
        }
    }
    return text;
}
