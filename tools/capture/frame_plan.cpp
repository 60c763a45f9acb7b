/*
 * Writes a millisecond clock as seconds and milliseconds, e.g. 31983 as "31.983 s".
 */
#include "capture/frame_plan.h"

#include <cstdio>

namespace capture {

std::string ClockText(std::uint32_t clock) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u s", clock / 1000, clock % 1000);
    return text;
}

}  // namespace capture
