// The glowing spinning model on a real GL context: its spin, its camera, the
// glow laid around it, and the state it leaves.
#include "effects/glowing_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "effects/sphere_map.h"
#include "platform/gl.h"
#include "platform/texture.h"
#include "render/render_target.h"
#include "support/asset_fixtures.h"
#include "support/frame.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

using testsupport::SolidTexture;  // a texture of a flat colour, without a picture file

// A flat rectangle in the z = 0 plane facing +z, from (x0, y0) to (x1, y1),
// as the only sub-mesh of an EBR file.
std::vector<std::uint8_t> PlateFile(float x0, float y0, float x1, float y1) {
    // The four corners run counter-clockwise as seen from +z when x1 > x0 and y1 > y0, and the two
    // triangles share the 0–2 diagonal, so both face +z.
    testsupport::EbrBlock plate;
    plate.vertices = {{x0, y0, 0, 0, 0}, {x1, y0, 0, 1, 0}, {x1, y1, 0, 1, 1}, {x0, y1, 0, 0, 1}};
    plate.triangles = {{0, 1, 2}, {0, 2, 3}};
    return testsupport::EbrFile({plate});
}

// What the main loop does before every frame.
using testsupport::StartFrame;

using Matrix = testsupport::DoubleMatrix;
using testsupport::MatrixD;

// Works on column-major 4 × 4 matrices as GL stores them: element (row, column) sits at column * 4
// + row, and the result is a · b. So Multiply(camera, RotationZ(d)) turns a point first and then
// looks at it, the same order glMultMatrix builds.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            r[column * 4 + row] = sum;
        }
    }
    return r;
}

// Column-major, so r[1] = sin is row 1 of column 0. At 90 degrees the x axis (1, 0, 0) goes to (0,
// 1, 0).
Matrix RotationZ(double degrees) {
    const double a = degrees * M_PI / 180.0;
    Matrix r{};
    r[0] = std::cos(a);
    r[1] = std::sin(a);
    r[4] = -std::sin(a);
    r[5] = std::cos(a);
    r[10] = 1.0;
    r[15] = 1.0;
    return r;
}

// The camera of the effect, without its spin.
Matrix CameraMatrix() {
    // The push and pop keep the matrix that DrawGlowingModel left on the modelview stack. Tests
    // read that matrix after calling this, and the mode is left as GL_MODELVIEW.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(10.0, 10.0, 100.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    const Matrix camera = MatrixD(GL_MODELVIEW_MATRIX);
    glPopMatrix();
    return camera;
}

// Window pixel of a world point seen through the given matrices.
std::array<int, 2> Project(const Matrix& modelview, const Matrix& projection, double x, double y, double z,
                           int width, int height) {
    // The viewport starts at 0, 0 and has the given size, so window y counts upward from the
    // bottom edge as in GL. The int cast truncates, which is a floor for the positive coordinates
    // used here.
    const GLint viewport[4] = {0, 0, width, height};
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(x, y, z, modelview.data(), projection.data(), viewport, &wx, &wy, &wz);
    return {static_cast<int>(wx), static_cast<int>(wy)};
}

// Each test gets a fresh temporary folder holding two models. The bar is 60 units along x and 4
// wide, and the plate is 20 × 20, both centred on the origin.
class GlowingModelTest : public testsupport::HeadlessGLTest {
protected:
    void SetUp() override {
        HeadlessGLTest::SetUp();
        testsupport::WriteFile(dir / "bar.ebr", PlateFile(-30.0f, -2.0f, 30.0f, 2.0f));
        testsupport::WriteFile(dir / "plate.ebr", PlateFile(-10.0f, -10.0f, 10.0f, 10.0f));
    }
    testsupport::TempDir dir;
};

// The time is in milliseconds at 70 degrees a second: 600 ms gives 42 and -1000 gives -70. At
// 2000000000 ms the value 140000000 is compared within EXPECT_FLOAT_EQ's few float steps, not
// exactly.
TEST(GlowingModelSpin, SeventyDegreesPerSecond) {
    struct Case {
        std::int32_t time;
        float degrees;
    };
    for (const Case& c : {Case{0, 0.0f}, Case{1000, 70.0f}, Case{2000, 140.0f}, Case{36000, 2520.0f},
                          Case{-1000, -70.0f}, Case{600, 42.0f}, Case{2000000000, 140000000.0f}}) {
        EXPECT_FLOAT_EQ(GlowingModelSpin(c.time), c.degrees) << c.time;
    }
    // The seconds are rounded to float before the multiplication.
    EXPECT_EQ(GlowingModelSpin(1), static_cast<float>(static_cast<float>(0.001) * 70.0));
}

