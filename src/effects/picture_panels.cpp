#include "effects/picture_panels.h"

#include "platform/gl.h"

namespace {

// Double-precision constants: the tests and sums with them are made in double
// and only the results are rounded to float.
constexpr double kStartEdges[3] = {-1.0, -0.33, 0.33};
constexpr double kRowTops[3] = {1.0, 0.33, -0.33};

}  // namespace

void DrawPanelQuad(float x0, float y0, float x1, float y1) {
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(x0, y0, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(x0, y1, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(x1, y1, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(x1, y0, 0.0f);
}

void DrawPanel(GLWrapper::Texture& texture, float x, float y) {
    const auto f = [](double value) { return static_cast<float>(value); };
    texture.Bind();
    glBegin(GL_QUADS);
    if (x < -1.0) {
        // Sticking out at the left: the missing part shows at the right.
        DrawPanelQuad(f(x + 2.0), y, f(x + 2.66), f(y - 0.66));
    }
    if (x > 0.33) {
        // Reaching the right edge: the copy one screen to the left, 0.67 wide.
        DrawPanelQuad(f(x - 2.0), y, f(x - 1.33), f(y - 0.66));
    }
    // Rows never move vertically, so no vertical copies are sent.
    DrawPanelQuad(x, y, f(x + 0.66), f(y - 0.66));
    glEnd();
    texture.Unbind();
}

PanelLayout ComputePanelLayout(std::uint32_t time) {
    const float t = static_cast<float>((time % 2000u) / 1000.0);
    PanelLayout layout{};
    for (int column = 0; column < 3; ++column) {
        float left = static_cast<float>(kStartEdges[column] - t);
        if (left < -1.66) {
            left = static_cast<float>(left + 2.0);  // wholly off the left edge
        }
        float right = static_cast<float>(kStartEdges[column] + t);
        if (right > 1.0) {
            right = static_cast<float>(right - 2.0);
        }
        layout.x[column] = left;       // top row
        layout.x[3 + column] = right;  // middle row
        layout.x[6 + column] = left;   // bottom row
    }
    return layout;
}

void DrawPanelGrid(std::uint32_t time, GLWrapper::Texture& texture1, GLWrapper::Texture& texture2,
                   GLWrapper::Texture& texture3, GLWrapper::Texture& texture4, GLWrapper::Texture& texture5,
                   GLWrapper::Texture& texture6, GLWrapper::Texture& texture7, GLWrapper::Texture& texture8,
                   GLWrapper::Texture& texture9) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const PanelLayout layout = ComputePanelLayout(time);
    GLWrapper::Texture* const textures[9] = {&texture1, &texture2, &texture3, &texture4, &texture5,
                                             &texture6, &texture9, &texture8, &texture7};
    for (int i = 0; i < 9; ++i) {
        DrawPanel(*textures[i], layout.x[i], static_cast<float>(kRowTops[i / 3]));
    }
}
