// What the viewer draws over the show's frames: the overlay's line of text.
// It is drawn after the show's frame, never into a render target, and leaves
// every GL state it touches as it found it, so the show's frames after it are
// the ones they would have been.
#pragma once

#include <cstdint>
#include <string>

#include "assets/glf_font.h"

// One line of text in the lower-left corner over a dark band, in the show's
// own font.
class Overlay {
public:
    // Reads the font into a texture of its own; needs a current GL context.
    // Without the font the overlay draws nothing.
    explicit Overlay(const char* fontFile);
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    bool HasFont() const { return font_.glyphs != nullptr; }

    // Over a screen of width x height pixels.
    void Draw(const std::string& text, int width, int height);

private:
    GlfFont font_;
    std::uint32_t texture_ = 0;
};

// The overlay's text: the scene clock, the timetable row with what its frame
// draws there, and the frame rate; "paused" or "seeking" when so.
std::string OverlayText(std::uint32_t clock, double framesPerSecond, bool paused, bool seeking);
