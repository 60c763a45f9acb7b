/*
 * Draws one loading screen: a bar outlined and filled in proportion to the steps taken, text lines
 * drawn through DrawText, and a background quad, then presents the frame. LoadingProgress carries
 * the bar's geometry, the step counter and owned copies of the texts. CreateLoadingProgress fills
 * it in, and each ShowLoadingScreen call advances the counter by one through DrawProgressBar.
 */
#include "effects/loading_screen.h"

#include <cmath>
#include <cstdio>

#include "assets/glf_font.h"
#include "effects/screen_quads.h"
#include "platform/gl.h"

namespace {

// Null maps to no string, which ShowLoadingScreen treats as no line to draw.
std::optional<std::string> CopyText(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace

void LoadingProgress::ReplaceStatus(const char* text) { status = CopyText(text); }

std::unique_ptr<LoadingProgress> CreateLoadingProgress(float left, float top, float right, float bottom,
                                                       float border, std::int32_t expectedSteps,
                                                       const char* caption, const char* status) {
    auto progress = std::make_unique<LoadingProgress>();
    progress->expectedSteps = expectedSteps;
    progress->step = 0;
    progress->left = left;
    progress->right = right;
    progress->top = top;
    progress->bottom = bottom;
    progress->border = border;
    // For a bar from −0.8 to 0.8 this is 1.6, the same as right − left.
    progress->barWidth = std::fabs(left) + std::fabs(right);
    progress->caption = CopyText(caption);
    progress->status = CopyText(status);
    return progress;
}

void DrawProgressBar(LoadingProgress& progress) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const LoadingProgress& p = progress;
    // Nothing expected means nothing left to wait for: a full bar rather
    // than a division by zero.
    const float fill = p.expectedSteps > 0
                           ? p.barWidth / static_cast<float>(p.expectedSteps) * static_cast<float>(p.step)
                           : p.barWidth;
    glBegin(GL_QUADS);
    // Top edge, inside the rectangle.
    glVertex3f(p.left, p.top, 0.0f);
    glVertex3f(p.left, p.top - p.border, 0.0f);
    glVertex3f(p.right, p.top - p.border, 0.0f);
    glVertex3f(p.right, p.top, 0.0f);
    // Bottom edge, outside it.
    glVertex3f(p.left, p.bottom, 0.0f);
    glVertex3f(p.left, p.bottom - p.border, 0.0f);
    glVertex3f(p.right, p.bottom - p.border, 0.0f);
    glVertex3f(p.right, p.bottom, 0.0f);
    // Left edge, inside.
    glVertex3f(p.left, p.top, 0.0f);
    glVertex3f(p.left, p.bottom, 0.0f);
    glVertex3f(p.left + p.border, p.bottom, 0.0f);
    glVertex3f(p.left + p.border, p.top, 0.0f);
    // Right edge, outside.
    glVertex3f(p.right, p.top, 0.0f);
    glVertex3f(p.right, p.bottom, 0.0f);
    glVertex3f(p.right + p.border, p.bottom, 0.0f);
    glVertex3f(p.right + p.border, p.top, 0.0f);
    // The fill.
    glVertex3f(p.left, p.top, 0.0f);
    glVertex3f(p.left, p.bottom, 0.0f);
    glVertex3f(p.left + fill, p.bottom, 0.0f);
    glVertex3f(p.left + fill, p.top, 0.0f);
    glEnd();

    // Counted after drawing, so the first screen shows an empty fill and the fill for step n
    // appears on screen n + 1.
    progress.step = progress.step + 1;
}

std::string OverCountMessage(std::int32_t step) {
    char message[64];
    // The single byte 0xE6 (ae) is a negative code, below any font's range,
    // so the text drawer skips it.
    std::snprintf(message, sizeof message,
                  "Entries skulle v\xE6"
                  "rt minst %d",
                  static_cast<int>(step));
    return message;
}

std::int32_t ShowLoadingScreen(GLWindow& window, LoadingProgress& progress, GLWrapper::Texture& background) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);

    DrawProgressBar(progress);

    std::int32_t result = 0;
    // Tested after DrawProgressBar has counted: with four expected steps, the fifth screen sees
    // step 5 and returns −1.
    if (progress.step > progress.expectedSteps) {
        // The temporary string lives until the end of this full expression, so the pointer stays
        // valid through DrawText.
        DrawText(-2.0, -2.5, 1.5, OverCountMessage(progress.step).c_str());
        result = -1;
    } else if (progress.caption) {
        DrawText(-2.0, -2.5, 1.5, progress.caption->c_str());
    }
    if (progress.status) {
        DrawText(-2.0, -4.5, 1.5, progress.status->c_str());
    }

    // The background quad spans all of normalised device space, from −1 to 1 on both axes.
    DrawScreenQuad(-1.0, 1.0, 1.0, -1.0, background);
    // Presents everything drawn above in one update.
    window.Update();
    return result;
}
