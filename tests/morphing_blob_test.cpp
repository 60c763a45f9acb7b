// The morphing blob: its rotations, its per-vertex twist, what it leaves alone
// and how it is drawn.
#include "effects/morphing_blob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/mesh.h"
#include "platform/gl.h"
#include "platform/texture.h"
#include "support/asset_fixtures.h"
#include "support/frame.h"
#include "support/gl_state.h"
#include "support/headless_gl.h"

namespace {

// EBR files of sub-mesh blocks (vertices x, y, z, u, v and index triangles).
using Block = testsupport::EbrBlock;
using testsupport::EbrFile;
using testsupport::SolidTexture;

// An octahedron with tips at distances 100, 100, 100, 1, 1 and 16 (distance
// roots 10, 10, 10, 1, 1, 4), wound outwards, and a second small triangle block.
std::vector<Block> SpikyBlocks() {
    Block spiky;
    spiky.vertices = {{100, 0, 0, 0, 0}, {0, 100, 0, 0, 0}, {0, 0, 100, 0, 0},
                      {-1, 0, 0, 0, 0},  {0, -1, 0, 0, 0},  {0, 0, -16, 0, 0}};
    // +x 0, +y 1, +z 2, -x 3, -y 4, -z 5
    spiky.triangles = {{0, 1, 2}, {1, 3, 2}, {3, 4, 2}, {4, 0, 2},
                       {1, 0, 5}, {3, 1, 5}, {4, 3, 5}, {0, 4, 5}};
    Block second;
    second.vertices = {{5, 5, 5, 0, 0}, {6, 5, 5, 0, 0}, {5, 6, 5, 0, 0}};
    second.triangles = {{0, 1, 2}};
    return {spiky, second};
}

constexpr float kWeight = 0.00001f;  // the show's weight

std::vector<Float3> Positions(const Mesh& mesh, int subMesh = 0) {
    const SubMesh& s = *mesh.subMeshes[subMesh];
    return std::vector<Float3>(s.positions, s.positions + s.vertexCount);
}

std::vector<Float3> Normals(const Mesh& mesh, int subMesh = 0) {
    const SubMesh& s = *mesh.subMeshes[subMesh];
    return std::vector<Float3>(s.normals, s.normals + s.vertexCount);
}

bool SameBits(const std::vector<Float3>& a, const std::vector<Float3>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Float3)) == 0;
}

double Length(Float3 v) { return std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z); }

// ---------------------------------------------------------------------------
// Rotations

