#include "capture/frame_plan.h"

#include <algorithm>
#include <cstdio>

#include "main/main_loop.h"

namespace capture {

std::string ClockText(std::uint32_t clock) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u s", clock / 1000, clock % 1000);
    return text;
}

std::uint32_t FrameClock(std::int64_t frame, int fps) {
    return static_cast<std::uint32_t>((frame * 2000 + fps) / (2 * static_cast<std::int64_t>(fps)));
}

FrameRange FramesBetween(std::uint32_t from, std::uint32_t to, int fps) {
    // The first frame not before `from`, found from an estimate just below it.
    auto firstAtOrAfter = [fps](std::uint32_t clock) {
        std::int64_t k = std::max<std::int64_t>(0, static_cast<std::int64_t>(clock) * fps / 1000 - 1);
        while (FrameClock(k, fps) < clock) {
            ++k;
        }
        return k;
    };
    FrameRange range;
    range.first = firstAtOrAfter(from);
    range.end = std::max(range.first, firstAtOrAfter(to));
    return range;
}

const std::vector<ScheduleRow>& ScheduleRows() {
    static const std::vector<ScheduleRow> rows = [] {
        std::vector<ScheduleRow> table;
        table.push_back(ScheduleRow{1, 0, kFadeEnd, {}});
        for (const TimetableRow& row : Timetable()) {
            const auto effects = row.Effects();
            table.push_back(ScheduleRow{row.row, row.from, row.to, {effects.begin(), effects.end()}});
        }
        return table;
    }();
    return rows;
}

int RowOf(std::uint32_t clock) { return clock < kFadeEnd ? 1 : DecideScene(clock).row; }

const char* EffectName(SceneEffect effect) {
    switch (effect) {
        case SceneEffect::Picture:
            return "picture";
        case SceneEffect::Blob:
            return "blob";
        case SceneEffect::Panels:
            return "panels";
        case SceneEffect::Glow:
            return "glow";
        case SceneEffect::Stars:
            return "stars";
    }
    return "?";
}

std::string RowEffects(const ScheduleRow& row) {
    if (row.effects.empty()) {
        return "fade";
    }
    std::string text;
    for (SceneEffect effect : row.effects) {
        if (!text.empty()) {
            text += " + ";
        }
        text += EffectName(effect);
    }
    return text;
}

}  // namespace capture
