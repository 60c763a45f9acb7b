// The window back end on SDL2: X11, Wayland, or SDL's offscreen driver for
// headless runs. SDL fixes a GL window's frame buffer configuration when the
// window is made, so the SDL window itself is made once the pixel format is
// known; until then the window is only its record.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/linux/display_mode_x11.h"
#include "platform/linux/sdl_internal.h"
#include "platform/window_backend.h"

namespace platform {

struct NativeWindow {
    SDL_Window* sdl = nullptr;
    std::string title;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    backend::WindowStyle style = backend::WindowStyle::Overlapped;
    int display = 0;  // the display a Popup or Desktop window covers
};

namespace {

// The display mode a full-screen window is to have, once it is made: either
// switched already (X11, through XRandR), or left for SDL to switch when the
// window is shown (other drivers).
struct WindowBackendState {
    bool switchedBeforeWindow = false;
    bool fullScreenModePending = false;
    SDL_DisplayMode fullScreenMode{};
    // The display whose mode XRandR put back while the window lived (-1:
    // none), and its area then: SDL reads the displays' modes only as video
    // starts, so its own idea of that display is the switched mode's.
    int restoredDisplay = -1;
    SDL_Rect restoredBounds{};
};

// Whether SDL settled on a driver that shows nothing (offscreen, dummy)
// without being asked for it: with no display to be had, it falls back to
// one, and a show would play unseen.
bool FellBackToHeadless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) {
        return false;
    }
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // SDL_VIDEODRIVER, a name or a list
    return asked == nullptr || std::strstr(asked, driver) == nullptr;
}

bool OnX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

WindowBackendState& State() {
    static WindowBackendState state;
    return state;
}

// A display's place and size on the desktop: SDL's, but for a display whose
// mode was put back since video started. False for no such display.
bool DisplayBounds(int display, SDL_Rect& bounds) {
    if (SDL_GetDisplayBounds(display, &bounds) != 0) {
        return false;
    }
    if (display == State().restoredDisplay) {
        bounds = State().restoredBounds;
    }
    return true;
}

// The VK code of a key that has one; other keys keep SDL's code.
std::uintptr_t VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<std::uintptr_t>('A' + (key - SDLK_a));
    }
    switch (key) {
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_COMMA:
            return VK_OEM_COMMA;
        case SDLK_PERIOD:
            return VK_OEM_PERIOD;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_F11:
            return VK_F11;
        case SDLK_F12:
            return VK_F12;
        default:
            return static_cast<std::uintptr_t>(key);
    }
}

// One SDL event becomes one window message, so the queue drains at the same
// one-message-per-frame pace whatever the events are.
WindowMessage Translate(const SDL_Event& event, NativeWindow* window) {
    WindowMessage message;
    message.hwnd = window;
    switch (event.type) {
        case SDL_KEYDOWN:
            message.message = WM_KEYDOWN;
            message.wParam =
                VirtualKey(event.key.keysym.sym) | ((event.key.keysym.mod & KMOD_ALT) != 0 ? KEY_ALT : 0);
            message.lParam = event.key.repeat != 0 ? kKeyWasDown : 0;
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

namespace detail {

SDL_Window* ToSdl(NativeWindow* window) { return window != nullptr ? window->sdl : nullptr; }

}  // namespace detail

namespace backend {

bool StartVideo() {
    detail::KeepGLDriversLoaded();
    // A full-screen show stays up when a message box or another window takes
    // the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    if (FellBackToHeadless()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (OnX11()) {
        detail::X11EndWhenTheServerGoes();
    }
    State() = WindowBackendState{};
    detail::WatchEscapeKey();
    return true;
}

void StopVideo() {
    detail::X11RestoreMode();
    SDL_ShowCursor(SDL_ENABLE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // SDL gives the display its mode back
    State() = WindowBackendState{};
}

std::vector<Monitor> Monitors() {
    std::vector<Monitor> monitors;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return monitors;
    }
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        DisplayBounds(i, bounds);
        const char* name = SDL_GetDisplayName(i);
        monitors.push_back(Monitor{name != nullptr ? name : "", bounds.x, bounds.y, bounds.w, bounds.h});
    }
    return monitors;
}

bool GetDesktopMode(int display, DisplayMode& mode) {
    SDL_DisplayMode current{};
    if (SDL_GetDesktopDisplayMode(display, &current) != 0) {
        return false;
    }
    mode = DisplayMode{current.w, current.h, static_cast<int>(SDL_BITSPERPIXEL(current.format)),
                       current.refresh_rate};
    return true;
}

bool SwitchDisplayMode(int display, const DisplayMode& mode) {
    SDL_DisplayMode current{};
    SDL_Rect bounds{};
    if (mode.width <= 0 || mode.height <= 0 || SDL_GetDesktopDisplayMode(display, &current) != 0 ||
        SDL_GetDisplayBounds(display, &bounds) != 0 ||
        static_cast<int>(SDL_BITSPERPIXEL(current.format)) <
            (mode.bitsPerPixel >= 32 ? 24 : mode.bitsPerPixel)) {
        return false;
    }
    if (OnX11()) {
        // The switch happens here, before any window, so a refusal is known
        // now. SDL read the display's modes when video started: it starts
        // again to see the new one.
        // The primary's output as XRandR names it, any other by the area it shows.
        const detail::OutputArea area{bounds.x, bounds.y, bounds.w, bounds.h};
        if (!detail::X11SwitchMode(mode.width, mode.height, display == 0 ? nullptr : &area)) {
            return false;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            detail::X11RestoreMode();
            return false;
        }
        detail::WatchEscapeKey();
        State().switchedBeforeWindow = true;
        return true;
    }
    // Elsewhere SDL switches when the full-screen window is shown; it needs a
    // mode of exactly this size, at the desktop's refresh rate.
    SDL_DisplayMode wanted = current;
    wanted.w = mode.width;
    wanted.h = mode.height;
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(display, &wanted, &closest) == nullptr || closest.w != mode.width ||
        closest.h != mode.height ||
        static_cast<int>(SDL_BITSPERPIXEL(closest.format)) <
            (mode.bitsPerPixel >= 32 ? 24 : mode.bitsPerPixel)) {
        return false;
    }
    State().fullScreenMode = closest;
    State().fullScreenModePending = true;
    return true;
}

void ShowCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

NativeWindow* CreateWindow(const char* title, int x, int y, int width, int height, WindowStyle style,
                           int display) {
    auto* window = new NativeWindow;
    window->display = display;
    window->title = title != nullptr ? title : "";
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->style = style;
    return window;
}

bool ChoosePixelFormat(NativeWindow* window, const PixelFormatRequest& request) {
    if (window == nullptr) {
        return false;
    }
    // 8 bits a channel for 24 and 32 colour bits, a quarter of them for deeper
    // formats (which pack four channels), a third for shallower ones.
    const int colourBits = request.colourBits & 0xFF;
    const int channelBits = colourBits >= 24 ? std::max(8, colourBits / 4) : colourBits / 3;
    bool accepted = true;
    accepted &= SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits) == 0;
    accepted &= SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits) == 0;
    accepted &= SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits) == 0;
    accepted &= SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.alphaBits) == 0;
    accepted &= SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffered ? 1 : 0) == 0;
    accepted &= SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits) == 0;
    accepted &= SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits) == 0;
    accepted &= SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY) == 0;
    if (!accepted) {
        return false;
    }
    // The frame buffer configuration is chosen as the GL window is made.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    switch (window->style) {
        case WindowStyle::Overlapped:
            flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
            break;
        case WindowStyle::Popup:
            // A display already in the wanted mode is covered as it is.
            flags |= State().switchedBeforeWindow ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
            break;
        case WindowStyle::Desktop:
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_ALLOW_HIGHDPI;
            break;
    }
    int x = window->x;
    int y = window->y;
    int width = window->width;
    int height = window->height;
    SDL_Rect display{};
    if (window->style != WindowStyle::Overlapped && SDL_GetDisplayBounds(window->display, &display) == 0) {
        // On its display: SDL takes the display a full-screen window is on
        // from its place.
        x = display.x;
        y = display.y;
        if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
            // Made to cover the display from the start: without a window
            // manager to honour the full-screen state, that is what covers it.
            flags |= SDL_WINDOW_BORDERLESS;
            width = display.w;
            height = display.h;
        }
    }
    window->sdl = SDL_CreateWindow(window->title.c_str(), x, y, width, height, flags);
    if (window->sdl == nullptr) {
        return false;
    }
    if (window->style == WindowStyle::Popup && State().fullScreenModePending) {
        SDL_SetWindowDisplayMode(window->sdl, &State().fullScreenMode);
    }
    return true;
}

bool SetPixelFormat(NativeWindow* window) {
    return window != nullptr && window->sdl != nullptr &&
           (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL) != 0;
}