TEST(BlobRotation, QuarterTurnsAndDirections) {
    const float quarter = static_cast<float>(M_PI / 2);
    struct Case {
        Float3 (*rotate)(Float3, float);
        Float3 in;
        Float3 out;
    };
    const Case cases[] = {
        {RotateX, {0, 1, 0}, {0, 0, 1}},  {RotateX, {0, 0, 1}, {0, -1, 0}}, {RotateX, {1, 0, 0}, {1, 0, 0}},
        {RotateY, {1, 0, 0}, {0, 0, 1}},  {RotateY, {0, 0, 1}, {-1, 0, 0}}, {RotateY, {0, 1, 0}, {0, 1, 0}},
        {RotateZ, {1, 0, 0}, {0, -1, 0}}, {RotateZ, {0, 1, 0}, {1, 0, 0}},  {RotateZ, {0, 0, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const Float3 r = c.rotate(c.in, quarter);
        EXPECT_NEAR(r.x, c.out.x, 1e-6);
        EXPECT_NEAR(r.y, c.out.y, 1e-6);
        EXPECT_NEAR(r.z, c.out.z, 1e-6);
        const Float3 back = c.rotate(r, -quarter);
        EXPECT_NEAR(back.x, c.in.x, 1e-6);
        EXPECT_NEAR(back.y, c.in.y, 1e-6);
        EXPECT_NEAR(back.z, c.in.z, 1e-6);
    }
    // The axis component passes through untouched, bit for bit.
    EXPECT_EQ(RotateX({0.1f, 2, 3}, 1.0f).x, 0.1f);
    EXPECT_EQ(RotateY({1, 0.2f, 3}, 1.0f).y, 0.2f);
    EXPECT_EQ(RotateZ({1, 2, 0.3f}, 1.0f).z, 0.3f);
    // Cosine and sine are single precision: a unit vector comes out as exactly them.
    const Float3 r = RotateX({0, 1, 0}, 0.5f);
    EXPECT_EQ(r.y, static_cast<float>(std::cos(0.5)));
    EXPECT_EQ(r.z, static_cast<float>(std::sin(0.5)));
}

TEST(BlobTargetAngles, ThreeSineWavesOfThirteenRadians) {
    const Float3 zero = BlobTargetAngles(0);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    // time 1000 is t = 20: 13 sin 4, 13 sin 2, 13 sin 2.4.
    const Float3 a = BlobTargetAngles(1000);
    EXPECT_NEAR(a.x, -9.838432, 1e-5);
    EXPECT_NEAR(a.y, 11.820867, 1e-5);
    EXPECT_NEAR(a.z, 8.781021, 1e-5);
    const Float3 b = BlobTargetAngles(-1000);
    EXPECT_EQ(b.x, -a.x);
}

// ---------------------------------------------------------------------------
// Deformation

class MorphingBlobTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::WriteFile(dir / "spiky.ebr", EbrFile(SpikyBlocks())); }
    std::string Path(const char* name) const { return (dir / name).string(); }

    testsupport::TempDir dir;
};

TEST_F(MorphingBlobTest, TimeZeroOrWeightZeroGivesTheBaseExactly) {
    Mesh deformed(Path("spiky.ebr").c_str());
    Mesh base(Path("spiky.ebr").c_str());
    std::vector<float> roots(6);
    std::vector<Float3> angles(6);
    const std::vector<Float3> loadedNormals = Normals(base);

    ASSERT_TRUE(DeformBlob(1000, deformed, base, roots.data(), angles.data(), kWeight));
    EXPECT_FALSE(SameBits(Positions(deformed), Positions(base)));
    EXPECT_FALSE(SameBits(Normals(deformed), loadedNormals));

    ASSERT_TRUE(DeformBlob(0, deformed, base, roots.data(), angles.data(), kWeight));
    EXPECT_TRUE(SameBits(Positions(deformed), Positions(base)));
    EXPECT_TRUE(SameBits(Normals(deformed), loadedNormals));

    ASSERT_TRUE(DeformBlob(1000, deformed, base, roots.data(), angles.data(), 0.0f));
    EXPECT_TRUE(SameBits(Positions(deformed), Positions(base)));
}

