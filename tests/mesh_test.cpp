// EBR meshes: loading, smooth normals, refusal of damaged files, drawing.
#include "assets/mesh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl.h"
#include "support/asset_fixtures.h"
#include "support/headless_gl.h"

// Counts allocations while armed, so the per-frame paths can be shown to
// allocate nothing.
namespace {
// Flag and counter are atomic because the replaced operators below serve every thread in the
// process, including any the GL driver starts.
std::atomic<bool> countAllocations{false};
std::atomic<int> allocations{0};
}  // namespace

// GCC takes free() here for a mismatch once it inlines these replacements.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Counts only while armed; malloc gets at least one byte because a zero-size new must still
    // return a unique non-null pointer.
    if (countAllocations.load()) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    // The throwing form must report exhaustion with bad_alloc, never with a null return.
    throw std::bad_alloc();
}
// The array form forwards to the single form, so an array allocation is counted once, not twice.
void* operator new[](std::size_t size) { return operator new(size); }
// The GL driver allocates with the nothrow forms and frees with plain delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Counted like the throwing form, but it returns null on failure instead of throwing.
    if (countAllocations.load()) {
        ++allocations;
    }
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every delete form calls free, matching the malloc behind each new form, since memory from any
// form may come back through plain delete.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, because free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using testsupport::Ebr;  // builds an EBR file field by field
using testsupport::MessageRecorder;
using testsupport::TempDir;

// The 88-byte file: one triangle in the z = 0 plane.
Ebr Triangle88(std::int32_t i1, std::int32_t i2) {
    // One sub-mesh, a block header of 3 vertices, 1 triangle and a zero-length name, three
    // vertices of position plus texture coordinate, and one triangle: 4 + 12 + 3 × 20 + 12 = 88
    // bytes.
    Ebr ebr;
    ebr.I32(1).Block(3, 1, 0);
    ebr.Vertex(0, 0, 0, 0.25f, 0.5f).Vertex(1, 0, 0, 0.75f, 1.0f).Vertex(0, 1, 0, 0.125f, 0.0f);
    ebr.Triangle(0, i1, i2);
    return ebr;
}

void ExpectFloat3(const Float3& actual, float x, float y, float z) {
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
}

// Compares bit patterns, so +0 and −0 differ and any rounding difference shows; stricter than ==,
// and EXPECT_FLOAT_EQ allows 4 ULPs.
bool SameBits(const Float3& a, const Float3& b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.z) == std::bit_cast<std::uint32_t>(b.z);
}

class MeshFiles : public ::testing::Test {
protected:
    // The returned temporary lives until the end of the full expression, so
    // Mesh(Write(ebr).c_str()) gets a valid path for the whole constructor.
    std::string Write(const Ebr& ebr, const std::string& name = "model.ebr") {
        const auto path = (dir / name).string();
        testsupport::WriteFile(path, ebr.bytes);
        return path;
    }
    TempDir dir;
    MessageRecorder messages;
};

