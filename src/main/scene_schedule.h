// The show's timetable: what each frame draws at a given clock.
#pragma once

#include <cstdint>

struct DemoResources;

// Draws the frame for a clock from 2000 to 104999 ms.
void DrawScene(std::uint32_t clock, DemoResources& resources);
