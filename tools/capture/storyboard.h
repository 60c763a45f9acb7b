// The storyboard: one contact sheet with a labelled frame from every row of
// the schedule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/show_driver.h"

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

// Text drawn with FreeType into 8-bit RGB pictures.
class LabelFont {
public:
    LabelFont();
    ~LabelFont();
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

    bool Load(const std::string& path, std::string& error);
    // Draws UTF-8 text with its baseline at y, starting at x, clipped to the picture.
    void Draw(std::vector<std::uint8_t>& rgb, int width, int height, int x, int y, int pixels,
              const std::string& text, const std::uint8_t colour[3]);
    int Measure(int pixels, const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "Row 6 · 31.983 s · picture + glow".
std::string StoryboardLabel(const StoryboardPick& pick);

class StoryboardSheet {
public:
    // Cells wide enough for the frames shrunk into a 320 × 320 box and for the
    // widest label.
    StoryboardSheet(int frameWidth, int frameHeight, const std::vector<StoryboardPick>& picks,
                    LabelFont& font);
    // Scales the frame into the next cell and labels it.
    void AddCell(const StoryboardPick& pick, const Frame& frame, LabelFont& font);
    bool Write(const std::string& path, const std::string& title, LabelFont& font, std::string& error);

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
