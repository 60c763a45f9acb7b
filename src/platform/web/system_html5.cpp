// Process and time services in a web page: the tick is performance.now(),
// sleeping hands the browser its turn, the Escape key is watched on the
// page's window, and message boxes become text on the page.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "platform/system_testing.h"
#include "platform/web/web_internal.h"

namespace platform {
namespace {

struct SystemState {
    std::uint32_t tickOffset = 0;
    bool escapeHeld = false;
    bool escapePressed = false;  // pressed since the last read
    bool keyboardWatched = false;
    int commandLineCount = 0;
    char** commandLineValues = nullptr;
    MessageBoxHook messageBoxHook;
};

SystemState& State() {
    static SystemState state;
    return state;
}

bool IsEscape(const EmscriptenKeyboardEvent& event) {
    return std::strcmp(event.key, "Escape") == 0 || std::strcmp(event.code, "Escape") == 0 ||
           event.keyCode == VK_ESCAPE;
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    if (IsEscape(*event)) {
        State().escapeHeld = true;
        State().escapePressed = true;
        web::QueueKeyDown(VK_ESCAPE);
        return EM_TRUE;  // Escape belongs to the show
    }
    // F11 and F12 are the browser's own (its full screen, which the page
    // fills, and its developer tools): the show does not hear them.
    const bool browsers = event->keyCode == VK_F11 || event->keyCode == VK_F12;
    if (event->repeat == 0 && !browsers) {
        web::QueueKeyDown(event->altKey ? event->keyCode | KEY_ALT : event->keyCode);
    }
    return EM_FALSE;  // every other key keeps its meaning in the browser
}

EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* event, void*) {
    if (IsEscape(*event)) {
        State().escapeHeld = false;
    }
    return EM_FALSE;
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
    State().commandLineCount = argc;
    State().commandLineValues = argv;
}

bool CommandLineToArgv(std::vector<std::string>& arguments) {
    arguments.clear();
    const SystemState& state = State();
    if (state.commandLineValues == nullptr || state.commandLineCount < 0) {
        return false;
    }
    for (int i = 0; i < state.commandLineCount && state.commandLineValues[i] != nullptr; ++i) {
        arguments.emplace_back(state.commandLineValues[i]);
    }
    return true;
}

// A page has no executable on a disk: its data is packed beside it, in the
// working directory.
std::string ExecutablePath() { return {}; }

std::uint32_t GetTickCount() {
    const double now = emscripten_get_now();  // milliseconds since the page started
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now)) + State().tickOffset;
}

void SetTickOffsetForTesting(std::uint32_t offset) { State().tickOffset = offset; }

void Sleep(std::uint32_t milliseconds) { emscripten_sleep(milliseconds); }

// The page is built without threads: the job is done here and now.
void RunInBackground(std::function<void()> job) {
    if (job) {
        job();
    }
}

std::int16_t GetAsyncKeyState(int virtualKey) {
    if (virtualKey != VK_ESCAPE) {
        return 0;
    }
    SystemState& state = State();
    std::int16_t result = state.escapeHeld ? static_cast<std::int16_t>(0x8000 | 1) : 0;
    if (state.escapePressed) {
        state.escapePressed = false;
        result = static_cast<std::int16_t>(result | 1);
    }
    return result;
}

void InstallQuitSignals() {
    // A page has no signals; Escape is the way to stop, so the keyboard is
    // watched from the start.
    SystemState& state = State();
    if (state.keyboardWatched) {
        return;
    }
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKeyUp);
    state.keyboardWatched = true;
}

void SetMessageBoxHook(MessageBoxHook hook) { State().messageBoxHook = std::move(hook); }

int MessageBoxA(NativeWindow* /*owner*/, const char* text, const char* caption, unsigned /*type*/) {
    const char* safeText = text != nullptr ? text : "";
    const char* safeCaption = caption != nullptr ? caption : "";
    if (State().messageBoxHook) {
        State().messageBoxHook(safeCaption, safeText);
        return 1;
    }
    // The page shows it; the console keeps it for whoever looks there.
    std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
    morvendel_show_message(safeCaption, safeText);
    return 1;
}

void ExitProcess(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // The runtime's exit runs the atexit handlers (the music stops) and tells
    // the page the status.
    std::exit(status);
}

}  // namespace platform
