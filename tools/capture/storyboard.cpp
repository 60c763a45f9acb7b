/*
 * Picks one representative frame per schedule row and lays the picks out as a labelled contact
 * sheet saved as PNG. PlanStoryboard gives the picks, and the StoryboardSheet constructor sizes a
 * grid from them and their labels, then fills it with the background colour. AddCell is then
 * called once per pick, filling cells left to right and top to bottom, and it notes each cell's
 * position. Write draws the title over the top band and saves the pixels with the title and those
 * cell notes as PNG text entries, so it belongs after the last AddCell.
 */
#include "capture/storyboard.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "capture/frame_plan.h"
#include "common/png_writer.h"
#include "main/main_loop.h"
#include "main/scene_schedule.h"

namespace capture {

namespace {

// Pixel sizes: a title band across the top, then cells of a thumbnail above a label strip,
// separated by gaps inside an outer margin.
constexpr int kMaxColumns = 5;
constexpr int kMaxThumbSide = 320;
constexpr int kMargin = 12;
constexpr int kGap = 12;
constexpr int kTitleHeight = 40;
constexpr int kLabelHeight = 24;
constexpr int kLabelPixels = 14;
constexpr int kTitlePixels = 18;
constexpr std::uint8_t kBackground[3] = {22, 22, 27};
constexpr std::uint8_t kLabelColour[3] = {236, 236, 236};

// Whole-pixel spacing and full hinting keep small labels crisp.
tools::TextStyle LabelStyle(int pixels) {
    return tools::TextStyle{.size = static_cast<float>(pixels), .spacing = tools::Spacing::kPixel};
}

// UTF-8 text with its baseline at y, starting at x, blended over the
// sheet's RGB pixels and clipped to them.
void DrawLabel(const tools::TextRenderer& font, std::vector<std::uint8_t>& rgb, int width, int height, int x,
               int y, int pixels, const std::string& text, const std::uint8_t colour[3]) {
    font.Draw(text, static_cast<float>(x), static_cast<float>(y), tools::Align::kLeft, LabelStyle(pixels),
              [&](const tools::Glyph& glyph, int left, int top) {
                  tools::BlendGlyph(glyph, left, top, width, height, [&](int px, int py, unsigned coverage) {
                      std::uint8_t* pixel = rgb.data() + (static_cast<std::size_t>(py) * width + px) * 3;
                      for (int c = 0; c < 3; ++c) {
                          // Rounded blend of label colour over the sheet: coverage 255 gives the
                          // colour, 0 leaves the pixel; coverage 128 over 22 with colour 236 gives
                          // (30208 + 2794 + 127) / 255 = 129.
                          pixel[c] = static_cast<std::uint8_t>(
                              (colour[c] * coverage + pixel[c] * (255 - coverage) + 127) / 255);
                      }
                  });
              });
}

}  // namespace

std::vector<StoryboardPick> PlanStoryboard(std::uint32_t from, std::uint32_t to, int fps) {
    std::vector<StoryboardPick> picks;
    const FrameClock frames(fps);
    for (const TimetableRow& row : ShowRows()) {
        // Only the part of the row inside [from, to) counts; rows without overlap give no pick.
        const std::uint32_t rowFrom = std::max(row.from, from);
        const std::uint32_t rowTo = std::min(row.to, to);
        if (rowFrom >= rowTo) {
            continue;
        }
        const FrameRange inRow = frames.FramesBetween(rowFrom, rowTo);
        // A window too short to hold a frame at this rate is skipped too, so there can be fewer
        // picks than rows.
        if (inRow.Count() <= 0) {
            continue;
        }
        // The effect each frame draws (-1: the fade) and how often.
        auto effectAt = [](std::uint32_t clock) {
            return clock < kFadeEnd ? -1 : static_cast<int>(DecideScene(clock).effect);
        };
        std::map<int, std::int64_t> counts;
        for (std::int64_t k = inRow.first; k < inRow.end; ++k) {
            ++counts[effectAt(frames.ClockOf(k))];
        }
        // Most frequent effect; the map runs in ascending key order and only a strictly larger
        // count replaces, so ties go to the smaller key, e.g. {-1: 3, 2: 5, 4: 5} gives 2.
        int main = counts.begin()->first;
        for (const auto& [effect, count] : counts) {
            if (count > counts[main]) {
                main = effect;
            }
        }
        // The middle of the clamped window, not of the whole row.
        const std::int64_t middle = (static_cast<std::int64_t>(rowFrom) + rowTo) / 2;
        StoryboardPick pick;
        pick.row = row.row;
        pick.effects = RowEffects(row);
        std::int64_t best = -1;
        // At least one frame has the main effect, since it came from these counts, so a frame is
        // always set; equal distances keep the earlier frame.
        for (std::int64_t k = inRow.first; k < inRow.end; ++k) {
            const std::uint32_t clock = frames.ClockOf(k);
            if (effectAt(clock) != main) {
                continue;
            }
            const std::int64_t distance = std::llabs(static_cast<std::int64_t>(clock) - middle);
            if (best < 0 || distance < best) {
                best = distance;
                pick.frame = k;
                pick.clock = clock;
            }
        }
        picks.push_back(pick);
    }
    return picks;
}

std::string StoryboardLabel(const StoryboardPick& pick) {
    return "Row " + std::to_string(pick.row) + " \xC2\xB7 " + ClockText(pick.clock) + " \xC2\xB7 " +
           pick.effects;
}

StoryboardSheet::StoryboardSheet(int frameWidth, int frameHeight, const std::vector<StoryboardPick>& picks,
                                 const tools::TextRenderer& font)
    : frameWidth_(frameWidth), frameHeight_(frameHeight) {
    // Shrunk to fit the box, never enlarged.
    const double scale = std::min({1.0, static_cast<double>(kMaxThumbSide) / frameWidth,
                                   static_cast<double>(kMaxThumbSide) / frameHeight});
    // Example: 1920 × 1080 gives scale min(1, 0.167, 0.296) = 0.167 and a 320 × 180 thumbnail.
    thumbWidth_ = std::max(1, static_cast<int>(std::lround(frameWidth * scale)));
    thumbHeight_ = std::max(1, static_cast<int>(std::lround(frameHeight * scale)));
    cellWidth_ = thumbWidth_;
    for (const StoryboardPick& pick : picks) {
        // Four extra pixels leave 2 on each side of the label, which is drawn at x + 2.
        cellWidth_ = std::max(
            cellWidth_, static_cast<int>(font.Measure(StoryboardLabel(pick), LabelStyle(kLabelPixels))) + 4);
    }
    // No picks still makes a one-cell sheet.
    const int count = static_cast<int>(std::max<std::size_t>(picks.size(), 1));
    columns_ = std::min(count, kMaxColumns);
    // Example: 7 picks give 5 columns and 2 rows.
    rows_ = (count + columns_ - 1) / columns_;
    width_ = 2 * kMargin + columns_ * cellWidth_ + (columns_ - 1) * kGap;
    height_ = kTitleHeight + kMargin + rows_ * (thumbHeight_ + kLabelHeight) + (rows_ - 1) * kGap;
    rgb_.resize(static_cast<std::size_t>(width_) * height_ * 3);
    for (std::size_t i = 0; i < rgb_.size(); i += 3) {
        rgb_[i] = kBackground[0];
        rgb_[i + 1] = kBackground[1];
        rgb_[i + 2] = kBackground[2];
    }
}

void StoryboardSheet::AddCell(const StoryboardPick& pick, const Frame& frame,
                              const tools::TextRenderer& font) {
    const int index = static_cast<int>(added_);
    // Cells past the grid's capacity are ignored.
    if (index >= columns_ * rows_) {
        return;
    }
    ++added_;
    const int x = kMargin + (index % columns_) * (cellWidth_ + kGap);
    const int y = kTitleHeight + (index / columns_) * (thumbHeight_ + kLabelHeight + kGap);

    // Area-averaged shrink; GL's rows run bottom-up, so start at the last one.
    std::vector<std::uint8_t> thumb(static_cast<std::size_t>(thumbWidth_) * thumbHeight_ * 3);
    SwsContext* scaler = sws_getContext(frameWidth_, frameHeight_, AV_PIX_FMT_BGRA, thumbWidth_, thumbHeight_,
                                        AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
    // A frame of another size, or no scaler, leaves the zero-filled thumbnail, so the cell shows
    // black.
    if (scaler != nullptr && frame.width == frameWidth_ && frame.height == frameHeight_) {
        const int stride = frameWidth_ * 4;
        const std::uint8_t* source[1] = {frame.bgra.data() +
                                         static_cast<std::size_t>(frameHeight_ - 1) * stride};
        // A negative stride walks the rows upwards, turning the picture right way up.
        const int sourceStrides[1] = {-stride};
        std::uint8_t* target[1] = {thumb.data()};
        const int targetStrides[1] = {thumbWidth_ * 3};
        sws_scale(scaler, source, sourceStrides, 0, frameHeight_, target, targetStrides);
    }
    sws_freeContext(scaler);
    // Sheet rows are wider than the thumbnail, so the thumbnail is copied one row at a time.
    for (int row = 0; row < thumbHeight_; ++row) {
        std::copy_n(thumb.data() + static_cast<std::size_t>(row) * thumbWidth_ * 3, thumbWidth_ * 3,
                    rgb_.data() + (static_cast<std::size_t>(y + row) * width_ + x) * 3);
    }

    const int labelY = y + thumbHeight_;
    // Baseline 7 pixels above the bottom of the label strip.
    DrawLabel(font, rgb_, width_, height_, x + 2, labelY + kLabelHeight - 7, kLabelPixels,
              StoryboardLabel(pick), kLabelColour);

    char where[160];
    std::snprintf(where, sizeof where,
                  "row=%d clock=%u x=%d y=%d width=%d height=%d label_y=%d label_height=%d", pick.row,
                  pick.clock, x, y, thumbWidth_, thumbHeight_, labelY, kLabelHeight);
    cellText_.push_back(where);
}

bool StoryboardSheet::Write(const std::string& path, const std::string& title,
                            const tools::TextRenderer& font, std::string& error) {
    // Drawn only here, so the title is written over the pixels at save time.
    DrawLabel(font, rgb_, width_, height_, kMargin, kTitleHeight - 14, kTitlePixels, title, kLabelColour);
    tools::PngSettings settings;
    tools::PngText& text = settings.text;
    text.emplace_back("Title", title);
    for (std::size_t i = 0; i < cellText_.size(); ++i) {
        char key[32];
        // Keys are numbered from 1 in the order cells were added.
        std::snprintf(key, sizeof key, "Cell %02zu", i + 1);
        text.emplace_back(key, cellText_[i]);
    }
    text.emplace_back("Software", "morvendel8-capture");
    return tools::WritePng(path, {width_, height_, 3, rgb_.data()}, settings, error);
}

}  // namespace capture
