// Test support: real display servers started for a test (Xvfb, Xorg with the
// dummy driver and several display modes, weston on an X server) and what a
// test reads off them or does to them through Xlib: screenshots, the display
// mode, finding, resizing and closing a window, pressing keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class DisplayServer {
public:
    // An X server of one fixed screen size.
    static std::unique_ptr<DisplayServer> StartXvfb(int width, int height);
    // Xorg's dummy driver at 1280 x 720 with modes 1024 x 768, 800 x 600 and
    // 640 x 480 as well; needs root. Null when it cannot start.
    static std::unique_ptr<DisplayServer> StartDummyXorg();
    // Weston with its X11 back end on `x` (which gives it a seat): a real
    // Wayland compositor without a monitor.
    static std::unique_ptr<DisplayServer> StartWeston(const DisplayServer& x, int width, int height);

    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // What a client needs in its environment: DISPLAY=..., or WAYLAND_DISPLAY
    // and XDG_RUNTIME_DIR.
    std::vector<std::string> Environment() const;
    // The X display name (":N"); empty for a Wayland compositor.
    const std::string& XDisplay() const { return xDisplay_; }

private:
    DisplayServer() = default;
    int pid_ = -1;
    std::string xDisplay_;
    std::string waylandSocket_;
    std::filesystem::path folder_;  // configuration, logs, runtime files
};

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows from the top
    const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    // The mean of all three channels over [x0, x1) x [y0, y1).
    double Mean(int x0, int y0, int x1, int y1) const;
};

std::optional<Screenshot> GrabScreen(const std::string& display);

struct ModeSize {
    int width = 0;
    int height = 0;
    bool operator==(const ModeSize&) const = default;
};
// The primary output's current mode.
std::optional<ModeSize> CurrentMode(const std::string& display);

// The top-level window with this title (0 when there is none).
unsigned long FindWindow(const std::string& display, const std::string& title);
bool ResizeWindow(const std::string& display, unsigned long window, int width, int height);
// Asks the window to close, as a window manager's close button does.
bool CloseWindow(const std::string& display, unsigned long window);
// Moves the pointer to (x, y) and presses and releases a key (an X keysym).
bool PressKey(const std::string& display, int x, int y, unsigned long keysym);

}  // namespace testsupport
