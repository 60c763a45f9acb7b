// The keys every run has beside Escape, with or without the controls: F11 and
// Alt+Enter switch between a window and full screen, F12 saves the frame on
// screen (screenshot.h). Their rows are in the key table; they act between
// frames, and a run in which none is pressed draws and calls GL exactly as
// one without them.
#pragma once

#include <cstdint>

class GLWindow;

// Listens for the keys on `window` from now on (the window key listener,
// gl_window.h), loading screens included; StopRunKeys lets go.
void StartRunKeys(GLWindow& window);
void StopRunKeys();

// Where a loop has drawn the picture it is about to present, before anything
// drawn over it (the viewer's overlay): saves that picture, the frame showing
// `clock` (ms), when F12 was pressed since the last picture. GL: the frame
// buffer is read then, and nothing is called otherwise.
void PictureDrawn(std::uint32_t clock);
