// The show's one window with its GL context, and its message handling. The
// construction steps, the message rule and the messages are here; the window
// system behind them is a back end (platform/window_backend.h). PlayMusic
// lives in music.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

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
    SwitchResult SwitchToFullScreen(int width, int height, int colourBits);
    bool CreateTheWindow(int width, int height, platform::backend::WindowStyle style);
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

    GLWindowOptions options_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    std::unique_ptr<platform::Presenter> presenter_;
};
