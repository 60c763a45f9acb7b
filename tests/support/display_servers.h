// Test support: real display servers started for a test (Xvfb, Xorg with the
// dummy driver and several display modes, weston on an X server) and what a
// test reads off them or does to them through Xlib: screenshots, the display
// mode, finding, resizing and closing a window, pressing keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class DisplayServer {
public:
    // An X server of one fixed screen size.
    static std::unique_ptr<DisplayServer> StartXvfb(int width, int height);
    // Xorg's dummy driver at 1280 x 720 with modes 1024 x 768, 800 x 600 and
    // 640 x 480 as well; needs root. With two `outputs`, a second monitor of
    // 1280 x 720 to the right of the first (DUMMY1 at 1280, 0), lit through
    // XRandR as a user would. Null when it cannot start.
    static std::unique_ptr<DisplayServer> StartDummyXorg(int outputs = 1);
    // Weston with its X11 back end on `x` (which gives it a seat): a real
    // Wayland compositor without a monitor; each of its `outputs` is a window
    // of width x height on `x`, the first at (0, 0), the next to its right.
    static std::unique_ptr<DisplayServer> StartWeston(const DisplayServer& x, int width, int height,
                                                      int outputs = 1);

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

// A rectangle of the X screen, in pixels.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Area&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Area& area);

struct ModeSize {
    int width = 0;
    int height = 0;
    bool operator==(const ModeSize&) const = default;
};
// The primary output's current mode.
std::optional<ModeSize> CurrentMode(const std::string& display);
// The lit outputs by name, with the area each shows, in XRandR's order.
std::vector<std::pair<std::string, Area>> LitOutputs(const std::string& display);

// The top-level window with this title (0 when there is none).
unsigned long FindWindow(const std::string& display, const std::string& title);
bool ResizeWindow(const std::string& display, unsigned long window, int width, int height);
bool MoveWindow(const std::string& display, unsigned long window, int x, int y);
// Where a window's inside lies on the screen; none for no such window or
// one not mapped yet.
std::optional<Area> WindowArea(const std::string& display, unsigned long window);
// Asks the window to close, as a window manager's close button does.
bool CloseWindow(const std::string& display, unsigned long window);
// Moves the pointer to (x, y) and presses and releases a key (an X keysym),
// with `modifier` (a keysym too, XK_Alt_L) held around it when not 0.
bool PressKey(const std::string& display, int x, int y, unsigned long keysym, unsigned long modifier = 0);

}  // namespace testsupport