TEST(CrossProduct, RightHandedAxes) {
    ExpectFloat3(CrossProduct({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
    ExpectFloat3(CrossProduct({0, 1, 0}, {1, 0, 0}), 0, 0, -1);
    // (2,3,4) × (5,6,7) = (21 − 24, 20 − 14, 12 − 15) = (−3, 6, −3).
    ExpectFloat3(CrossProduct({2, 3, 4}, {5, 6, 7}), 3 * 7 - 4 * 6, 4 * 5 - 2 * 7, 2 * 6 - 3 * 5);
}

TEST(CrossProduct, EachComponentIsTheExactValueRoundedOnce) {
    // y·z' − z·y' = (1 + 2^-23)(1 − 2^-23) − 1 = −2^-46: lost entirely if the
    // products were rounded to float before the difference.
    const float e = std::ldexp(1.0f, -23);
    const Float3 n = CrossProduct({0, 1 + e, 1}, {0, 1, 1 - e});
    EXPECT_EQ(n.x, -std::ldexp(1.0f, -46));
}

// The triangle's second and third indices, and the z every vertex normal should get from that
// order.
struct WindingCase {
    std::int32_t i1, i2;
    float normalZ;
};

class TriangleWinding : public MeshFiles, public ::testing::WithParamInterface<WindingCase> {};

TEST_P(TriangleWinding, LoadsThe88ByteFileWithItsFaceNormal) {
    const Ebr ebr = Triangle88(GetParam().i1, GetParam().i2);
    ASSERT_EQ(ebr.bytes.size(), 88u);
    Mesh mesh(Write(ebr).c_str());
    EXPECT_TRUE(messages.Messages().empty());
    ASSERT_EQ(mesh.subMeshCount, 1);
    const SubMesh& sub = *mesh.subMeshes[0];
    ASSERT_EQ(sub.vertexCount, 3);
    ASSERT_EQ(sub.triangleCount, 1);
    ExpectFloat3(sub.positions[1], 1, 0, 0);
    ExpectFloat3(sub.positions[2], 0, 1, 0);
    const std::vector<float> texCoords(sub.texCoords, sub.texCoords + 6);
    EXPECT_EQ(texCoords, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.0f}));
    EXPECT_EQ(sub.indices[0], 0);
    EXPECT_EQ(sub.indices[1], GetParam().i1);
    EXPECT_EQ(sub.indices[2], GetParam().i2);
    for (int j = 0; j < 3; ++j) {
        // With one triangle, each vertex normal is just the normalised face normal.
        ExpectFloat3(sub.normals[j], 0, 0, GetParam().normalZ);
    }
}

// Order 0,1,2 gives (1,0,0) × (0,1,0) = (0,0,1); swapping the last two reverses the cross product
// to (0,0,−1).
INSTANTIATE_TEST_SUITE_P(BothWindings, TriangleWinding,
                         ::testing::Values(WindingCase{1, 2, 1.0f}, WindingCase{2, 1, -1.0f}));

// Names up to 100 bytes are what the format allows; longer ones are skipped
// the same way, and the vertices follow the name wherever it ends.
class NameLength : public MeshFiles, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(NameLength, VerticesAreReadAfterTheName) {
    Ebr ebr;
    ebr.I32(1).Block(3, 1, GetParam());
    ebr.Vertex(0, 0, 0).Vertex(2, 0, 0).Vertex(0, 3, 0).Triangle(0, 1, 2);
    Mesh mesh(Write(ebr).c_str());
    EXPECT_TRUE(messages.Messages().empty());
    ASSERT_EQ(mesh.subMeshCount, 1);
    ExpectFloat3(mesh.subMeshes[0]->positions[0], 0, 0, 0);
    ExpectFloat3(mesh.subMeshes[0]->positions[1], 2, 0, 0);
    ExpectFloat3(mesh.subMeshes[0]->positions[2], 0, 3, 0);
    // (2,0,0) × (0,3,0) = (0,0,6), which normalises to +z whatever the name length.
    ExpectFloat3(mesh.subMeshes[0]->normals[0], 0, 0, 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NameLength, ::testing::Values(0, 1, 100, 101, 1000));

TEST_F(MeshFiles, SharedVertexLeansTowardTheLargerFaceTwoToOne) {
    // Face A (area 1) has normal (0, 0, 2); face B (area 1/2) has (1, 0, 0).
    // They share vertices 0 and 2.
    Ebr ebr;
    ebr.I32(1).Block(4, 2, 0);
    ebr.Vertex(0, 0, 0).Vertex(2, 0, 0).Vertex(0, 1, 0).Vertex(0, 0, 1);
    ebr.Triangle(0, 1, 2).Triangle(0, 2, 3);
    Mesh mesh(Write(ebr).c_str());
    ASSERT_EQ(mesh.subMeshCount, 1);
    const Float3* n = mesh.subMeshes[0]->normals;
    const float root5 = std::sqrt(5.0f);
    // The vertex sums the unnormalised face crosses, whose lengths are twice the face areas:
    // (0,0,2) + (1,0,0) = (1,0,2), of length √5, which gives a 2:1 lean toward the larger face.
    ExpectFloat3(n[0], 1 / root5, 0, 2 / root5);
    ExpectFloat3(n[2], 1 / root5, 0, 2 / root5);
    // Vertices 1 and 3 each belong to one face only, so each keeps that face's direction.
    ExpectFloat3(n[1], 0, 0, 1);
    ExpectFloat3(n[3], 1, 0, 0);
}

TEST_F(MeshFiles, NormalsAreNotSmoothedAcrossSubMeshes) {
    // Two sub-meshes touching along the edge (0,0,0)–(0,1,0), at right angles.
    Ebr ebr;
    ebr.I32(2);
    ebr.Block(3, 1, 4).Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Triangle(0, 1, 2);
    // The second block's triangle gives (0,1,0) × (0,0,1) = (1,0,0), while the first, which has a
    // 4-byte name, gives +z.
    ebr.Block(3, 1, 0).Vertex(0, 0, 0).Vertex(0, 1, 0).Vertex(0, 0, 1).Triangle(0, 1, 2);
    Mesh mesh(Write(ebr).c_str());
    ASSERT_EQ(mesh.subMeshCount, 2);
    for (int j = 0; j < 3; ++j) {
        ExpectFloat3(mesh.subMeshes[0]->normals[j], 0, 0, 1);
        ExpectFloat3(mesh.subMeshes[1]->normals[j], 1, 0, 0);
    }
}

TEST_F(MeshFiles, ZeroCountsLoad) {
    Ebr none;
    none.I32(0);
    Mesh empty(Write(none, "none.ebr").c_str());
    EXPECT_EQ(empty.subMeshCount, 0);
    // Recomputing with no sub-meshes must simply do nothing.
    empty.RecomputeNormals();

    Ebr hollow;
    hollow.I32(2).Block(0, 0, 0).Block(2, 0, 0).Vertex(1, 2, 3).Vertex(4, 5, 6);
    Mesh mesh(Write(hollow, "hollow.ebr").c_str());
    EXPECT_TRUE(messages.Messages().empty());
    ASSERT_EQ(mesh.subMeshCount, 2);
    EXPECT_EQ(mesh.subMeshes[0]->vertexCount, 0);
    EXPECT_EQ(mesh.subMeshes[0]->triangleCount, 0);
    EXPECT_EQ(mesh.subMeshes[1]->triangleCount, 0);
    // Positions are still read from a block that has no triangles.
    ExpectFloat3(mesh.subMeshes[1]->positions[1], 4, 5, 6);
}

TEST_F(MeshFiles, VertexWithoutAreaGetsAFiniteUnitNormal) {
    // Vertex 3 is in no triangle; 4, 5, 6 form a degenerate (collinear) one.
    Ebr ebr;
    ebr.I32(1).Block(7, 2, 0);
    ebr.Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Vertex(5, 5, 5);
    ebr.Vertex(0, 0, 2).Vertex(1, 1, 2).Vertex(2, 2, 2);
    ebr.Triangle(0, 1, 2).Triangle(4, 5, 6);
    Mesh mesh(Write(ebr).c_str());
    ASSERT_EQ(mesh.subMeshCount, 1);
    // Vertex 3 gets no face, and the collinear triangle's cross product is (0,0,0), so vertices 3
    // to 6 all fall back to +z rather than a normalised zero vector.
    for (int j = 3; j < 7; ++j) {
        ExpectFloat3(mesh.subMeshes[0]->normals[j], 0, 0, 1);
    }
}

TEST_F(MeshFiles, BytesAfterTheLastBlockAreIgnored) {
    Ebr ebr = Triangle88(1, 2);
    // Eight bytes past the end; with one sub-mesh declared, nothing reads them.
    ebr.I32(12345).I32(-7);
    Mesh mesh(Write(ebr).c_str());
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(mesh.subMeshCount, 1);
}

TEST_F(MeshFiles, MissingFileShowsTheMessageAndLeavesAnEmptyMesh) {
    const std::string path = (dir / "data/nothing.ebr").string();
    Mesh mesh(path.c_str());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].first, path);
    EXPECT_EQ(messages.Messages()[0].second, "Error: .ebr file not found");
    EXPECT_EQ(mesh.subMeshCount, 0);
    // A failed load leaves no sub-mesh array, and RecomputeNormals and Draw must cope with it.
    EXPECT_EQ(mesh.subMeshes, nullptr);
    mesh.RecomputeNormals();
}