// The twist as a double-precision model: angles target / root (for the show's
// weight), applied about x, then y, then z with the blob's own directions.
Float3 ExpectedTwist(Float3 p, Float3 target, double root) {
    const double ax = target.x / root, ay = target.y / root, az = target.z / root;
    double x = p.x, y = p.y, z = p.z;
    double t = y * std::cos(ax) - z * std::sin(ax);
    z = y * std::sin(ax) + z * std::cos(ax);
    y = t;
    t = x * std::cos(ay) - z * std::sin(ay);
    z = x * std::sin(ay) + z * std::cos(ay);
    x = t;
    t = x * std::cos(az) + y * std::sin(az);
    y = y * std::cos(az) - x * std::sin(az);
    x = t;
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

TEST_F(MorphingBlobTest, EachVertexTurnsByTheTargetOverTheRootOfItsDistance) {
    Mesh deformed(Path("spiky.ebr").c_str());
    Mesh base(Path("spiky.ebr").c_str());
    std::vector<float> roots(6, -1.0f);
    std::vector<Float3> angles(6);
    const std::int32_t time = 1000;
    ASSERT_TRUE(DeformBlob(time, deformed, base, roots.data(), angles.data(), kWeight));

    const Float3 target = BlobTargetAngles(time);
    const double expectedRoots[6] = {10, 10, 10, 1, 1, 4};
    const std::vector<Float3> positions = Positions(deformed);
    const std::vector<Float3> basePositions = Positions(base);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(roots[i], static_cast<float>(expectedRoots[i]));
        // 100000 × the float 0.00001 is 0.99999997…: a few parts in 10^8 off target / root.
        EXPECT_NEAR(angles[i].x, target.x / expectedRoots[i], 1e-6);
        EXPECT_NEAR(angles[i].y, target.y / expectedRoots[i], 1e-6);
        EXPECT_NEAR(angles[i].z, target.z / expectedRoots[i], 1e-6);
        const Float3 expected = ExpectedTwist(basePositions[i], target, expectedRoots[i]);
        const double tolerance = 1e-5 * Length(basePositions[i]);
        EXPECT_NEAR(positions[i].x, expected.x, tolerance);
        EXPECT_NEAR(positions[i].y, expected.y, tolerance);
        EXPECT_NEAR(positions[i].z, expected.z, tolerance);
        EXPECT_NEAR(Length(positions[i]), Length(basePositions[i]), tolerance);
    }
    // The inner tips turn ten times as far as the outer ones: the shape twists.
    EXPECT_GT(std::abs(angles[3].x), 9.0 * std::abs(angles[0].x));

    // The second sub-mesh keeps its loaded shape; the base is never written.
    EXPECT_TRUE(SameBits(Positions(deformed, 1), Positions(base, 1)));
    Mesh fresh(Path("spiky.ebr").c_str());
    EXPECT_TRUE(SameBits(Positions(base), Positions(fresh)));

    // The normals belong to the new shape.
    const std::vector<Float3> normals = Normals(deformed);
    deformed.RecomputeNormals();
    EXPECT_TRUE(SameBits(Normals(deformed), normals));
}

TEST_F(MorphingBlobTest, TheSameTimeTwiceGivesTheSameShape) {
    Mesh deformed(Path("spiky.ebr").c_str());
    Mesh base(Path("spiky.ebr").c_str());
    std::vector<float> roots(6);
    std::vector<Float3> angles(6);
    ASSERT_TRUE(DeformBlob(4321, deformed, base, roots.data(), angles.data(), kWeight));
    const std::vector<Float3> first = Positions(deformed);
    ASSERT_TRUE(DeformBlob(777, deformed, base, roots.data(), angles.data(), kWeight));
    ASSERT_TRUE(DeformBlob(4321, deformed, base, roots.data(), angles.data(), kWeight));
    const std::vector<Float3> again = Positions(deformed);
    for (std::size_t i = 0; i < first.size(); ++i) {
        // The distances are read back from the previous shape, so rounding may differ.
        const double tolerance = 1e-5 * Length(first[i]);
        EXPECT_NEAR(again[i].x, first[i].x, tolerance) << i;
        EXPECT_NEAR(again[i].y, first[i].y, tolerance) << i;
        EXPECT_NEAR(again[i].z, first[i].z, tolerance) << i;
    }
}

TEST_F(MorphingBlobTest, AVertexAtTheOriginKeepsItsBasePosition) {
    Block block;
    block.vertices = {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 10, 0, 0, 0}, {0, 0, 10, 0, 0}};
    block.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    testsupport::WriteFile(dir / "corner.ebr", EbrFile({block}));
    Mesh deformed(Path("corner.ebr").c_str());
    Mesh base(Path("corner.ebr").c_str());
    std::vector<float> roots(4);
    std::vector<Float3> angles(4);
    ASSERT_TRUE(DeformBlob(1000, deformed, base, roots.data(), angles.data(), kWeight));
    const std::vector<Float3> positions = Positions(deformed);
    EXPECT_EQ(positions[0].x, 0.0f);
    EXPECT_EQ(positions[0].y, 0.0f);
    EXPECT_EQ(positions[0].z, 0.0f);
    EXPECT_EQ(roots[0], 0.0f);
    for (const Float3& p : positions) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
    for (const Float3& n : Normals(deformed)) {
        EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    }
    EXPECT_FALSE(SameBits(positions, Positions(base)));  // the others did turn
}