// At 1000 ms the spin is 70 degrees. The effect's matrices are read straight after drawing, before
// anything else changes them.
TEST_F(GlowingModelTest, CameraAndSpinAtOneSecond) {
    Mesh model((dir / "bar.ebr").c_str());
    GLWrapper::Texture texture = SolidTexture(255, 255, 255);
    RenderTarget scene(800, 600);
    RenderTarget glow(128, 128);

    StartFrame();
    DrawGlowingModel(1000, model, texture, scene, glow, 1.0f);

    // The modelview matrix is the camera turned by 70 degrees about the model's z axis.
    const Matrix expected = Multiply(CameraMatrix(), RotationZ(70.0));
    const Matrix modelview = MatrixD(GL_MODELVIEW_MATRIX);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(modelview[i], expected[i], 1e-4) << "element " << i;
    }

    // Field of view 65 degrees, and the aspect is the float 1.333, not 4/3.
    const Matrix projection = MatrixD(GL_PROJECTION_MATRIX);
    // With f = cot(32.5°) ≈ 1.5697, the x scale f / 1.333f differs from f / (4/3) by about 1.5697
    // × 0.0001875 ≈ 0.00029. That is above the 1e-4 threshold, so the two aspects can be told
    // apart.
    const double f = 1.0 / std::tan(65.0 / 2.0 * M_PI / 180.0);
    EXPECT_NEAR(projection[5], f, 1e-6);
    EXPECT_NEAR(projection[0], f / static_cast<double>(1.333f), 1e-6);
    EXPECT_GT(std::abs(projection[0] - f / (4.0 / 3.0)), 1e-4);
    // This is -(far + near) / (far - near) for near 1 and far 1900.
    EXPECT_NEAR(projection[10], -(1900.0 + 1.0) / (1900.0 - 1.0), 1e-6);
}

// The bar is 2 units half-wide. A point 20 units along its turned axis falls on it, while one 20
// units along the perpendicular falls well outside it.
TEST_F(GlowingModelTest, TheBarLiesWhereTheSpinTurnedIt) {
    Mesh model((dir / "bar.ebr").c_str());
    GLWrapper::Texture texture = SolidTexture(255, 255, 255);
    RenderTarget scene(800, 600);
    RenderTarget glow(128, 128);
    const Matrix camera = CameraMatrix();

    struct Case {
        std::int32_t time;
        double degrees;
    };
    for (const Case& c : {Case{0, 0.0}, Case{1000, 70.0}, Case{2000, 140.0}, Case{-1000, -70.0}}) {
        StartFrame();
        DrawGlowingModel(c.time, model, texture, scene, glow, 0.0f);  // no glow: only the sharp bar
        // The projection is read after drawing because the effect sets it itself.
        const Matrix projection = MatrixD(GL_PROJECTION_MATRIX);
        // A point 20 units along the bar, turned by the expected angle, is lit;
        // the points 90 degrees further and at the opposite turn are not.
        for (double sign : {1.0, -1.0}) {
            // For 70 degrees, a ≈ 1.2217. The on point is (6.84, 18.79) and the across point is
            // (-18.79, 6.84), both multiplied by sign.
            const double a = c.degrees * M_PI / 180.0;
            const auto on =
                Project(camera, projection, sign * 20 * std::cos(a), sign * 20 * std::sin(a), 0, 800, 600);
            const auto across =
                Project(camera, projection, -sign * 20 * std::sin(a), sign * 20 * std::cos(a), 0, 800, 600);
            EXPECT_GT(testsupport::PixelAt(on[0], on[1]).r, 200) << "time " << c.time;
            EXPECT_EQ(testsupport::PixelAt(across[0], across[1]).r, 0) << "time " << c.time;
        }
        // At 0 degrees the unturned point is the on point itself, so this check only runs for
        // turned cases.
        if (c.degrees != 0.0) {
            const auto unturned = Project(camera, projection, 20, 0, 0, 800, 600);
            EXPECT_EQ(testsupport::PixelAt(unturned[0], unturned[1]).r, 0) << "time " << c.time;
        }
    }
}

// The plate's right edge is x = 10. A pixel 8 to its right is outside the sharp model but close
// enough for the glow to reach, while (700, 100) is far from both.
TEST_F(GlowingModelTest, TheGlowSpreadsLightAroundTheModel) {
    Mesh model((dir / "plate.ebr").c_str());
    GLWrapper::Texture texture = SolidTexture(255, 255, 255);
    RenderTarget scene(800, 600);
    RenderTarget glow(128, 128);
    const Matrix camera = CameraMatrix();

    // Half-bright model, so that the glow's addition shows inside it too.
    auto drawFrame = [&](float brightness) {
        StartFrame();
        // With the white texture, a colour of 0.5 gives about 0.5 × 255 ≈ 128 inside the plate.
        // That leaves headroom for the glow to raise it by more than 40.
        glColor3f(0.5f, 0.5f, 0.5f);
        DrawGlowingModel(0, model, texture, scene, glow, brightness);
    };

    drawFrame(0.0f);
    // The camera and projection do not change with brightness at time 0, so the pixels found in
    // the first frame also serve the second.
    const Matrix projection = MatrixD(GL_PROJECTION_MATRIX);
    const auto centre = Project(camera, projection, 0, 0, 0, 800, 600);
    const auto rightEdge = Project(camera, projection, 10, 0, 0, 800, 600);
    const int outsideX = rightEdge[0] + 8;
    const int sharpInside = testsupport::PixelAt(centre[0], centre[1]).r;
    EXPECT_NEAR(sharpInside, 128, 2);
    EXPECT_EQ(testsupport::PixelAt(outsideX, centre[1]).r, 0);
    EXPECT_EQ(testsupport::PixelAt(700, 100).r, 0);

    drawFrame(1.0f);
    EXPECT_GT(testsupport::PixelAt(centre[0], centre[1]).r, sharpInside + 40) << "glow added inside";
    EXPECT_GT(testsupport::PixelAt(outsideX, centre[1]).r, 5) << "glow just outside the edge";
    EXPECT_EQ(testsupport::PixelAt(700, 100).r, 0) << "no glow far away";
}

