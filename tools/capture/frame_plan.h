// Which frames a capture draws: the show's frame clock at the capture's rate
// (main/frame_clock.h), and how the tool writes a clock.
#pragma once

#include <cstdint>
#include <string>

#include "main/frame_clock.h"

namespace capture {

// A scene clock as seconds with milliseconds, e.g. "31.983 s".
std::string ClockText(std::uint32_t clock);

}  // namespace capture
