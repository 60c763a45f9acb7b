#include "platform/gl_window.h"

#include <deque>

#include "platform/gl.h"
#include "platform/linux/sdl_internal.h"

namespace platform {
namespace {

std::deque<WindowMessage> postedMessages;  // the driver thread's message queue
GLWindow* theWindow = nullptr;             // the one window, for default processing
bool windowClosed = false;

// One SDL event becomes one window message, so the queue drains at the same
// one-message-per-frame pace whatever the events are.
WindowMessage Translate(const SDL_Event& event, NativeWindow* hwnd) {
    WindowMessage message;
    message.hwnd = hwnd;
    switch (event.type) {
        case SDL_KEYDOWN:
            message.message = WM_KEYDOWN;
            message.wParam = event.key.keysym.sym == SDLK_ESCAPE
                                 ? VK_ESCAPE
                                 : static_cast<std::uintptr_t>(event.key.keysym.sym);
            break;
        case SDL_QUIT:
            message.message = WM_CLOSE;
            break;
        case SDL_WINDOWEVENT:
            message.message = event.window.event == SDL_WINDOWEVENT_CLOSE ? WM_CLOSE : WM_NULL;
            break;
        default:
            message.message = WM_NULL;
            break;
    }
    return message;
}

}  // namespace

void PostQuitMessage(int exitCode) {
    WindowMessage message;
    message.message = WM_QUIT;
    message.wParam = static_cast<std::uintptr_t>(exitCode);
    postedMessages.push_back(message);
}

void PostMessageToQueue(const WindowMessage& message) { postedMessages.push_back(message); }

bool PeekMessageA(WindowMessage& message) {
    if (!postedMessages.empty()) {
        message = postedMessages.front();
        postedMessages.pop_front();
        return true;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return false;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) {
        return false;
    }
    message = Translate(event, theWindow != nullptr ? theWindow->hwnd : nullptr);
    return true;
}

std::intptr_t DispatchMessageA(const WindowMessage& message) {
    return GLWindowProc(message.hwnd, message.message, message.wParam, message.lParam);
}

std::intptr_t DefWindowProcA(NativeWindow* hwnd, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    (void)wParam;
    (void)lParam;
    if (message == WM_CLOSE && !windowClosed) {
        // Closing destroys the window: hide it now (the GL context must live
        // until teardown) and let the window procedure see the destruction.
        windowClosed = true;
        if (hwnd != nullptr) {
            SDL_HideWindow(detail::ToSdl(hwnd));
        }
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
        case WM_CLOSE:
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                PostQuitMessage(0);
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

GLWindow::GLWindow(int width, int height, int colourBits, bool fullScreen, const char* name) {
    theWindow = this;
    windowClosed = false;
    postedMessages.clear();

    // 1-2: the name, and the "class registration": video comes up.
    className = name;
    windowClass.style = 3;
    windowClass.windowProc = GLWindowProc;
    windowClass.className = name;
    detail::KeepGLDriversLoaded();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        MessageBoxA(nullptr, "Unable to register window class", "GLWindow::GLWindow", MB_OK);
        return;
    }
    windowClass.registered = true;
    detail::WatchEscapeKey();

    // 3-4: windowed unless full screen was asked for.
    Uint32 windowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    SDL_DisplayMode fullScreenMode{};
    if (fullScreen) {
        SDL_DisplayMode current{};
        if (SDL_GetDesktopDisplayMode(0, &current) != 0) {
            MessageBoxA(nullptr, "Unable to get displaysettings", "Error", MB_OK);
            return;
        }
        // An exclusive switch needs a mode of exactly this size; the desktop's
        // refresh rate is kept.
        SDL_DisplayMode wanted = current;
        wanted.w = width;
        wanted.h = height;
        SDL_DisplayMode closest{};
        if (width <= 0 || height <= 0 || SDL_GetClosestDisplayMode(0, &wanted, &closest) == nullptr ||
            closest.w != width || closest.h != height ||
            static_cast<int>(SDL_BITSPERPIXEL(closest.format)) < (colourBits >= 32 ? 24 : colourBits)) {
            MessageBoxA(nullptr, "Unable to switch to fullscreen", "GLWindow::GLWindow", MB_OK);
            return;
        }
        fullScreenMode = closest;
        SDL_ShowCursor(SDL_DISABLE);
        windowFlags |= SDL_WINDOW_FULLSCREEN;
    }

    // The pixel format is fixed when the window is made on this platform: RGBA
    // with 8 bits a channel for 32 bits, double-buffered, depth 16, stencil 8.
    const int channelBits = (colourBits & 0xFF) >= 32 ? 8 : (colourBits & 0xFF) / 4;
    bool formatAccepted = true;
    formatAccepted &= SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits) == 0;
    formatAccepted &= SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits) == 0;
    formatAccepted &= SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits) == 0;
    formatAccepted &= SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, channelBits) == 0;
    formatAccepted &= SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) == 0;
    formatAccepted &= SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16) == 0;
    formatAccepted &= SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8) == 0;
    formatAccepted &=
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY) == 0;

    // 5-6: a window at (0, 0) whose client area is exactly width x height.
    SDL_Window* window = SDL_CreateWindow(name, 0, 0, width, height, windowFlags);
    if (window == nullptr) {
        return;  // no message for this step
    }
    hwnd = detail::FromSdl(window);
    if (fullScreen) {
        SDL_SetWindowDisplayMode(window, &fullScreenMode);
    }

    // 7: the drawable is the window itself.
    hdc = hwnd;

    // 8-9: the pixel format.
    if (!formatAccepted) {
        MessageBoxA(hwnd, "Unable to find a suitable pixelformat", "GLWindow::GLWindow", MB_OK);
        return;
    }
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        MessageBoxA(hwnd, "Unable to set pixel format", "GLWindow::GLWindow", MB_OK);
        return;
    }

    // 10-11: the GL context, made current.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        MessageBoxA(hwnd, "Unable to create HRC", "GLWindow::GLWindow", MB_OK);
        return;
    }
    hglrc = reinterpret_cast<NativeContext*>(context);
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        MessageBoxA(hwnd, "Unable to select HRC", "GLWindow::GLWindow", MB_OK);
        return;
    }

    // 12: show, raise, focus (the display mode switches here in full screen).
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);

    // 13: the states every effect relies on.
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
}

