#include "platform/gl_window.h"

#include <deque>
#include <utility>

#include "platform/gl.h"

namespace platform {
namespace {

// The driver thread's message queue and the one window it serves.
struct WindowModule {
    std::deque<WindowMessage> posted;
    GLWindow* window = nullptr;  // for default processing
    bool closed = false;         // the user closed the window
    KeyListener keyListener;
};

WindowModule& Module() {
    static WindowModule module;
    return module;
}

constexpr const char* kCaption = "GLWindow::GLWindow";

}  // namespace

void PostQuitMessage(int exitCode) {
    WindowMessage message;
    message.message = WM_QUIT;
    message.wParam = static_cast<std::uintptr_t>(exitCode);
    Module().posted.push_back(message);
}

void PostMessageToQueue(const WindowMessage& message) { Module().posted.push_back(message); }

bool PeekMessageA(WindowMessage& message) {
    WindowModule& module = Module();
    if (!module.posted.empty()) {
        message = module.posted.front();
        module.posted.pop_front();
        return true;
    }
    return backend::TakeEvent(module.window != nullptr ? module.window->hwnd : nullptr, message);
}

void SetKeyListener(KeyListener listener) { Module().keyListener = std::move(listener); }

std::intptr_t DispatchMessageA(const WindowMessage& message) {
    return GLWindowProc(message.hwnd, message.message, message.wParam, message.lParam);
}

std::intptr_t DefWindowProcA(NativeWindow* hwnd, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    (void)wParam;
    (void)lParam;
    WindowModule& module = Module();
    if (message == WM_CLOSE && !module.closed) {
        // Closing destroys the window: hide it now (the GL context must live
        // until teardown) and let the window procedure see the destruction.
        module.closed = true;
        backend::HideWindow(hwnd);
        GLWindowProc(hwnd, WM_DESTROY, 0, 0);
    }
    return 0;
}

}  // namespace platform

using namespace platform;

std::intptr_t GLWindowProc(NativeWindow* hwnd, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ERASEBKGND:
            return 0;  // the background is never erased
        case WM_KEYDOWN:
            if (const KeyListener& listener = Module().keyListener) {
                listener(wParam, (lParam & kKeyWasDown) != 0);
            }
            [[fallthrough]];
        case WM_CLOSE:
            if (wParam == VK_ESCAPE) {
                PostQuitMessage(0);
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

GLWindow::GLWindow(int width, int height, int colourBits, bool fullScreen, const char* name) {
    WindowModule& module = Module();
    module.window = this;
    module.closed = false;
    module.posted.clear();

    className = name;                  // 1
    if (!RegisterWindowClass(name)) {  // 2
        return;
    }
    backend::WindowStyle style = backend::WindowStyle::Overlapped;  // 3
    if (fullScreen) {                                               // 4
        if (!SwitchToFullScreen(width, height, colourBits)) {
            return;
        }
        style = backend::WindowStyle::Popup;
    }
    if (!CreateTheWindow(width, height, style)) {  // 5, 6
        return;
    }
    hdc = hwnd;                            // 7: the drawable is the window itself
    if (!SelectPixelFormat(colourBits)) {  // 8, 9
        return;
    }
    if (!CreateAndSelectContext()) {  // 10, 11
        return;
    }
    ShowTheWindow();                   // 12
    SetInitialGLState(width, height);  // 13
}

bool GLWindow::RegisterWindowClass(const char* name) {
    windowClass.style = 3;  // redraw on horizontal and vertical resizes
    windowClass.windowProc = GLWindowProc;
    windowClass.className = name;
    if (!backend::StartVideo()) {
        MessageBoxA(nullptr, "Unable to register window class", kCaption, MB_OK);
        return false;
    }
    windowClass.registered = true;
    return true;
}

bool GLWindow::SwitchToFullScreen(int width, int height, int colourBits) {
    backend::DisplayMode mode;
    if (!backend::GetDesktopMode(mode)) {
        MessageBoxA(nullptr, "Unable to get displaysettings", "Error", MB_OK);
        return false;
    }
    // Only the size and depth change; the refresh rate stays the desktop's.
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = colourBits;
    if (!backend::SwitchDisplayMode(mode)) {
        MessageBoxA(nullptr, "Unable to switch to fullscreen", kCaption, MB_OK);
        return false;
    }
    backend::ShowCursor(false);
    return true;
}

bool GLWindow::CreateTheWindow(int width, int height, backend::WindowStyle style) {
    // At (0, 0) with a client area of exactly width x height; a failure here
    // has no message of its own.
    hwnd = backend::CreateWindow(className, 0, 0, width, height, style);
    return hwnd != nullptr;
}

bool GLWindow::SelectPixelFormat(int colourBits) {
    // RGBA, double-buffered, depth 16 and stencil 8. No alpha bits are asked
    // for: whether the frame buffer has any is the driver's choice.
    backend::PixelFormatRequest request;
    request.colourBits = colourBits & 0xFF;
    request.alphaBits = 0;
    request.depthBits = 16;
    request.stencilBits = 8;
    request.doubleBuffered = true;
    if (!backend::ChoosePixelFormat(hwnd, request)) {
        MessageBoxA(hwnd, "Unable to find a suitable pixelformat", kCaption, MB_OK);
        return false;
    }
    if (!backend::SetPixelFormat(hwnd)) {
        MessageBoxA(hwnd, "Unable to set pixel format", kCaption, MB_OK);
        return false;
    }
    return true;
}

bool GLWindow::CreateAndSelectContext() {
    hglrc = backend::CreateContext(hdc);
    if (hglrc == nullptr) {
        MessageBoxA(hwnd, "Unable to create HRC", kCaption, MB_OK);
        return false;
    }
    if (!backend::MakeCurrent(hdc, hglrc)) {
        MessageBoxA(hwnd, "Unable to select HRC", kCaption, MB_OK);
        return false;
    }
    return true;
}

void GLWindow::ShowTheWindow() { backend::ShowWindow(hwnd); }

void GLWindow::SetInitialGLState(int width, int height) {
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
}

GLWindow::~GLWindow() {
    if (hglrc != nullptr) {
        backend::MakeCurrent(hdc, nullptr);
        backend::DeleteContext(hglrc);
    }
    backend::DestroyWindow(hwnd);
    if (windowClass.registered) {
        backend::StopVideo();
    }
    hglrc = nullptr;
    hdc = nullptr;
    hwnd = nullptr;
    WindowModule& module = Module();
    if (module.window == this) {
        module.window = nullptr;
    }
    module.posted.clear();
}

bool GLWindow::Update() {
    WindowMessage message;
    const bool taken = PeekMessageA(message);
    if (taken && message.message == WM_QUIT) {
        return false;  // the frame is not presented
    }
    glFlush();
    if (hglrc != nullptr) {
        backend::Present(hdc);
    }
    ++presentedFrames;
    if (taken) {
        DispatchMessageA(message);
    }
    return true;
}

bool GLWindow::IsClosed() const { return Module().window == this && Module().closed; }

int GLWindow::ClientWidth() const {
    int width = 0;
    int height = 0;
    backend::WindowSize(hwnd, width, height);
    return width;
}

int GLWindow::ClientHeight() const {
    int width = 0;
    int height = 0;
    backend::WindowSize(hwnd, width, height);
    return height;
}