struct DamagedCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Takes its bytes by value, so each case truncates its own copy of the good file.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Overwrites four bytes at offset with the value encoded as the Ebr builder writes an I32; offset
// + 4 must not exceed the size.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t offset, std::int32_t value) {
    Ebr field;
    field.I32(value);
    std::copy(field.bytes.begin(), field.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

// Indices sit at 76, 80 and 84. With 3 vertices, only 0 to 2 are valid indices, so 3 at offset 84
// is out of range. A name length of 1000 and a count of 0x7FFFFFFF both claim far more than the 88
// bytes.
std::vector<DamagedCase> DamagedFiles() {
    const auto good = Triangle88(1, 2).bytes;
    // Offsets in the 88-byte file: count 0, V 4, T 8, L 12, vertices 16, indices 76.
    return {
        {"Empty", {}},
        {"CountCut", Cut(good, 3)},
        {"HeaderCut", Cut(good, 10)},
        {"VerticesCut", Cut(good, 50)},
        {"LastIndexCut", Cut(good, 87)},
        {"NegativeSubMeshCount", Patched(good, 0, -1)},
        {"HugeSubMeshCount", Patched(good, 0, 0x7FFFFFFF)},
        {"TwoSubMeshesOneBlock", Patched(good, 0, 2)},
        {"NegativeVertexCount", Patched(good, 4, -3)},
        {"HugeVertexCount", Patched(good, 4, 0x7FFFFFFF)},
        {"NegativeTriangleCount", Patched(good, 8, -1)},
        {"HugeTriangleCount", Patched(good, 8, 0x7FFFFFFF)},
        {"NegativeNameLength", Patched(good, 12, -4)},
        {"NameBeyondTheFile", Patched(good, 12, 1000)},
        {"IndexEqualToVertexCount", Patched(good, 84, 3)},
        {"NegativeIndex", Patched(good, 80, -1)},
    };
}

class DamagedFile : public MeshFiles, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, IsRefusedWithAMessageAndLeavesAnEmptyMesh) {
    Ebr ebr;
    ebr.bytes = GetParam().bytes;
    const std::string path = Write(ebr);
    Mesh mesh(path.c_str());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].first, path);
    // Each damaged variant gives exactly one message and the same empty result as a missing file.
    EXPECT_EQ(messages.Messages()[0].second, "Error: .ebr file is damaged");
    EXPECT_EQ(mesh.subMeshCount, 0);
    EXPECT_EQ(mesh.subMeshes, nullptr);
    mesh.RecomputeNormals();
}

