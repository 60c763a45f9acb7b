#include "capture/storyboard.h"

#include <ft2build.h>
#include FT_FREETYPE_H

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "capture/frame_plan.h"
#include "capture/png_file.h"

namespace capture {

namespace {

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

// Next code point of UTF-8 text; a malformed byte stands for itself.
char32_t NextCodePoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
        extra = 0;  // a cut-off sequence: the lead byte alone
    }
    char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        point = (point << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return point;
}

std::string Seconds(std::uint32_t clock) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u s", clock / 1000, clock % 1000);
    return text;
}

}  // namespace

std::vector<StoryboardPick> PlanStoryboard(std::uint32_t from, std::uint32_t to, int fps) {
    std::vector<StoryboardPick> picks;
    for (const ScheduleRow& row : ScheduleRows()) {
        const std::uint32_t rowFrom = std::max(row.from, from);
        const std::uint32_t rowTo = std::min(row.to, to);
        if (rowFrom >= rowTo) {
            continue;
        }
        const FrameRange inRow = FramesBetween(rowFrom, rowTo, fps);
        if (inRow.Count() <= 0) {
            continue;
        }
        // The effect each frame draws (-1: the fade) and how often.
        auto effectAt = [](std::uint32_t clock) {
            return clock < 2000 ? -1 : static_cast<int>(DecideScene(clock).effect);
        };
        std::map<int, std::int64_t> counts;
        for (std::int64_t k = inRow.first; k < inRow.end; ++k) {
            ++counts[effectAt(FrameClock(k, fps))];
        }
        int main = counts.begin()->first;
        for (const auto& [effect, count] : counts) {
            if (count > counts[main]) {
                main = effect;
            }
        }
        const std::int64_t middle = (static_cast<std::int64_t>(rowFrom) + rowTo) / 2;
        StoryboardPick pick;
        pick.row = row.row;
        pick.effects = RowEffects(row);
        std::int64_t best = -1;
        for (std::int64_t k = inRow.first; k < inRow.end; ++k) {
            const std::uint32_t clock = FrameClock(k, fps);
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

struct LabelFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Impl() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

LabelFont::LabelFont() : impl_(std::make_unique<Impl>()) {}
LabelFont::~LabelFont() = default;

bool LabelFont::Load(const std::string& path, std::string& error) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        error = "cannot start FreeType for the labels";
        return false;
    }
    if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
        error = "cannot load the label font '" + path + "'";
        return false;
    }
    return true;
}

int LabelFont::Measure(int pixels, const std::string& text) {
    if (impl_->face == nullptr) {
        return 0;
    }
    FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixels));
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (FT_Load_Char(impl_->face, NextCodePoint(text, i), FT_LOAD_DEFAULT) == 0) {
            width += static_cast<int>(impl_->face->glyph->advance.x >> 6);
        }
    }
    return width;
}

void LabelFont::Draw(std::vector<std::uint8_t>& rgb, int width, int height, int x, int y, int pixels,
                     const std::string& text, const std::uint8_t colour[3]) {
    if (impl_->face == nullptr) {
        return;
    }
    FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixels));
    int penX = x;
    for (std::size_t i = 0; i < text.size();) {
        if (FT_Load_Char(impl_->face, NextCodePoint(text, i), FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_GlyphSlot glyph = impl_->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int py = y - glyph->bitmap_top + static_cast<int>(row);
            if (py < 0 || py >= height) {
                continue;
            }
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = penX + glyph->bitmap_left + static_cast<int>(column);
                if (px < 0 || px >= width) {
                    continue;
                }
                const unsigned coverage =
                    bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + column];
                std::uint8_t* pixel = rgb.data() + (static_cast<std::size_t>(py) * width + px) * 3;
                for (int c = 0; c < 3; ++c) {
                    pixel[c] = static_cast<std::uint8_t>(
                        (colour[c] * coverage + pixel[c] * (255 - coverage) + 127) / 255);
                }
            }
        }
        penX += static_cast<int>(glyph->advance.x >> 6);
    }
}

std::string StoryboardLabel(const StoryboardPick& pick) {
    return "Row " + std::to_string(pick.row) + " \xC2\xB7 " + Seconds(pick.clock) + " \xC2\xB7 " +
           pick.effects;
}

StoryboardSheet::StoryboardSheet(int frameWidth, int frameHeight, const std::vector<StoryboardPick>& picks,
                                 LabelFont& font)
    : frameWidth_(frameWidth), frameHeight_(frameHeight) {
    // Shrunk to fit the box, never enlarged.
    const double scale = std::min({1.0, static_cast<double>(kMaxThumbSide) / frameWidth,
                                   static_cast<double>(kMaxThumbSide) / frameHeight});
    thumbWidth_ = std::max(1, static_cast<int>(std::lround(frameWidth * scale)));
    thumbHeight_ = std::max(1, static_cast<int>(std::lround(frameHeight * scale)));
    cellWidth_ = thumbWidth_;
    for (const StoryboardPick& pick : picks) {
        cellWidth_ = std::max(cellWidth_, font.Measure(kLabelPixels, StoryboardLabel(pick)) + 4);
    }
    const int count = static_cast<int>(std::max<std::size_t>(picks.size(), 1));
    columns_ = std::min(count, kMaxColumns);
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

void StoryboardSheet::AddCell(const StoryboardPick& pick, const Frame& frame, LabelFont& font) {
    const int index = static_cast<int>(added_);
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
    if (scaler != nullptr && frame.width == frameWidth_ && frame.height == frameHeight_) {
        const int stride = frameWidth_ * 4;
        const std::uint8_t* source[1] = {frame.bgra.data() +
                                         static_cast<std::size_t>(frameHeight_ - 1) * stride};
        const int sourceStrides[1] = {-stride};
        std::uint8_t* target[1] = {thumb.data()};
        const int targetStrides[1] = {thumbWidth_ * 3};
        sws_scale(scaler, source, sourceStrides, 0, frameHeight_, target, targetStrides);
    }
    sws_freeContext(scaler);
    for (int row = 0; row < thumbHeight_; ++row) {
        std::copy_n(thumb.data() + static_cast<std::size_t>(row) * thumbWidth_ * 3, thumbWidth_ * 3,
                    rgb_.data() + (static_cast<std::size_t>(y + row) * width_ + x) * 3);
    }

    const int labelY = y + thumbHeight_;
    font.Draw(rgb_, width_, height_, x + 2, labelY + kLabelHeight - 7, kLabelPixels, StoryboardLabel(pick),
              kLabelColour);

    char where[160];
    std::snprintf(where, sizeof where,
                  "row=%d clock=%u x=%d y=%d width=%d height=%d label_y=%d label_height=%d", pick.row,
                  pick.clock, x, y, thumbWidth_, thumbHeight_, labelY, kLabelHeight);
    cellText_.push_back(where);
}

bool StoryboardSheet::Write(const std::string& path, const std::string& title, LabelFont& font,
                            std::string& error) {
    font.Draw(rgb_, width_, height_, kMargin, kTitleHeight - 14, kTitlePixels, title, kLabelColour);
    PngText text;
    text.emplace_back("Title", title);
    for (std::size_t i = 0; i < cellText_.size(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Cell %02zu", i + 1);
        text.emplace_back(key, cellText_[i]);
    }
    text.emplace_back("Software", "morvendel8-capture");
    return WritePngRgb(path, width_, height_, rgb_.data(), text, error);
}

}  // namespace capture
