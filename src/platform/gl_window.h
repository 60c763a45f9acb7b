// The show's one window with its GL context, and its message handling.
// Built on SDL2 in gl_window.cpp; PlayMusic lives in music.cpp.
#pragma once

#include <cstdint>

#include "platform/system.h"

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
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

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
};