// The case name becomes the test name, so each name must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, ::testing::ValuesIn(DamagedFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshFiles, DamageInALaterBlockRefusesTheWholeFile) {
    Ebr ebr = Triangle88(1, 2);
    // The sub-mesh count is raised to 2 before the second block is appended.
    ebr.bytes = Patched(ebr.bytes, 0, 2);
    // Index 7 with 3 vertices: the first block is valid, yet nothing of it is kept.
    ebr.Block(3, 1, 0).Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Triangle(0, 1, 7);
    Mesh mesh(Write(ebr).c_str());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].second, "Error: .ebr file is damaged");
    EXPECT_EQ(mesh.subMeshCount, 0);
}

// An irregular closed shape: a tetrahedron with one stretched corner, plus a
// second sub-mesh, so recomputation has shared vertices to sum.
Ebr Tetrahedra() {
    Ebr ebr;
    ebr.I32(2);
    for (float stretch : {1.0f, 2.7f}) {
        // Four vertices, four triangles and a 3-byte name per block; the second pass stretches one
        // corner by 2.7.
        ebr.Block(4, 4, 3);
        ebr.Vertex(0.1f, 0.2f, 0.3f).Vertex(stretch, 0.05f, -0.2f).Vertex(-0.3f, 1.1f, 0.4f);
        ebr.Vertex(0.2f, -0.1f, 1.3f * stretch);
        ebr.Triangle(0, 2, 1).Triangle(0, 1, 3).Triangle(1, 2, 3).Triangle(0, 3, 2);
    }
    return ebr;
}

