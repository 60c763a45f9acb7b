// Test support: the state the show's main loop gives every frame before a
// scene draws, for tests that draw an effect on its own.
#pragma once

namespace testsupport {

// The main loop's own start of a frame: its frame drawing at clock 0, which
// resets both matrices (modelview current), clears colour and depth to black
// (the opening fade's first colour), sets the colour white and draws nothing else.
void StartFrame();

}  // namespace testsupport
