#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/linux/display_mode_x11.h"
#include "platform/linux/sdl_internal.h"
#include "platform/system.h"
#include "platform/system_testing.h"

namespace platform {
namespace {

// The module's state. At namespace scope, not behind a function, because the
// signal handler writes to it.
struct SystemState {
    std::atomic<std::uint32_t> tickOffset{0};
    std::atomic<bool> escapePressed{false};     // pressed since the last read
    volatile std::sig_atomic_t quitSignal = 0;  // SIGINT or SIGTERM arrived
    int commandLineCount = 0;
    char** commandLineValues = nullptr;
    std::mutex hookMutex;
    MessageBoxHook messageBoxHook;
};

SystemState systemState;

int EscapeWatch(void*, SDL_Event* event) {
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_ESCAPE) {
        systemState.escapePressed = true;
    }
    return 1;
}

void OnQuitSignal(int) { systemState.quitSignal = 1; }

// The jobs run off the drawing thread: one worker, started with the first
// job. It is destroyed as the process exits normally, and finishes every job
// given before then.
class BackgroundWorker {
public:
    BackgroundWorker() = default;
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;
    ~BackgroundWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void Add(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { Run(); });
            }
        }
        wake_.notify_one();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;  // stopping, and nothing left to do
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

BackgroundWorker& Worker() {
    static BackgroundWorker worker;
    return worker;
}

void RestoreDesktop() {
    // A mode switched before the window goes back first; SDL puts back a mode
    // it switched itself when video shuts down.
    detail::X11RestoreMode();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        // The show's end exits with its context still current and its last
        // frame in flight. Closing the display under it can leave Mesa's
        // software renderer waiting forever for one of its threads; a
        // context deleted first waits for its frames.
        if (SDL_GLContext context = SDL_GL_GetCurrentContext()) {
            SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
            SDL_GL_DeleteContext(context);
        }
        SDL_ShowCursor(SDL_ENABLE);
    }
    SDL_Quit();
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
    systemState.commandLineCount = argc;
    systemState.commandLineValues = argv;
}

bool CommandLineToArgv(std::vector<std::string>& arguments) {
    arguments.clear();
    if (systemState.commandLineValues == nullptr || systemState.commandLineCount < 0) {
        return false;
    }
    for (int i = 0; i < systemState.commandLineCount && systemState.commandLineValues[i] != nullptr; ++i) {
        arguments.emplace_back(systemState.commandLineValues[i]);
    }
    return true;
}

std::string ExecutablePath() {
    // The kernel's own record of what was executed, whatever argv[0] says.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);  // may have been cut short
    }
}

std::uint32_t GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)) + systemState.tickOffset.load();
}

void SetTickOffsetForTesting(std::uint32_t offset) { systemState.tickOffset = offset; }

void Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void RunInBackground(std::function<void()> job) {
    if (job) {
        Worker().Add(std::move(job));
    }
}

std::int16_t GetAsyncKeyState(int virtualKey) {
    if (virtualKey != VK_ESCAPE) {
        return 0;
    }
    std::int16_t state = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_PumpEvents();
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        if (keys != nullptr && keys[SDL_SCANCODE_ESCAPE] != 0) {
            state = static_cast<std::int16_t>(0x8000 | 1);  // held
        }
    }
    if (systemState.escapePressed.exchange(false)) {
        state = static_cast<std::int16_t>(state | 1);
    }
    if (systemState.quitSignal != 0) {
        state = static_cast<std::int16_t>(state | 1);
    }
    return state;
}

void InstallQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Our handlers, not SDL's: a signal reads as an Escape press.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::atexit(RestoreDesktop);
}

void SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(systemState.hookMutex);
    systemState.messageBoxHook = std::move(hook);
}

int MessageBoxA(NativeWindow* owner, const char* text, const char* caption, unsigned /*type*/) {
    const char* safeText = text != nullptr ? text : "";
    const char* safeCaption = caption != nullptr ? caption : "";
    {
        std::lock_guard<std::mutex> lock(systemState.hookMutex);
        if (systemState.messageBoxHook) {
            systemState.messageBoxHook(safeCaption, safeText);
            return 1;
        }
    }
    if (!detail::HeadlessDisplay()) {
        SDL_Window* sdlOwner = detail::ToSdl(owner);
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, safeCaption, safeText, sdlOwner) == 0) {
            return 1;
        }
    }
    // No box can be shown: say it on standard error and carry on.
    std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
    std::fflush(stderr);
    return 1;
}

void ExitProcess(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    RestoreDesktop();
    std::exit(status);
}

namespace detail {

void WatchEscapeKey() {
    // SDL forgets its watchers when video shuts down, so add it afresh each time.
    SDL_DelEventWatch(EscapeWatch, nullptr);
    SDL_AddEventWatch(EscapeWatch, nullptr);
}

void KeepGLDriversLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    // The driver is unloaded whenever video shuts down; the leak report would
    // then name no library for the driver's own allocations.
    static const bool pinned = [] {
        for (const char* library : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0",
                                    "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libLLVM-15.so.1"}) {
            dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        }
        return true;
    }();
    (void)pinned;
#endif
}

bool HeadlessDisplay() {
    const char* driver = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        driver = SDL_GetCurrentVideoDriver();
    }
    if (driver == nullptr) {
        driver = std::getenv("SDL_VIDEODRIVER");
    }
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        return true;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
}

}  // namespace detail
}  // namespace platform