// A blob without a first sub-mesh, or without scratch arrays for its
// vertices, cannot be drawn: nothing is touched. One whose first sub-mesh has
// no vertices, or whose base is not its twin (no sub-mesh, fewer vertices),
// keeps its shape and is still drawn.
TEST_F(MorphingBlobTest, WhatCannotBeDeformedIsLeftAsItIs) {
    testsupport::MessageRecorder messages;  // the missing file's box
    Block empty;
    testsupport::WriteFile(dir / "empty.ebr", EbrFile({empty}));
    Block small;
    small.vertices = {{1, 2, 3, 0, 0}, {2, 3, 4, 0, 0}, {3, 4, 5, 0, 0}};
    small.triangles = {{0, 1, 2}};
    testsupport::WriteFile(dir / "small.ebr", EbrFile({small}));

    Mesh spiky(Path("spiky.ebr").c_str());
    Mesh missing(Path("missing.ebr").c_str());
    Mesh noVertices(Path("empty.ebr").c_str());
    Mesh fewer(Path("small.ebr").c_str());
    ASSERT_EQ(missing.subMeshCount, 0);
    ASSERT_EQ(noVertices.subMeshCount, 1);

    struct Case {
        const char* name;
        Mesh* deformed;
        Mesh* base;
        bool drawable;
    };
    const Case cases[] = {{"deformed without sub-meshes", &missing, &spiky, false},
                          {"base without sub-meshes", &spiky, &missing, true},
                          {"no vertices", &noVertices, &spiky, true},
                          {"base with fewer vertices", &spiky, &fewer, true}};
    const std::vector<Float3> spikyPositions = Positions(spiky);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> roots(6, 42.0f);
        std::vector<Float3> angles(6, Float3{7, 8, 9});
        EXPECT_EQ(DeformBlob(1000, *c.deformed, *c.base, roots.data(), angles.data(), kWeight), c.drawable);
        EXPECT_EQ(roots, std::vector<float>(6, 42.0f));
        for (const Float3& a : angles) {
            EXPECT_EQ(a.x, 7.0f);
        }
        EXPECT_TRUE(SameBits(Positions(spiky), spikyPositions));
    }
    std::vector<Float3> angles(6);
    EXPECT_FALSE(DeformBlob(1000, spiky, spiky, nullptr, angles.data(), kWeight));
    EXPECT_TRUE(DeformBlob(1000, noVertices, spiky, nullptr, nullptr, kWeight))
        << "no vertices need no arrays";
}

// ---------------------------------------------------------------------------
// Drawing

class MorphingBlobDrawTest : public testsupport::HeadlessGLTest {
protected:
    void SetUp() override {
        HeadlessGLTest::SetUp();
        testsupport::WriteFile(dir / "spiky.ebr", EbrFile(SpikyBlocks()));
    }
    testsupport::TempDir dir;
};

// What the main loop does before every frame.
using testsupport::StartFrame;

