// One frame of the loading screen: background picture, progress bar, caption
// and status line, presented at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gl_window.h"
#include "platform/texture.h"

struct LoadingProgress {
    std::int32_t expectedSteps = 0;  // screens the caller expects to show
    std::int32_t step = 0;           // screens shown so far
    float left = 0.0f;               // bar edges in normalised device coordinates
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float border = 0.0f;    // outline thickness
    float barWidth = 0.0f;  // |left| + |right|: the full fill
    std::optional<std::string> caption;
    std::optional<std::string> status;  // none: no second line

    // Replaces the status line with a copy of `text` (null: no status line).
    void ReplaceStatus(const char* text);
};

// Note the order: left, top, right, bottom. The texts are copied.
std::unique_ptr<LoadingProgress> CreateLoadingProgress(float left, float top, float right, float bottom,
                                                       float border, std::int32_t expectedSteps,
                                                       const char* caption, const char* status);

// Draws the outline and a fill of barWidth / expectedSteps * step with the
// current colour, then counts one step. With expectedSteps 0 or below the
// fill is the whole barWidth rather than a division by zero.
void DrawProgressBar(LoadingProgress& progress);

// The caption's replacement once more screens were shown than expected.
std::string OverCountMessage(std::int32_t step);

// Draws and presents one loading screen; 0, or -1 once more screens than
// expected have been shown (the over-count message then replaces the caption).
// A missing caption or status draws no line.
std::int32_t ShowLoadingScreen(GLWindow& window, LoadingProgress& progress, GLWrapper::Texture& background);
