/*
 * Draws the viewer's status line over a finished frame and builds its text. The constructor loads
 * the font into a texture the object owns, and the destructor deletes it. Draw works in window
 * pixels inside a GL state it saves and restores. OverlayText names the timetable row and effect
 * through DecideScene and EffectName.
 */
#include "main/overlay.h"

#include <algorithm>
#include <cstdio>

#include "main/main_loop.h"
#include "main/scene_schedule.h"
#include "main/viewer_gl_state.h"
#include "platform/gl.h"

Overlay::Overlay(const char* fontFile) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
    // Loading binds the texture (and sets the environment the show always has).
    const SavedTextureBinding binding;
    // On failure the glyphs are dropped, so HasFont is false and Draw returns at once; the
    // destructor still deletes the texture.
    if (!LoadGlfFont(font_, fontFile, texture_)) {
        font_.glyphs.reset();
    }
}

Overlay::~Overlay() {
    const GLuint name = texture_;
    glDeleteTextures(1, &name);
}

void Overlay::Draw(const std::string& text, int width, int height) {
    if (!HasFont() || width <= 0 || height <= 0) {
        return;
    }
    const SavedGLState saved;
    FlatState(width, height);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);

    // Glyphs are about one unit tall: a line of about a fortieth of the screen.
    const float size = static_cast<float>(std::max(12, height / 40));
    float textWidth = 0.0f;
    for (char c : text) {
        // Characters outside firstChar..lastChar add no width; bytes above 127 become negative
        // codes here.
        const std::int32_t code = static_cast<signed char>(c);
        if (code >= font_.firstChar && code <= font_.lastChar) {
            textWidth += font_.glyphs[static_cast<std::size_t>(code - font_.firstChar)].width;
        }
    }
    // With height 1080 the size is 27, so the margin is 13.5 px and the band is 54 px tall; height
    // 400 gives 10, which is raised to 12.
    const float margin = size * 0.5f;
    const float bandTop = size * 2.0f;

    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(textWidth * size + 2.0f * margin, 0.0f);
    glVertex2f(textWidth * size + 2.0f * margin, bandTop);
    glVertex2f(0.0f, bandTop);
    glEnd();

    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glTranslatef(margin, bandTop - size * 0.5f, 0.0f);
    glScalef(size, size, 1.0f);
    SelectGlfFont(font_);
    DrawGlfString(text.c_str(), 0.0f, 0.0f, 0.0f);
    DeselectGlfFont();
}

std::string OverlayText(std::uint32_t clock, double framesPerSecond, bool paused, bool seeking) {
    int row = 1;
    const char* effect = "fade";
    // Before kFadeEnd the result is row 1 with "fade", and from kShowEnd on it is row 0 with
    // "end", so DecideScene is asked only inside the timetable.
    if (clock >= kFadeEnd && clock < kShowEnd) {
        const SceneCall call = DecideScene(clock);
        row = call.row;
        effect = EffectName(call.effect);
    } else if (clock >= kShowEnd) {
        row = 0;
        effect = "end";
    }
    char text[128];
    // Seeking takes precedence over paused. Text past 127 characters is cut. An example result:
    // "42000 ms  row 7 picture  60 fps  paused".
    std::snprintf(text, sizeof text, "%u ms  row %d %s  %.0f fps%s", clock, row, effect, framesPerSecond,
                  seeking ? "  seeking" : (paused ? "  paused" : ""));
    return text;
}