GLWindow::~GLWindow() {
    SDL_Window* window = detail::ToSdl(hwnd);
    if (hglrc != nullptr) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(hglrc));
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);  // a full-screen window gives the display its mode back
    }
    if (windowClass.registered) {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    hglrc = nullptr;
    hdc = nullptr;
    hwnd = nullptr;
    if (theWindow == this) {
        theWindow = nullptr;
    }
    postedMessages.clear();
}

bool GLWindow::Update() {
    WindowMessage message;
    const bool taken = PeekMessageA(message);
    if (taken && message.message == WM_QUIT) {
        return false;  // the frame is not presented
    }
    glFlush();
    if (hglrc != nullptr) {
        SDL_GL_SwapWindow(detail::ToSdl(hdc));
    }
    ++presentedFrames;
    if (taken) {
        DispatchMessageA(message);
    }
    return true;
}

bool GLWindow::IsClosed() const { return theWindow == this && windowClosed; }

int GLWindow::ClientWidth() const {
    int w = 0;
    if (hwnd != nullptr) {
        SDL_GetWindowSize(detail::ToSdl(hwnd), &w, nullptr);
    }
    return w;
}

int GLWindow::ClientHeight() const {
    int h = 0;
    if (hwnd != nullptr) {
        SDL_GetWindowSize(detail::ToSdl(hwnd), nullptr, &h);
    }
    return h;
}
