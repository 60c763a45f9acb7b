// Which frames a capture draws, and the schedule's rows as the tool sees them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/scene_schedule.h"

namespace capture {

// The scene clock of frame k at a fixed rate: round(k * 1000 / fps), halves up.
std::uint32_t FrameClock(std::int64_t frame, int fps);

// A scene clock as seconds with milliseconds, e.g. "31.983 s".
std::string ClockText(std::uint32_t clock);

// Frames first .. end - 1 are those whose clock lies in [from, to).
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t Count() const { return end - first; }
};
FrameRange FramesBetween(std::uint32_t from, std::uint32_t to, int fps);

// One row of the schedule: its window and the effects it draws. Row 1 is the
// opening fade, which the main loop draws itself.
struct ScheduleRow {
    int row = 0;
    std::uint32_t from = 0;  // half-open window [from, to)
    std::uint32_t to = 0;
    std::vector<SceneEffect> effects;  // in order of first appearance; empty for the fade
};

// The timetable's rows, the opening fade first.
const std::vector<ScheduleRow>& ScheduleRows();

// The row a clock belongs to (1 for the fade).
int RowOf(std::uint32_t clock);

const char* EffectName(SceneEffect effect);
// "fade", or the row's effects joined by " + ".
std::string RowEffects(const ScheduleRow& row);

}  // namespace capture