NativeContext* CreateContext(NativeWindow* window) {
    if (detail::ToSdl(window) == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<NativeContext*>(SDL_GL_CreateContext(window->sdl));
}

bool MakeCurrent(NativeWindow* window, NativeContext* context) {
    return SDL_GL_MakeCurrent(detail::ToSdl(window), reinterpret_cast<SDL_GLContext>(context)) == 0;
}

void ShowWindow(NativeWindow* window) {
    if (SDL_Window* sdl = detail::ToSdl(window)) {
        SDL_ShowWindow(sdl);
        SDL_RaiseWindow(sdl);
    }
}

void HideWindow(NativeWindow* window) {
    if (SDL_Window* sdl = detail::ToSdl(window)) {
        SDL_HideWindow(sdl);
    }
}

void Present(NativeWindow* window) {
    if (SDL_Window* sdl = detail::ToSdl(window)) {
        SDL_GL_SwapWindow(sdl);
    }
}

bool SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void DrawableSize(NativeWindow* window, int& width, int& height) {
    width = 0;
    height = 0;
    if (SDL_Window* sdl = detail::ToSdl(window)) {
        SDL_GL_GetDrawableSize(sdl, &width, &height);
    }
}

bool GetWindowPlace(NativeWindow* window, WindowPlace& place) {
    SDL_Window* sdl = detail::ToSdl(window);
    if (sdl == nullptr) {
        return false;
    }
    SDL_GetWindowPosition(sdl, &place.x, &place.y);
    SDL_GetWindowSize(sdl, &place.width, &place.height);
    return true;
}

int WindowDisplay(NativeWindow* window) {
    SDL_Window* sdl = detail::ToSdl(window);
    const int display = sdl != nullptr ? SDL_GetWindowDisplayIndex(sdl) : -1;
    return std::max(display, 0);
}

bool IsFullScreen(NativeWindow* window) {
    SDL_Window* sdl = detail::ToSdl(window);
    return sdl != nullptr && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool FillDisplay(NativeWindow* window, int display) {
    SDL_Window* sdl = detail::ToSdl(window);
    SDL_Rect bounds{};
    if (sdl == nullptr || !DisplayBounds(display, bounds)) {
        return false;
    }
    if (window->style == WindowStyle::Popup) {
        // The switched mode goes back first, and the display with it.
        if (!PlaceWindow(window, {bounds.x, bounds.y, window->width, window->height}) ||
            !DisplayBounds(display, bounds)) {
            return false;
        }
    }
    // The window's own size and place cover the display where no window
    // manager honours the full-screen state; where one does, the state keeps
    // it covered (above panels). SDL resizes a window only while it is not
    // full screen, so the size comes first.
    WindowPlace before;
    GetWindowPlace(window, before);
    SDL_SetWindowBordered(sdl, SDL_FALSE);
    SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
    SDL_SetWindowSize(sdl, bounds.w, bounds.h);
    if (SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        PlaceWindow(window, before);
        return false;
    }
    window->style = WindowStyle::Desktop;
    window->display = display;
    return true;
}

bool PlaceWindow(NativeWindow* window, const WindowPlace& place) {
    SDL_Window* sdl = detail::ToSdl(window);
    if (sdl == nullptr || SDL_SetWindowFullscreen(sdl, 0) != 0) {
        return false;  // SDL puts back a display mode it switched itself here
    }
    if (State().switchedBeforeWindow) {
        detail::X11RestoreMode();  // and this is the mode XRandR switched
        State().switchedBeforeWindow = false;
        detail::OutputArea area;
        if (detail::X11DesktopArea(area)) {
            State().restoredDisplay = window->display;
            State().restoredBounds = SDL_Rect{area.x, area.y, area.width, area.height};
        }
    }
    State().fullScreenModePending = false;
    SDL_SetWindowBordered(sdl, SDL_TRUE);
    SDL_SetWindowResizable(sdl, SDL_TRUE);
    SDL_SetWindowSize(sdl, place.width, place.height);
    SDL_SetWindowPosition(sdl, place.x, place.y);
    window->style = WindowStyle::Overlapped;
    return true;
}

void* GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void DeleteContext(NativeContext* context) {
    if (context != nullptr) {
        SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(context));
    }
}

void DestroyWindow(NativeWindow* window) {
    if (window == nullptr) {
        return;
    }
    if (window->sdl != nullptr) {
        SDL_DestroyWindow(window->sdl);  // a full-screen window gives the display its mode back
    }
    delete window;
}

bool TakeEvent(NativeWindow* window, WindowMessage& message) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return false;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) {
        return false;
    }
    if (event.type == SDL_MOUSEMOTION) {
        // A moving mouse sends up to a thousand events a second, more than
        // the frames that take them one by one: all the motion waiting now
        // counts as one message, so a close or a key behind it is not starved.
        SDL_FlushEvent(SDL_MOUSEMOTION);
    }
    message = Translate(event, window);
    return true;
}

}  // namespace backend
}  // namespace platform
