// The show's one window with its GL context, and its message handling. The
// construction steps, the message rule and the messages are here; the window
// system behind them is a back end (platform/window_backend.h). PlayMusic
// lives in music.cpp.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/system.h"
#include "platform/window_backend.h"

namespace platform {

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

}  // namespace platform

std::intptr_t GLWindowProc(platform::NativeWindow* hwnd, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam);

class GLWindow {
public:
    GLWindow(int width, int height, int colourBits, bool fullScreen, const char* name);
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // Presents the frame and handles at most one pending message; false when
    // the message taken was the quit message (then nothing is presented).
    bool Update();

    // Starts the music (music.cpp).
    void PlayMusic(const char* file, float start);

    // True once the window has been closed by the user; the main loop ends then.
    bool IsClosed() const;

    // The client area's size in pixels (0 when no window was made).
    int ClientWidth() const;
    int ClientHeight() const;

    // Frames presented so far (for tests and frame counts).
    std::uint64_t presentedFrames = 0;

    platform::NativeWindow* hwnd = nullptr;
    platform::NativeWindow* hdc = nullptr;  // the drawable: the window itself
    platform::NativeContext* hglrc = nullptr;
    platform::WindowClass windowClass;
    const char* className = nullptr;

private:
    // The construction steps in order; each returns false when its step
    // failed (after its message), and the constructor stops there.
    bool RegisterWindowClass(const char* name);
    bool SwitchToFullScreen(int width, int height, int colourBits);
    bool CreateTheWindow(int width, int height, platform::backend::WindowStyle style);
    bool SelectPixelFormat(int colourBits);
    bool CreateAndSelectContext();
    void ShowTheWindow();
    void SetInitialGLState(int width, int height);
};
