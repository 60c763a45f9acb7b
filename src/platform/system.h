// Process and time services the show relies on: the millisecond tick, sleeping,
// the Escape key's state, modal message boxes and the executable's own path. Implemented on SDL in
// system_sdl.cpp; nothing above the platform layer sees SDL.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct NativeWindow;  // opaque window handle (null: no window)

// Key codes of window messages: Windows' virtual keys. Letters and digits are
// their upper-case characters ('A' … 'Z', '0' … '9').
constexpr int VK_PRIOR = 0x21;  // Page Up
constexpr int VK_NEXT = 0x22;   // Page Down
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 0x20;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_RETURN = 0x0D;  // Enter, the keypad's too
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
// Added to a key's code in its window message while Alt is held: Alt+Enter
// arrives as VK_RETURN | KEY_ALT, so that it is a key of its own and not
// Enter. (Other modifiers are not told apart.)
constexpr std::uintptr_t KEY_ALT = std::uintptr_t{1} << 31;
constexpr unsigned MB_OK = 0;

// Whether the program may start threads of its own: not in a page built
// without them.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreads = false;
#else
inline constexpr bool kThreads = true;
#endif

// The process's command line, as the entry point received it.
void SetCommandLine(int argc, char** argv);
// The arguments, program path first; false when there is no command line to split.
bool CommandLineToArgv(std::vector<std::string>& arguments);

// The absolute path of the running executable, links resolved; empty when it
// cannot be found. Installed data is found relative to it.
std::string ExecutablePath();

// Milliseconds since the platform started; 32 bits, wraps after ~49.7 days.
std::uint32_t GetTickCount();

void Sleep(std::uint32_t milliseconds);

// Runs `job` off the calling thread, so that slow work (saving a picture)
// never holds the drawing: jobs run one after another in the order given, and
// those not finished when the process ends normally (returning from main, or
// ExitProcess) are finished first. Where the platform has no threads (the
// browser) the job runs at once.
void RunInBackground(std::function<void()> job);

// Non-zero while the key is held or when it was pressed since the last read.
// Only VK_ESCAPE is tracked. SIGINT and SIGTERM count as an Escape press.
std::int16_t GetAsyncKeyState(int virtualKey);

// A modal box with one OK button, owned by `owner` when it is a live window.
// Without a display (the offscreen or dummy video drivers, or when no box can
// be shown) it writes "caption: text" to standard error and returns at once.
int MessageBoxA(NativeWindow* owner, const char* text, const char* caption, unsigned type);

// SIGINT and SIGTERM end the show like Escape; also makes sure the desktop is
// put back (display mode, cursor) on every exit. Call once at start.
void InstallQuitSignals();

// Ends the process with `status` after putting the desktop back as it was
// (display mode, cursor). Used for every way out that skips teardown.
[[noreturn]] void ExitProcess(int status);

}  // namespace platform
