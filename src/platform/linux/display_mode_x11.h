// Display-mode switches on X11 through XRandR, for the window back end.
#pragma once

namespace platform::detail {

// Switches the primary output to a mode of exactly width x height (the one
// nearest the desktop's refresh rate); with one output lit, the desktop takes
// that size. A guard process is started first that puts the desktop's
// configuration back if the show ends without doing so itself. False, with
// the desktop as it was, when there is no X display, no such mode, or the
// server refuses the change.
bool X11SwitchMode(int width, int height);

// Whether a switch made by X11SwitchMode is in effect.
bool X11ModeSwitched();

// Puts the saved configuration back (when it was changed) and lets the guard
// go. Harmless when nothing was switched.
void X11RestoreMode();

}  // namespace platform::detail
