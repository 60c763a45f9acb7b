#include "platform/gl_window.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <utility>

#include "platform/gl.h"
#include "platform/presenter.h"
#include "platform/window_backend.h"

namespace platform {
namespace {

// The driver thread's message queue and the one window it serves.
struct WindowModule {
    std::deque<WindowMessage> posted;
    GLWindow* window = nullptr;  // for default processing
    bool closed = false;         // the user closed the window
    KeyListener windowKeyListener;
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

void SetWindowKeyListener(KeyListener listener) { Module().windowKeyListener = std::move(listener); }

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
            for (const KeyListener* listener : {&Module().windowKeyListener, &Module().keyListener}) {
                if (*listener) {
                    (*listener)(wParam, (lParam & kKeyWasDown) != 0);
                }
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

GLWindow::GLWindow(int width, int height, int colourBits, bool fullScreen, const char* name,
                   const GLWindowOptions& options)
    : options_(options), frameWidth_(width), frameHeight_(height) {
    WindowModule& module = Module();
    module.window = this;
    module.closed = false;
    module.posted.clear();

    className = name;                  // 1
    if (!RegisterWindowClass(name)) {  // 2
        failure_ = Failure::NoDisplay;
        return;
    }
    // A monitor asked for that the desktop does not have: no window at all.
    const std::vector<Monitor> monitors = backend::Monitors();
    if (options.display >= static_cast<int>(monitors.size())) {
        failure_ = Failure::NoSuchMonitor;
        return;
    }
    const int display = std::max(options.display, 0);
    backend::WindowStyle style = backend::WindowStyle::Overlapped;  // 3
    if (options.desktop) {
        style = backend::WindowStyle::Desktop;
        backend::ShowCursor(false);
    } else if (fullScreen) {  // 4
        switch (SwitchToFullScreen(display, width, height, colourBits)) {
            case SwitchResult::Switched:
                style = backend::WindowStyle::Popup;
                break;
            case SwitchResult::NoDisplaySettings:
                return;
            case SwitchResult::Refused:
                // No such mode, or the display refused it: rather than a show
                // without a picture, the desktop as it is, the frame scaled onto it.
                std::fprintf(stderr, "%s: Unable to switch to fullscreen\n", kCaption);
                std::fflush(stderr);
                style = backend::WindowStyle::Desktop;
                backend::ShowCursor(false);
                break;
        }
    }
    const Place place = FirstPlace();
    if (!CreateTheWindow(place.x, place.y, place.width, place.height, style, display)) {  // 5, 6
        return;
    }
    hdc = hwnd;                            // 7: the drawable is the window itself
    if (!SelectPixelFormat(colourBits)) {  // 8, 9
        return;
    }
    if (!CreateAndSelectContext()) {  // 10, 11
        return;
    }
    SetSwapControl();
    ShowTheWindow();                   // 12
    SetInitialGLState(width, height);  // 13
    // A drawable of another size than the frame from the start: the frame is
    // drawn offscreen from the first loading screen on.
    int drawableWidth = 0;
    int drawableHeight = 0;
    backend::DrawableSize(hwnd, drawableWidth, drawableHeight);
    ScaleWhenDrawableDiffers(drawableWidth, drawableHeight);
}

bool GLWindow::RegisterWindowClass(const char* name) {
    windowClass.style = 3;  // redraw on horizontal and vertical resizes
    windowClass.windowProc = GLWindowProc;
    windowClass.className = name;
    if (!backend::StartVideo()) {
        MessageBoxA(nullptr, "Unable to register window class", kCaption, MB_OK);
        std::fputs(
            "No display could be opened: set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland), or "
            "SDL_VIDEODRIVER=offscreen for a run without one.\n",
            stderr);
        std::fflush(stderr);
        return false;
    }
    windowClass.registered = true;
    return true;
}

GLWindow::SwitchResult GLWindow::SwitchToFullScreen(int display, int width, int height, int colourBits) {
    backend::DisplayMode mode;
    if (!backend::GetDesktopMode(display, mode)) {
        MessageBoxA(nullptr, "Unable to get displaysettings", "Error", MB_OK);
        return SwitchResult::NoDisplaySettings;
    }
    // Only the size and depth change; the refresh rate stays the desktop's.
    mode.width = width;
    mode.height = height;
    mode.bitsPerPixel = colourBits;
    if (!backend::SwitchDisplayMode(display, mode)) {
        return SwitchResult::Refused;
    }
    backend::ShowCursor(false);
    return SwitchResult::Switched;
}

bool GLWindow::CreateTheWindow(int x, int y, int width, int height, backend::WindowStyle style, int display) {
    // At (x, y) with a client area of exactly width x height; a failure here
    // has no message of its own.
    hwnd = backend::CreateWindow(className, x, y, width, height, style, display);
    return hwnd != nullptr;
}

GLWindow::Place GLWindow::FirstPlace() const {
    Place place;
    place.width = options_.windowWidth > 0 ? options_.windowWidth : frameWidth_;
    place.height = options_.windowHeight > 0 ? options_.windowHeight : frameHeight_;
    const std::vector<Monitor> monitors = backend::Monitors();
    if (options_.display >= 0 && options_.display < static_cast<int>(monitors.size())) {
        place.x = monitors[static_cast<std::size_t>(options_.display)].x;
        place.y = monitors[static_cast<std::size_t>(options_.display)].y;
    }
    return place;
}

std::vector<Monitor> GLWindow::Monitors() const { return backend::Monitors(); }

bool GLWindow::FullScreen() const { return backend::IsFullScreen(hwnd); }

bool GLWindow::ToggleFullScreen() {
    if (hwnd == nullptr || hglrc == nullptr) {
        return false;
    }
    if (FullScreen()) {
        const Place place = windowPlace_.value_or(FirstPlace());
        if (!backend::PlaceWindow(hwnd, {place.x, place.y, place.width, place.height})) {
            return false;
        }
        windowPlace_.reset();
        backend::ShowCursor(true);
        return true;
    }
    backend::WindowPlace now;
    backend::GetWindowPlace(hwnd, now);
    const int display = options_.display >= 0 ? options_.display : backend::WindowDisplay(hwnd);
    if (!backend::FillDisplay(hwnd, display)) {
        return false;
    }
    windowPlace_ = Place{now.x, now.y, now.width, now.height};
    backend::ShowCursor(false);
    // Drawn offscreen and scaled from the next frame on: the drawable may take
    // its new size only after the system has seen to it.
    if (presenter_ == nullptr) {
        ScaleFromNow();
    }
    return true;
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

void GLWindow::SetSwapControl() {
    switch (options_.swap) {
        case SwapControl::DriverDefault:
            break;
        case SwapControl::Synchronised:
            // Adaptive where the driver has it: a late frame is shown at once
            // rather than held for the next refresh.
            if (!backend::SetSwapInterval(-1)) {
                backend::SetSwapInterval(1);
            }
            break;
        case SwapControl::Immediate:
            backend::SetSwapInterval(0);
            break;
    }
}

void GLWindow::ShowTheWindow() { backend::ShowWindow(hwnd); }

void GLWindow::SetInitialGLState(int width, int height) {
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
}

GLWindow::~GLWindow() {
    if (presenter_ != nullptr) {
        presenter_->Destroy();
    }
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
        PresentFrame();
    }
    ++presentedFrames;
    if (taken) {
        DispatchMessageA(message);
    }
    return true;
}

void GLWindow::PresentFrame() {
    int drawableWidth = 0;
    int drawableHeight = 0;
    backend::DrawableSize(hwnd, drawableWidth, drawableHeight);
    if (presenter_ != nullptr) {
        presenter_->ScaleToWindow(drawableWidth, drawableHeight);
        backend::Present(hdc);
        presenter_->Resume();
        return;
    }
    backend::Present(hdc);
    // Resized away from the frame's size: from the next frame on it is drawn
    // offscreen and scaled.
    if (drawableWidth > 0 && drawableHeight > 0) {
        ScaleWhenDrawableDiffers(drawableWidth, drawableHeight);
    }
}

void GLWindow::ScaleWhenDrawableDiffers(int drawableWidth, int drawableHeight) {
    if (drawableWidth == frameWidth_ && drawableHeight == frameHeight_) {
        return;
    }
    ScaleFromNow();
}

void GLWindow::ScaleFromNow() {
    presenter_ = std::make_unique<Presenter>();
    if (!presenter_->Create(frameWidth_, frameHeight_)) {
        presenter_.reset();
    }
}

bool GLWindow::Scaled() const { return presenter_ != nullptr; }

bool GLWindow::IsClosed() const { return Module().window == this && Module().closed; }

int GLWindow::ClientWidth() const {
    if (presenter_ != nullptr) {
        return frameWidth_;
    }
    int width = 0;
    int height = 0;
    backend::DrawableSize(hwnd, width, height);
    return width;
}

int GLWindow::ClientHeight() const {
    if (presenter_ != nullptr) {
        return frameHeight_;
    }
    int width = 0;
    int height = 0;
    backend::DrawableSize(hwnd, width, height);
    return height;
}