TEST_F(MeshFiles, RecomputingAnUnchangedMeshReproducesTheLoadedNormals) {
    Mesh mesh(Write(Tetrahedra()).c_str());
    ASSERT_EQ(mesh.subMeshCount, 2);
    std::vector<Float3> loaded;
    for (int s = 0; s < 2; ++s) {
        loaded.insert(loaded.end(), mesh.subMeshes[s]->normals, mesh.subMeshes[s]->normals + 4);
        for (int j = 0; j < 4; ++j) {
            // Overwritten with (9,9,9), so only a real recomputation can restore them.
            mesh.subMeshes[s]->normals[j] = Float3{9, 9, 9};
        }
    }
    mesh.RecomputeNormals();
    for (int s = 0; s < 2; ++s) {
        for (int j = 0; j < 4; ++j) {
            // The bits must match, not just come near, so loading and recomputing must do the same
            // arithmetic in the same order.
            EXPECT_TRUE(SameBits(mesh.subMeshes[s]->normals[j], loaded[static_cast<std::size_t>(s * 4 + j)]))
                << "sub-mesh " << s << " vertex " << j;
            const Float3 n = mesh.subMeshes[s]->normals[j];
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6f);
        }
    }
}

TEST_F(MeshFiles, RecomputingFollowsMovedPositionsWithoutAllocating) {
    Mesh mesh(Write(Triangle88(1, 2)).c_str());
    ASSERT_EQ(mesh.subMeshCount, 1);
    // Mirror the triangle through the z = 0 plane's x axis: it now faces -z.
    mesh.subMeshes[0]->positions[2] = Float3{0, -1, 0};
    allocations = 0;
    countAllocations = true;
    mesh.RecomputeNormals();
    countAllocations = false;
    // No allocation while recomputing, so existing buffers are reused.
    EXPECT_EQ(allocations.load(), 0);
    ExpectFloat3(mesh.subMeshes[0]->normals[0], 0, 0, -1);
}

// Drawing: the client states and the rasterised triangles, in a real context.
class MeshDrawing : public testsupport::HeadlessGLTest {
protected:
    void SetUp() override {
        HeadlessGLTest::SetUp();
        glViewport(0, 0, WindowWidth(), WindowHeight());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        // Identity matrices make vertex coordinates direct normalised device coordinates over the
        // whole viewport.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    std::string Write(const Ebr& ebr) {
        const auto path = (dir / "model.ebr").string();
        testsupport::WriteFile(path, ebr.bytes);
        return path;
    }
    bool Lit(int x, int y) { return testsupport::PixelAt(x, y).r > 128; }
    TempDir dir;
    MessageRecorder messages;
};

