// Shared between the SDL-backed platform files only.
#pragma once

#include <SDL2/SDL.h>

#include "platform/system.h"

namespace platform::detail {

// The SDL window behind a window handle; null while it has none.
SDL_Window* ToSdl(NativeWindow* window);

// Starts watching SDL's event stream for Escape presses (called once video is up).
void WatchEscapeKey();

// Under the leak checker, keeps the GL driver libraries mapped after video
// shuts down, so their own allocations can be told apart from ours.
void KeepGLDriversLoaded();

// True when no message box can be shown: no display, or a headless video driver.
bool HeadlessDisplay();

}  // namespace platform::detail