TEST_F(GlowingModelTest, LeavesTheStateAndTheMeshAsPromised) {
    Mesh model((dir / "plate.ebr").c_str());
    ASSERT_EQ(model.subMeshCount, 1);
    const SubMesh& subMesh = *model.subMeshes[0];
    // The mesh's positions and normals are copied before drawing, so they can be compared byte for
    // byte afterwards. The effect must not alter the mesh's arrays in place.
    const std::vector<Float3> positions(subMesh.positions, subMesh.positions + subMesh.vertexCount);
    const std::vector<Float3> normals(subMesh.normals, subMesh.normals + subMesh.vertexCount);
    GLWrapper::Texture texture = SolidTexture(255, 255, 255);
    RenderTarget scene(800, 600);
    RenderTarget glow(128, 128);

    StartFrame();
    // Blend is switched on and the viewport shrunk on purpose. This shows the call resets them
    // rather than merely never touching them.
    glEnable(GL_BLEND);
    glViewport(10, 10, 20, 20);
    DrawGlowingModel(1234, model, texture, scene, glow, 1.0f);

    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(testsupport::GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(testsupport::Viewport(), (std::array<GLint, 4>{0, 0, 800, 600}));
    EXPECT_EQ(testsupport::CurrentColour(), (std::array<GLfloat, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    // A depth of 1 on both stacks means every push inside the effect was matched by a pop.
    EXPECT_EQ(testsupport::GetInteger(GL_MODELVIEW_STACK_DEPTH), 1);
    EXPECT_EQ(testsupport::GetInteger(GL_PROJECTION_STACK_DEPTH), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(std::memcmp(positions.data(), subMesh.positions, positions.size() * sizeof(Float3)), 0);
    EXPECT_EQ(std::memcmp(normals.data(), subMesh.normals, normals.size() * sizeof(Float3)), 0);
}

TEST_F(GlowingModelTest, SphereMapSwitchesOnlySAndT) {
    // R is given its own mode and switched on, to show that the sphere-map calls leave every
    // coordinate other than S and T alone.
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_R);
    EnableSphereMap();
    EXPECT_EQ(testsupport::TexGenMode(GL_S), GL_SPHERE_MAP);
    EXPECT_EQ(testsupport::TexGenMode(GL_T), GL_SPHERE_MAP);
    EXPECT_EQ(testsupport::TexGenMode(GL_R), GL_OBJECT_LINEAR);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));

    DisableSphereMap();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_EQ(testsupport::TexGenMode(GL_S), GL_SPHERE_MAP);  // only switched off
    // This undoes the test's own enable of R.
    glDisable(GL_TEXTURE_GEN_R);
}

class GlowingModelLargeWindowTest : public GlowingModelTest {
protected:
    // These overrides make the fixture's headless window 1024 × 768 instead of its default size.
    int WindowWidth() const override { return 1024; }
    int WindowHeight() const override { return 768; }
};

TEST_F(GlowingModelLargeWindowTest, TheFrameFillsTheWholeWindow) {
    Mesh model((dir / "plate.ebr").c_str());
    GLWrapper::Texture texture = SolidTexture(255, 255, 255);
    RenderTarget scene(1024, 768, 1024, 768);
    RenderTarget glow(128, 128, 1024, 768);
    for (int frame = 0; frame < 2; ++frame) {  // the second frame starts from the first one's viewport
        StartFrame();
        DrawGlowingModel(0, model, texture, scene, glow, 1.0f);
    }
    // After two frames the viewport still covers the whole larger window. The plate's centre
    // projects to within 60 pixels of the window's middle (512, 384).
    EXPECT_EQ(testsupport::Viewport(), (std::array<GLint, 4>{0, 0, 1024, 768}));
    // The plate sits in the middle of the window, not of an 800 × 600 corner.
    const Matrix projection = MatrixD(GL_PROJECTION_MATRIX);
    const auto centre = Project(CameraMatrix(), projection, 0, 0, 0, 1024, 768);
    EXPECT_NEAR(centre[0], 512, 60);
    EXPECT_NEAR(centre[1], 384, 60);
    // Without a glColor call the colour is white, so the plate's centre reads full 255. The pixel
    // at (1000, 740), near a corner, stays black.
    EXPECT_EQ(testsupport::PixelAt(centre[0], centre[1]).r, 255);
    EXPECT_EQ(testsupport::PixelAt(1000, 740).r, 0);
}

}  // namespace
