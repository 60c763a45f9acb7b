// The choices a run makes about its window beyond the window's own five
// arguments: for those that only pass them on (the player's options) without
// the window system's header.
#pragma once

namespace platform {

// How presenting waits for the display's refresh.
enum class SwapControl {
    DriverDefault,  // as the driver is set up
    Synchronised,   // every refresh, adaptively where the driver offers it
    Immediate,      // never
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
};
