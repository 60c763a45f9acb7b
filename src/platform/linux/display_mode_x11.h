// X11 for the window back end: display-mode switches through XRandR, and
// what happens when the X server goes away.
#pragma once

namespace platform::detail {

// The part of the X screen an output shows, in pixels.
struct OutputArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Switches an output to a mode of exactly width x height (the one nearest the
// desktop's refresh rate): the primary output, or with `area` the lit output
// that shows exactly that area. With one output lit, the desktop takes the
// mode's size; with several the others keep their places. A guard process is
// started first that puts the desktop's configuration back if the show ends
// without doing so itself. False, with the desktop as it was, when there is
// no X display, no such output or mode, or the server refuses the change.
bool X11SwitchMode(int width, int height, const OutputArea* area = nullptr);

// Whether a switch made by X11SwitchMode is in effect.
bool X11ModeSwitched();

// Puts the saved configuration back (when it was changed) and lets the guard
// go. Harmless when nothing was switched.
void X11RestoreMode();

// The area the switched output showed before the switch, which X11RestoreMode
// puts back; false when no switch was made.
bool X11DesktopArea(OutputArea& area);

// From now on a lost connection to the X server ends the process at once
// with status 1 and a line on standard error, without the exit handlers,
// which would only talk to the server that is gone.
void X11EndWhenTheServerGoes();

}  // namespace platform::detail
