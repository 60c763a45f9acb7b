// A picture on an axis-aligned rectangle given in normalised device
// coordinates, drawn with identity matrices.
#pragma once

#include "platform/texture.h"

// Corners (x0, y0) and (x1, y1) at depth z, texture coordinate (s0, t0) at
// the first corner and (s1, t1) at the opposite one. Front-facing (drawn)
// when x0 < x1 and y0 > y1. Leaves both matrices identity, the modelview
// matrix current and texturing off.
void DrawTexturedQuad(double x0, double y0, double z, double x1, double y1, GLWrapper::Texture texture,
                      double s0, double t0, double s1, double t1);

// The whole picture on a rectangle at depth 0.01, upright for y0 > y1.
void DrawScreenQuad(double x0, double y0, double x1, double y1, GLWrapper::Texture texture);
