// The player's keys: each key, what it does and its line in --help, in one
// table. The viewer turns keys into commands through it, --help lists it, and
// a test holds the manual page and README to it. Adding a key is a row here
// (and, for a key the back ends do not yet report, its name in their key
// translation). A key held with Alt is its code with platform::KEY_ALT.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

enum class KeyCommand {
    EndShow,        // read by the show's loops themselves, with or without the controls
    PauseOrResume,  // the music too
    SeekBy,         // by the row's milliseconds, back when negative
    SeekToStart,
    StepForward,  // one frame of a 60 fps run, while paused
    StepBack,
    ToggleOverlay,
    ToggleFullScreen,  // between a window and full screen at the desktop's mode (run_keys.h)
    SaveScreenshot,    // the frame on screen, as a PNG (run_keys.h)
};

// When a key does something.
enum class KeyScope {
    Always,    // in every run
    Controls,  // with --controls
};

struct KeyBinding {
    std::uintptr_t key;  // the platform's key code (platform/system.h)
    const char* name;    // as --help writes it
    KeyCommand command;
    std::int32_t milliseconds = 0;  // SeekBy: how far
    bool onRepeat = true;           // whether a held key's repeats act too
    KeyScope scope = KeyScope::Controls;
    const char* help = "";
};

// Every key, in the order --help lists them.
std::span<const KeyBinding> KeyTable();

// The row of a key that acts in a run with or without the controls; none
// for a key without one (or only with --controls when they are off).
std::optional<KeyBinding> FindKey(std::uintptr_t key, bool controls);

// The "Keys:" section of --help.
std::string KeysHelp();
