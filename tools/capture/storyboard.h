// The storyboard: one contact sheet with a labelled frame from every row of
// the schedule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/show_driver.h"
#include "common/text_renderer.h"

namespace capture {

// The frame chosen for one row: of the row's frames at the capture rate,
// those showing the row's most frequent effect, and of those the one nearest
// the middle of the row's window (so a row of blob and picture flashes shows
// the blob).
struct StoryboardPick {
    int row = 0;
    std::int64_t frame = 0;
    std::uint32_t clock = 0;
    std::string effects;  // what the row draws, e.g. "picture + glow"
};

// One pick for every row that has a frame in [from, to), in show order.
std::vector<StoryboardPick> PlanStoryboard(std::uint32_t from, std::uint32_t to, int fps);

// "Row 6 · 31.983 s · picture + glow".
std::string StoryboardLabel(const StoryboardPick& pick);

class StoryboardSheet {
public:
    // Cells wide enough for the frames shrunk into a 320 × 320 box and for the
    // widest label.
    StoryboardSheet(int frameWidth, int frameHeight, const std::vector<StoryboardPick>& picks,
                    const tools::TextRenderer& font);
    // Scales the frame into the next cell and labels it.
    void AddCell(const StoryboardPick& pick, const Frame& frame, const tools::TextRenderer& font);
    bool Write(const std::string& path, const std::string& title, const tools::TextRenderer& font,
               std::string& error);

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int frameWidth_;
    int frameHeight_;
    int thumbWidth_;
    int thumbHeight_;
    int cellWidth_;
    int columns_;
    int rows_;
    int width_;
    int height_;
    std::size_t added_ = 0;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::string> cellText_;  // where each cell lies, for the file's text entries
};

}  // namespace capture
