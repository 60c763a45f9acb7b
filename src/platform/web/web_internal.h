// Shared between the browser back end's files only: the page's side of the
// back end lives in library_web.js as the morvendel_* functions declared here.
#pragma once

#include <cstdint>

#include "platform/window_backend.h"

extern "C" {

// The window: the page's canvas.
int morvendel_has_canvas();
void morvendel_set_title(const char* title);
void morvendel_set_cursor_visible(int visible);
void morvendel_screen_size(int* width, int* height, int* bitsPerPixel);
// Gives the canvas a drawing buffer of width x height and a WebGL context on
// it with the legacy GL emulation set up; the context's handle, 0 when the
// browser has no WebGL to give.
int morvendel_create_context(int width, int height, int alpha, int depth, int stencil);
void morvendel_show_canvas(int visible, int fullScreen);
// Asks the browser for full screen (1) or to leave it (0); the page fits the
// canvas to whatever it gets.
void morvendel_set_full_screen(int fullScreen);
// 1 while the page is full screen (which the user may end too), else 0.
int morvendel_full_screen();
// Lets the browser show the frame and run its events: returns at the next
// animation frame when `waitForDisplay` (unless the page asks for presenting
// on a timer, as the test build for headless browsers does), else at the next
// task. Suspends the program meanwhile (an asynchronous import).
void morvendel_present(int waitForDisplay);

// Message boxes as text on the page.
void morvendel_show_message(const char* caption, const char* text);

// Music through Web Audio; streams are numbered from 1.
int morvendel_audio_init();
// Decodes a whole MP3 file with the browser's decoder; the stream, or 0 when
// nothing could be decoded. Suspends the program while the browser decodes.
int morvendel_audio_decode(const std::uint8_t* data, int size);
// The stream's length in sample frames at `rate` frames a second.
double morvendel_audio_frames(int stream, int rate);
// Starts the stream `seconds` into it, from wherever it played before.
void morvendel_audio_play(int stream, double seconds);
// Where the stream is, in seconds; a stream that has played to its end is at its length.
double morvendel_audio_position(int stream);
// Moves the stream to `seconds`; a playing stream carries on from there.
void morvendel_audio_seek(int stream, double seconds);
// Stops a playing stream where it is (it then stands there); 0 when it was not playing.
int morvendel_audio_pause(int stream);
// Stops every stream and closes the output; morvendel_audio_init opens a new one.
void morvendel_audio_close();
}

namespace platform::web {

// Keys from the page's keyboard callback (system_html5.cpp) for the window's
// message queue (window_html5.cpp).
void QueueKeyDown(std::uintptr_t key);

}  // namespace platform::web
