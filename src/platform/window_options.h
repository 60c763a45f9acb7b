// The choices a run makes about its window beyond the window's own five
// arguments: for those that only pass them on (the player's options) without
// the window system's header.
#pragma once

#include <string>

namespace platform {

// How presenting waits for the display's refresh.
enum class SwapControl {
    DriverDefault,  // as the driver is set up
    Synchronised,   // every refresh, adaptively where the driver offers it
    Immediate,      // never
};

// A monitor of the desktop: its name as the system gives it ("DP-1") and the
// area it shows of the desktop, in window units.
struct Monitor {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

}  // namespace platform

// Choices beyond the window's own five arguments; the defaults keep it as it
// always was.
struct GLWindowOptions {
    // Full screen at the desktop's own resolution, no mode switch, the frame
    // scaled onto it.
    bool desktop = false;
    platform::SwapControl swap = platform::SwapControl::DriverDefault;
    // A window of another size than the frame (0: the frame's), as after the
    // user resized it; the frame is scaled onto it.
    int windowWidth = 0;
    int windowHeight = 0;
    // The monitor (0 the primary) that full screen, the desktop's full screen,
    // F11 and the window's first place use; -1: none chosen (the primary for
    // full screen, (0, 0) for the window, F11 the monitor the window is on).
    int display = -1;
};
