// The window back end in a web page: the window is the page's canvas, its GL
// context a WebGL context run through the GL emulation (with the fixes in
// gl_shim.cpp), and presenting a frame hands the browser its turn. A page
// cannot switch the display's mode: a full-screen or desktop show asks the
// browser for full screen instead, and either way the page scales the canvas
// to fill the browser window with black bars. The canvas's drawing buffer is
// the frame's own size, so the show never scales the frame itself.
#include <emscripten/html5.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/web/web_internal.h"
#include "platform/window_backend.h"

namespace platform {

struct NativeWindow {
    std::string title;
    int width = 0;
    int height = 0;
    backend::WindowStyle style = backend::WindowStyle::Overlapped;
    bool formatChosen = false;
    bool formatSet = false;
    backend::PixelFormatRequest format;
};

struct NativeContext {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = 0;
};

namespace {

// WebGL's frame buffer: 8 bits a channel, a 24-bit depth buffer and an 8-bit
// stencil buffer at most.
constexpr int kChannelBits = 8;
constexpr int kDepthBits = 24;
constexpr int kStencilBits = 8;

struct WindowBackendState {
    bool started = false;
    bool waitForDisplay = true;       // present at the display's next frame, not at once
    std::deque<std::uintptr_t> keys;  // key presses not yet taken as messages
};

WindowBackendState& State() {
    static WindowBackendState state;
    return state;
}

}  // namespace

namespace web {

void QueueKeyDown(std::uintptr_t key) {
    if (State().started) {
        State().keys.push_back(key);
    }
}

}  // namespace web

namespace backend {

bool StartVideo() {
    if (morvendel_has_canvas() == 0) {
        return false;
    }
    State() = WindowBackendState{};
    State().started = true;
    return true;
}

void StopVideo() {
    morvendel_set_cursor_visible(1);
    State() = WindowBackendState{};
}

// The page sees one screen, the one the browser is on.
std::vector<Monitor> Monitors() {
    DisplayMode mode;
    if (!State().started || !GetDesktopMode(0, mode)) {
        return {};
    }
    return {Monitor{"screen", 0, 0, mode.width, mode.height}};
}

bool GetDesktopMode(int display, DisplayMode& mode) {
    if (display != 0) {
        return false;
    }
    int width = 0;
    int height = 0;
    int bits = 0;
    morvendel_screen_size(&width, &height, &bits);
    if (width <= 0 || height <= 0) {
        return false;
    }
    mode = DisplayMode{width, height, bits, 0};
    return true;
}

bool SwitchDisplayMode(int display, const DisplayMode& mode) {
    // The page scales the show's frame to the screen: any sensible mode will do.
    return display == 0 && mode.width > 0 && mode.height > 0 && mode.bitsPerPixel <= 32;
}

void ShowCursor(bool visible) { morvendel_set_cursor_visible(visible ? 1 : 0); }

NativeWindow* CreateWindow(const char* title, int /*x*/, int /*y*/, int width, int height, WindowStyle style,
                           int /*display*/) {
    if (!State().started || width <= 0 || height <= 0) {
        return nullptr;
    }
    auto* window = new NativeWindow;
    window->title = title != nullptr ? title : "";
    window->width = width;
    window->height = height;
    window->style = style;
    morvendel_set_title(window->title.c_str());
    return window;
}

bool ChoosePixelFormat(NativeWindow* window, const PixelFormatRequest& request) {
    if (window == nullptr) {
        return false;
    }
    const int colourBits = request.colourBits & 0xFF;
    const int channelBits = colourBits >= 32 ? 8 : colourBits / 4;
    if (channelBits > kChannelBits || request.alphaBits > kChannelBits || request.depthBits > kDepthBits ||
        request.stencilBits > kStencilBits || !request.doubleBuffered) {
        return false;
    }
    window->format = request;
    window->formatChosen = true;
    return true;
}

bool SetPixelFormat(NativeWindow* window) {
    if (window == nullptr || !window->formatChosen) {
        return false;
    }
    window->formatSet = true;
    return true;
}

NativeContext* CreateContext(NativeWindow* window) {
    if (window == nullptr || !window->formatSet) {
        return nullptr;
    }
    const PixelFormatRequest& format = window->format;
    // Alpha whether asked for or not (the driver's choice): WebGL copies into
    // the render targets' RGBA textures only from a frame buffer that has it.
    const int handle = morvendel_create_context(window->width, window->height, 1,
                                                format.depthBits > 0 ? 1 : 0, format.stencilBits > 0 ? 1 : 0);
    if (handle == 0) {
        return nullptr;
    }
    auto* context = new NativeContext;
    context->handle = handle;
    return context;
}

bool MakeCurrent(NativeWindow* window, NativeContext* context) {
    if (context == nullptr) {
        return emscripten_webgl_make_context_current(0) == EMSCRIPTEN_RESULT_SUCCESS;
    }
    return window != nullptr &&
           emscripten_webgl_make_context_current(context->handle) == EMSCRIPTEN_RESULT_SUCCESS;
}

void ShowWindow(NativeWindow* window) {
    if (window != nullptr) {
        morvendel_show_canvas(1, window->style != WindowStyle::Overlapped ? 1 : 0);
    }
}

void HideWindow(NativeWindow* window) {
    if (window != nullptr) {
        morvendel_show_canvas(0, 0);
    }
}

void Present(NativeWindow* window) {
    if (window != nullptr) {
        morvendel_present(State().waitForDisplay ? 1 : 0);
    }
}

bool SetSwapInterval(int interval) {
    // The browser shows a frame at its own next refresh, or at once; it has
    // nothing adaptive.
    if (interval != 0 && interval != 1) {
        return false;
    }
    State().waitForDisplay = interval == 1;
    return true;
}

void DrawableSize(NativeWindow* window, int& width, int& height) {
    width = window != nullptr ? window->width : 0;
    height = window != nullptr ? window->height : 0;
}

// The canvas's drawing buffer, at the page's corner: the browser lays the
// page out, and the page scales the canvas to fit whatever its size.
bool GetWindowPlace(NativeWindow* window, WindowPlace& place) {
    if (window == nullptr) {
        return false;
    }
    place = WindowPlace{0, 0, window->width, window->height};
    return true;
}

int WindowDisplay(NativeWindow* /*window*/) { return 0; }

bool IsFullScreen(NativeWindow* window) { return window != nullptr && morvendel_full_screen() != 0; }

// Full screen is the browser's to give: asked for here, it comes when the
// browser allows (a key press just before counts as the user's wish).
bool FillDisplay(NativeWindow* window, int display) {
    if (window == nullptr || display != 0) {
        return false;
    }
    morvendel_set_full_screen(1);
    window->style = WindowStyle::Desktop;
    return true;
}

bool PlaceWindow(NativeWindow* window, const WindowPlace& /*place*/) {
    if (window == nullptr) {
        return false;
    }
    morvendel_set_full_screen(0);
    window->style = WindowStyle::Overlapped;
    return true;
}

void* GetGLProcAddress(const char* name) { return emscripten_webgl_get_proc_address(name); }

void DeleteContext(NativeContext* context) {
    if (context != nullptr) {
        emscripten_webgl_destroy_context(context->handle);
        delete context;
    }
}

void DestroyWindow(NativeWindow* window) { delete window; }

bool TakeEvent(NativeWindow* window, WindowMessage& message) {
    WindowBackendState& state = State();
    if (!state.started || state.keys.empty()) {
        return false;
    }
    message = WindowMessage{};
    message.hwnd = window;
    message.message = WM_KEYDOWN;
    message.wParam = state.keys.front();
    state.keys.pop_front();
    return true;
}

}  // namespace backend
}  // namespace platform