TEST_F(MeshDrawing, DrawsFrontFacesOnlyAndLeavesClientStatesOff) {
    // Two sub-meshes: a front-facing triangle on the left half, and the
    // right half's triangle wound clockwise, which the window culls.
    Ebr ebr;
    ebr.I32(2);
    ebr.Block(3, 1, 0)
        .Vertex(-0.9f, -0.9f, 0)
        .Vertex(-0.1f, -0.9f, 0)
        .Vertex(-0.9f, 0.9f, 0)
        .Triangle(0, 1, 2);
    // Order 0,2,1 winds this triangle clockwise, so the enabled culling discards it.
    ebr.Block(3, 1, 0).Vertex(0.1f, -0.9f, 0).Vertex(0.9f, -0.9f, 0).Vertex(0.1f, 0.9f, 0).Triangle(0, 2, 1);
    Mesh mesh(Write(ebr).c_str());
    ASSERT_EQ(mesh.subMeshCount, 2);
    ASSERT_TRUE(glIsEnabled(GL_CULL_FACE));
    // Enabled beforehand, to show that Draw leaves the normal array switched off.
    glEnableClientState(GL_NORMAL_ARRAY);

    // The first draw lets the driver build its pipeline (which allocates);
    // the second, of the same state, shows that drawing itself does not.
    mesh.Draw();
    // Re-enabled so the counted draw starts from the same state as the first.
    glEnableClientState(GL_NORMAL_ARRAY);
    allocations = 0;
    countAllocations = true;
    mesh.Draw();
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);

    const int w = WindowWidth();
    const int h = WindowHeight();
    // NDC (−0.8, −0.5) lies inside the left triangle, whose hypotenuse crosses y = −0.5 near x =
    // −0.28.
    EXPECT_TRUE(Lit(w / 10, h / 4));       // inside the left triangle
    EXPECT_FALSE(Lit(w * 6 / 10, h / 4));  // inside the culled one
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDrawing, EmptyMeshesDrawNothingAndSwitchTheStatesOff) {
    Mesh missing((dir / "absent.ebr").string().c_str());
    Ebr zero;
    // Three vertices but zero triangles, covering the lower left, where nothing may appear.
    zero.I32(1).Block(3, 0, 0).Vertex(-1, -1, 0).Vertex(1, -1, 0).Vertex(-1, 1, 0);
    Mesh noTriangles(Write(zero).c_str());
    ASSERT_EQ(noTriangles.subMeshCount, 1);
    for (Mesh* mesh : {&missing, &noTriangles}) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        mesh->Draw();
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    }
    // NDC (−0.8, −0.8) lies under the zero-triangle mesh's vertices and must stay black.
    EXPECT_FALSE(Lit(WindowWidth() / 10, WindowHeight() / 10));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDrawing, NormalsReachGlAsComputed) {
    // With lighting from +z, a triangle facing +z is lit and one whose
    // normals were recomputed after mirroring its z is dark; the normals
    // array, not the face, decides.
    Ebr ebr;
    ebr.I32(1).Block(3, 1, 0).Vertex(-0.9f, -0.9f, 0).Vertex(0.9f, -0.9f, 0).Vertex(-0.9f, 0.9f, 0);
    ebr.Triangle(0, 1, 2);
    Mesh mesh(Write(ebr).c_str());
    ASSERT_EQ(mesh.subMeshCount, 1);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // A w of 0 makes the light directional, shining from +z.
    const GLfloat direction[] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    mesh.Draw();
    EXPECT_TRUE(Lit(WindowWidth() / 4, WindowHeight() / 4));

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int j = 0; j < 3; ++j) {
        mesh.subMeshes[0]->normals[j].z = -1;  // as if facing away
    }
    mesh.Draw();
    // Same positions and face, but normals pointing away leave the triangle unlit.
    EXPECT_FALSE(Lit(WindowWidth() / 4, WindowHeight() / 4));

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Recomputing from the positions restores +z, and the triangle is lit again.
    mesh.RecomputeNormals();
    mesh.Draw();
    EXPECT_TRUE(Lit(WindowWidth() / 4, WindowHeight() / 4));
    glDisable(GL_LIGHTING);
}

}  // namespace
