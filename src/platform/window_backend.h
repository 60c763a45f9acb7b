// What a window back end provides: everything GLWindow needs of the system's
// windowing, in the order GLWindow calls it. GLWindow's own steps, its message
// rule and its messages are written once above this; a back end (SDL2 on
// Linux in platform/linux, the browser's canvas in platform/web) supplies only
// these operations. All of them run on the driver's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system.h"
#include "platform/window_options.h"

namespace platform {

struct NativeContext;  // opaque GL context handle

// The window messages the show handles, with the numbers its window
// procedure expects.
enum WindowMessageId : std::uint32_t {
    WM_NULL = 0x00,
    WM_DESTROY = 0x02,
    WM_CLOSE = 0x10,
    WM_QUIT = 0x12,
    WM_ERASEBKGND = 0x14,
    WM_KEYDOWN = 0x100,
};

struct WindowMessage {
    NativeWindow* hwnd = nullptr;
    std::uint32_t message = WM_NULL;
    std::uintptr_t wParam = 0;  // WM_KEYDOWN: the key's VK code (system.h), else the back end's own code
    std::intptr_t lParam = 0;   // WM_KEYDOWN: kKeyWasDown for a held key's repeats
};
// (A key pressed with Alt held has KEY_ALT added to its code, system.h.)

// WM_KEYDOWN's lParam bit for a key that was already down.
constexpr std::intptr_t kKeyWasDown = std::intptr_t{1} << 30;

namespace backend {

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;  // Hz, 0 when unknown
};

enum class WindowStyle {
    Overlapped,  // a framed window with a caption, resizable, high-DPI aware
    Popup,       // borderless, covering the display in its switched mode
    Desktop,     // borderless, covering the display at the desktop's own mode
};

// The frame buffer the show asks for. Sizes are minimums; 0 asks for none.
struct PixelFormatRequest {
    int colourBits = 32;
    int alphaBits = 0;
    int depthBits = 16;
    int stencilBits = 8;
    bool doubleBuffered = true;
};

// Brings up the windowing system ("registers the window class"); false when
// there is none to be had (no display).
bool StartVideo();
// Shuts it down again; a switched display mode goes back first.
void StopVideo();

// The desktop's monitors ("displays"), the primary first; empty when video
// has not started.
std::vector<Monitor> Monitors();

// A display's current mode (0 the primary); false when it cannot be read or
// there is no such display.
bool GetDesktopMode(int display, DisplayMode& mode);
// Switches a display to `mode` for the full-screen window to come; false when
// the display offers no such mode or refuses it.
bool SwitchDisplayMode(int display, const DisplayMode& mode);

void ShowCursor(bool visible);

// A hidden window at (x, y) whose client area is width x height; Popup and
// Desktop windows cover `display` instead. Null when it cannot be made.
NativeWindow* CreateWindow(const char* title, int x, int y, int width, int height, WindowStyle style,
                           int display);
// Finds a frame buffer configuration for the window that meets the request;
// false when none exists.
bool ChoosePixelFormat(NativeWindow* window, const PixelFormatRequest& request);
// Gives the window the configuration ChoosePixelFormat found.
bool SetPixelFormat(NativeWindow* window);
NativeContext* CreateContext(NativeWindow* window);
// Makes the context current on the window (a null context: none current).
bool MakeCurrent(NativeWindow* window, NativeContext* context);
// Shows the window, raises it and gives it the keyboard focus.
void ShowWindow(NativeWindow* window);
void HideWindow(NativeWindow* window);
// Presents the back buffer.
void Present(NativeWindow* window);
// How often Present waits for the display's refresh: 1 every refresh, -1
// adaptively (late frames are shown at once), 0 never. False when the driver
// cannot do it.
bool SetSwapInterval(int interval);
// The size of the window's drawable in pixels, which a high-DPI display makes
// larger than its size in window units (0 x 0 for a null window).
void DrawableSize(NativeWindow* window, int& width, int& height);

// A window's client area on the desktop, in window units.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// Where the shown window's client area is now; false for a null window.
bool GetWindowPlace(NativeWindow* window, WindowPlace& place);
// The display the window lies on now (by its centre); 0 when it cannot tell.
int WindowDisplay(NativeWindow* window);
// Whether the window covers its display now: made so, or made so by the
// system since (a browser's full screen is the user's to end too).
bool IsFullScreen(NativeWindow* window);
// Turns the shown window into a borderless one covering `display` at the
// desktop's own mode, with or without a window manager (none switches
// modes); it becomes a Desktop window. A Popup window's switched mode goes
// back first. False when there is no such display or the system refuses
// (the window then stays where it was, framed).
bool FillDisplay(NativeWindow* window, int display);
// Turns the shown window into an Overlapped one (framed, resizable) whose
// client area is `place`; a display mode switched for a Popup window goes back
// to the desktop's first. False when the system refuses.
bool PlaceWindow(NativeWindow* window, const WindowPlace& place);
// The address of a GL entry point of the current context (null when the
// driver has none of that name).
void* GetGLProcAddress(const char* name);
void DeleteContext(NativeContext* context);
void DestroyWindow(NativeWindow* window);

// Takes one pending event off the system's queue as a window message for
// `window`: a key press as WM_KEYDOWN (with the VK codes of system.h for the
// keys that have one), a request to close as WM_CLOSE, any other event as
// WM_NULL. False when nothing is pending.
bool TakeEvent(NativeWindow* window, WindowMessage& message);

}  // namespace backend
}  // namespace platform
