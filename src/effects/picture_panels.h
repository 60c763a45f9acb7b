// Nine pictures in three rows of three panels; the top and bottom rows scroll
// left, the middle row right, one screen width every two seconds, each row an
// endless band. Drawn in normalised device coordinates.
#pragma once

#include <cstdint>

#include "platform/texture.h"

// The left edges of the nine panels at a time, in drawing order: top row left
// to right, middle row, bottom row.
struct PanelLayout {
    float x[9];
};
PanelLayout ComputePanelLayout(std::uint32_t time);

// Textures 1-3 fill the top row, 4-6 the middle row, and 9, 8, 7 the bottom row,
// left to right at the start.
void DrawPanelGrid(std::uint32_t time, GLWrapper::Texture& texture1, GLWrapper::Texture& texture2,
                   GLWrapper::Texture& texture3, GLWrapper::Texture& texture4, GLWrapper::Texture& texture5,
                   GLWrapper::Texture& texture6, GLWrapper::Texture& texture7, GLWrapper::Texture& texture8,
                   GLWrapper::Texture& texture9);

// One 0.66 × 0.66 panel with its left edge at x and top edge at y, and the copy
// that shows the part beyond a side edge at the other side.
void DrawPanel(GLWrapper::Texture& texture, float x, float y);

// The four vertices of one textured rectangle, inside the caller's GL_QUADS.
void DrawPanelQuad(float x0, float y0, float x1, float y1);
