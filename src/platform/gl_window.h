// The show's one window with its GL context, and its message handling. The
// construction steps, the message rule and the messages are here; the window
// system behind them is a back end (platform/window_backend.h). PlayMusic
// lives in music.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/system.h"
#include "platform/window_options.h"

namespace platform {

struct NativeContext;
struct WindowMessage;
namespace backend {
enum class WindowStyle;
}  // namespace backend

// What the registered window class holds.
struct WindowClass {
    std::uint32_t style = 0;
    std::intptr_t (*windowProc)(NativeWindow*, std::uint32_t, std::uintptr_t, std::intptr_t) = nullptr;
    const char* className = nullptr;
    bool registered = false;
};

// Message queue of the driver's thread.
void PostQuitMessage(int exitCode);
void PostMessageToQueue(const WindowMessage& message);  // appends to the queue
bool PeekMessageA(WindowMessage& message);              // takes at most one message
std::intptr_t DispatchMessageA(const WindowMessage& message);
std::intptr_t DefWindowProcA(NativeWindow* hwnd, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);

// Hears every key press the window procedure takes, with whether it repeats a
// held key: the player's controls. Escape keeps its own meaning besides. An
// empty listener: none (the default).
using KeyListener = std::function<void(std::uintptr_t key, bool repeat)>;
void SetKeyListener(KeyListener listener);
// Hears every key press too, before the key listener does: the keys every run
// has, with or without the controls (full screen, screenshots). An empty
// listener: none (the default).
void SetWindowKeyListener(KeyListener listener);

class Presenter;

}  // namespace platform

std::intptr_t GLWindowProc(platform::NativeWindow* hwnd, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam);

class GLWindow {
public:
    GLWindow(int width, int height, int colourBits, bool fullScreen, const char* name,
             const GLWindowOptions& options = {});
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // Presents the frame and handles at most one pending message; false when
    // the message taken was the quit message (then nothing is presented).
    // When the window's drawable is not the frame's size (a resized or
    // full-screen desktop window, a high-DPI display), the frame is drawn
    // offscreen and scaled onto the window here.
    bool Update();

    // Starts the music (music.cpp).
    void PlayMusic(const char* file, float start);

    // True once the window has been closed by the user; the main loop ends then.
    bool IsClosed() const;

    // The size in pixels of what the show draws into: the frame's own size
    // when it is scaled onto the window, else the window's drawable (0 when no
    // window was made).
    int ClientWidth() const;
    int ClientHeight() const;

    // Whether the frame is drawn offscreen and scaled onto the window.
    bool Scaled() const;

    // The show's frame size in pixels (the constructor's width and height),
    // whatever the window's.
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }

    // Why construction stopped before any window, when the run cannot go on
    // without one: there is no display to show it on (the message says how to
    // get one), or GLWindowOptions::display names a monitor the desktop does
    // not have (Monitors() says which it has). Any other failure leaves a
    // partly built window and the show goes on, as it always has.
    enum class Failure { None, NoDisplay, NoSuchMonitor };
    Failure Failed() const { return failure_; }
    // The desktop's monitors, the primary first; empty without a display.
    std::vector<platform::Monitor> Monitors() const;

    // F11: a window becomes a borderless one covering its monitor at the
    // desktop's own resolution (no mode switch; the --display monitor, else
    // the one it is on), the frame scaled onto it with bars from the next
    // frame on; full screen becomes a window of the size and place it had
    // before (from a run that started full screen: W x H at the monitor's
    // corner), a switched display mode going back to the desktop's. Call it
    // between frames. False, nothing changed, without a window or when the
    // system refuses.
    bool ToggleFullScreen();
    // Whether the window covers its monitor now (switched or at the desktop's
    // mode, made so by the show or by the system since).
    bool FullScreen() const;

    // Frames presented so far (for tests and frame counts).
    std::uint64_t presentedFrames = 0;

    platform::NativeWindow* hwnd = nullptr;
    platform::NativeWindow* hdc = nullptr;  // the drawable: the window itself
    platform::NativeContext* hglrc = nullptr;
    platform::WindowClass windowClass;
    const char* className = nullptr;

private:
    enum class SwitchResult { Switched, NoDisplaySettings, Refused };

    // The construction steps in order; each returns false when its step
    // failed (after its message), and the constructor stops there.
    bool RegisterWindowClass(const char* name);
    SwitchResult SwitchToFullScreen(int display, int width, int height, int colourBits);
    bool CreateTheWindow(int x, int y, int width, int height, platform::backend::WindowStyle style,
                         int display);
    bool SelectPixelFormat(int colourBits);
    bool CreateAndSelectContext();
    void ShowTheWindow();
    void SetInitialGLState(int width, int height);
    void SetSwapControl();

    // Scales the frame onto the window when the drawable is not its size.
    void PresentFrame();
    // From now on the frame is drawn offscreen and scaled onto the window,
    // when a drawable of width x height is not the frame's size.
    void ScaleWhenDrawableDiffers(int drawableWidth, int drawableHeight);
    // From now on the frame is drawn offscreen and scaled (unless the context
    // cannot: then as before).
    void ScaleFromNow();

    // The window's client area on the desktop before it went full screen, in
    // window units: where F11 puts it back.
    struct Place {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // Where a window of this run is first placed: the --display monitor's
    // corner or (0, 0), at the window size asked for.
    Place FirstPlace() const;

    GLWindowOptions options_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    std::unique_ptr<platform::Presenter> presenter_;
    Failure failure_ = Failure::None;
    std::optional<Place> windowPlace_;  // kept while full screen
};