TEST_F(MorphingBlobDrawTest, DrawsFromTheFixedCameraAndSwitchesTexturingOff) {
    Mesh deformed((dir / "spiky.ebr").c_str());
    Mesh base((dir / "spiky.ebr").c_str());
    std::vector<float> roots(6);
    std::vector<Float3> angles(6);
    GLWrapper::Texture texture = SolidTexture(40, 200, 90);

    StartFrame();
    DrawMorphingBlob(0, deformed, base, roots.data(), angles.data(), texture, kWeight);

    // The face towards the camera at (200, 200, 200) covers the middle of the
    // screen, sphere-mapped with the picture's colour.
    const testsupport::Rgba centre = testsupport::PixelAt(400, 300);
    EXPECT_EQ(centre.r, 40);
    EXPECT_EQ(centre.g, 200);
    EXPECT_EQ(centre.b, 90);
    EXPECT_EQ(testsupport::PixelAt(5, 5).g, 0);

    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_EQ(testsupport::GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);

    const testsupport::DoubleMatrix projection = testsupport::MatrixD(GL_PROJECTION_MATRIX);
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    EXPECT_NEAR(projection[5], f, 1e-6);
    EXPECT_NEAR(projection[0], f / static_cast<double>(4.0f / 3.0f), 1e-6);
    EXPECT_NEAR(projection[10], -1001.0 / 999.0, 1e-6);

    // The camera looks from (200, 200, 200) at the origin: the origin lies on its axis.
    const testsupport::DoubleMatrix modelview = testsupport::MatrixD(GL_MODELVIEW_MATRIX);
    EXPECT_NEAR(modelview[12], 0.0, 1e-3);
    EXPECT_NEAR(modelview[13], 0.0, 1e-3);
    EXPECT_NEAR(modelview[14], -std::sqrt(3.0) * 200.0, 1e-3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MorphingBlobDrawTest, AMeshWithoutSubMeshesDrawsNothing) {
    testsupport::MessageRecorder messages;
    Mesh missing((dir / "missing.ebr").c_str());
    Mesh base((dir / "spiky.ebr").c_str());
    GLWrapper::Texture texture = SolidTexture(255, 255, 255);
    std::vector<float> roots(6);
    std::vector<Float3> angles(6);

    StartFrame();
    glTranslatef(1.0f, 2.0f, 3.0f);
    const testsupport::FloatMatrix before = testsupport::MatrixF(GL_MODELVIEW_MATRIX);
    DrawMorphingBlob(1000, missing, base, roots.data(), angles.data(), texture, kWeight);
    EXPECT_EQ(testsupport::MatrixF(GL_MODELVIEW_MATRIX), before);
    EXPECT_EQ(testsupport::PixelAt(400, 300).r, 0);
}

// A first sub-mesh without vertices still gets the blob's camera, and the
// sub-meshes after it are drawn in their loaded shape.
TEST_F(MorphingBlobDrawTest, AFirstSubMeshWithoutVerticesStillDrawsTheRest) {
    Block empty;
    // A large triangle through the origin, facing the camera at (200, 200, 200).
    Block facing;
    facing.vertices = {{60, -30, -30, 0, 0}, {-30, 60, -30, 0, 0}, {-30, -30, 60, 0, 0}};
    facing.triangles = {{0, 1, 2}};
    testsupport::WriteFile(dir / "hollow.ebr", EbrFile({empty, facing}));
    Mesh deformed((dir / "hollow.ebr").c_str());
    Mesh base((dir / "hollow.ebr").c_str());
    ASSERT_EQ(deformed.subMeshCount, 2);
    ASSERT_EQ(deformed.subMeshes[0]->vertexCount, 0);
    GLWrapper::Texture texture = SolidTexture(40, 200, 90);

    StartFrame();
    DrawMorphingBlob(1000, deformed, base, nullptr, nullptr, texture, kWeight);

    const testsupport::Rgba centre = testsupport::PixelAt(400, 300);
    EXPECT_EQ(centre.g, 200) << "the second sub-mesh is drawn";
    const testsupport::DoubleMatrix projection = testsupport::MatrixD(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(projection[5], 1.0 / std::tan(22.5 * M_PI / 180.0), 1e-6);
    EXPECT_NEAR(testsupport::MatrixD(GL_MODELVIEW_MATRIX)[14], -std::sqrt(3.0) * 200.0, 1e-3);
    EXPECT_TRUE(SameBits(Positions(deformed, 1), Positions(base, 1)));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
}

}  // namespace
