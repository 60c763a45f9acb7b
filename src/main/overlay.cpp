#include "main/overlay.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "main/main_loop.h"
#include "main/scene_schedule.h"
#include "main/show_state.h"
#include "platform/gl.h"
#include "render/render_target.h"

namespace {

// The 2D texture bound now, bound again when this goes.
class SavedTextureBinding {
public:
    SavedTextureBinding() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_); }
    ~SavedTextureBinding() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_)); }
    SavedTextureBinding(const SavedTextureBinding&) = delete;
    SavedTextureBinding& operator=(const SavedTextureBinding&) = delete;

private:
    GLint texture_ = 0;
};

// Everything the viewer's drawing changes, put back when this goes: depth
// test, blending and its function, texturing and the bound texture, the
// viewport, the matrix mode and both matrices (which start from the
// identity), and the colour. What it leaves alone the show keeps the same
// after every frame: culling on (the quads here face the viewer), texture
// generation off, the texture environment GL_MODULATE.
class SavedGLState {
public:
    SavedGLState() {
        depthTest_ = glIsEnabled(GL_DEPTH_TEST);
        blend_ = glIsEnabled(GL_BLEND);
        texture2D_ = glIsEnabled(GL_TEXTURE_2D);
        glGetIntegerv(kBlendSourceQuery, &blendSource_);
        glGetIntegerv(kBlendDestinationQuery, &blendDestination_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        // (A browser's GL cannot read the colour back; it stays white there,
        // which every frame sets first anyway.)
        glGetFloatv(GL_CURRENT_COLOR, colour_);
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPushMatrix();
            glLoadIdentity();
        }
    }
    ~SavedGLState() {
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPopMatrix();
        }
        glMatrixMode(static_cast<GLenum>(matrixMode_));
        Set(GL_DEPTH_TEST, depthTest_);
        Set(GL_BLEND, blend_);
        Set(GL_TEXTURE_2D, texture2D_);
        glBlendFunc(static_cast<GLenum>(blendSource_), static_cast<GLenum>(blendDestination_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glColor4f(colour_[0], colour_[1], colour_[2], colour_[3]);
    }
    SavedGLState(const SavedGLState&) = delete;
    SavedGLState& operator=(const SavedGLState&) = delete;

private:
    static void Set(GLenum capability, GLboolean on) {
        if (on == GL_TRUE) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    }

    SavedTextureBinding texture_;  // put back last
    GLboolean depthTest_ = GL_TRUE;
    GLboolean blend_ = GL_FALSE;
    GLboolean texture2D_ = GL_FALSE;
    GLint blendSource_ = GL_ONE;
    GLint blendDestination_ = GL_ZERO;
    GLint viewport_[4] = {};
    GLint matrixMode_ = GL_MODELVIEW;
    GLfloat colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// 2D over the frame: the whole frame's viewport, no depth test.
void FlatState(int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
}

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

}  // namespace

Overlay::Overlay(const char* fontFile) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
    // Loading binds the texture (and sets the environment the show always has).
    const SavedTextureBinding binding;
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
        const std::int32_t code = static_cast<signed char>(c);
        if (code >= font_.firstChar && code <= font_.lastChar) {
            textWidth += font_.glyphs[static_cast<std::size_t>(code - font_.firstChar)].width;
        }
    }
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
    if (clock >= kFadeEnd && clock < kShowEnd) {
        const SceneCall call = DecideScene(clock);
        row = call.row;
        effect = EffectName(call.effect);
    } else if (clock >= kShowEnd) {
        row = 0;
        effect = "end";
    }
    char text[128];
    std::snprintf(text, sizeof text, "%u ms  row %d %s  %.0f fps%s", clock, row, effect, framesPerSecond,
                  seeking ? "  seeking" : (paused ? "  paused" : ""));
    return text;
}

HeldFrame::HeldFrame(int width, int height)
    : width_(width),
      height_(height),
      textureWidth_(RenderTargetTextureSide(std::max(width, 1))),
      textureHeight_(RenderTargetTextureSide(std::max(height, 1))) {
    GLuint name = 0;
    glGenTextures(1, &name);
    texture_ = name;
    const SavedTextureBinding binding;
    glBindTexture(GL_TEXTURE_2D, texture_);
    std::vector<std::uint8_t> black(static_cast<std::size_t>(textureWidth_) * textureHeight_ * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth_, textureHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 black.data());
    // One texel a pixel: nearest gives the frame back exactly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

HeldFrame::~HeldFrame() {
    const GLuint name = texture_;
    glDeleteTextures(1, &name);
}

void HeldFrame::Capture() {
    const SavedTextureBinding binding;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width_, height_);
}

void HeldFrame::Draw() {
    const SavedGLState saved;
    FlatState(width_, height_);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);  // modulated by white: the texture as it is
    const float maxU = static_cast<float>(static_cast<double>(width_) / textureWidth_);
    const float maxV = static_cast<float>(static_cast<double>(height_) / textureHeight_);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(maxU, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(maxU, maxV);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, maxV);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}
