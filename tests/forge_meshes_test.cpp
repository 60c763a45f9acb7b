// The forge's models, read back with a strict EBR reader of the test's own
// (on the show's field reader):
// well-formed files, closed and outward-facing surfaces, and sizes that fit
// the cameras the blob and the glow scene look at them with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "assets/byte_reader.h"
#include "assets/mesh.h"
#include "forge/forge.h"
#include "platform/system.h"
#include "platform/system_testing.h"
#include "support/headless_gl.h"

namespace {

namespace fs = std::filesystem;

// Positions are widened from the file's 32-bit floats to double, so the sums and cross products
// below lose no precision when they add up many small terms.
struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-hand cross product. For a triangle, Cross(p1 - p0, p2 - p0) points to the side from which
// the corners run counter-clockwise, and its length is twice the triangle's area.
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

// One block of the file. positions and uvs are parallel, so vertex i has positions[i] and uvs[i],
// and each triangle holds three indices into positions.
struct EbrSubMesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<std::int32_t, 3>> triangles;
};

// Reads the whole file with the show's own field reader and insists that it
// is exactly as long as its counts say: a header, then blocks back to back,
// nothing missing and nothing after.
bool ParseEbr(const std::vector<std::uint8_t>& bytes, std::vector<EbrSubMesh>& out, std::string& why) {
    assets::ByteReader reader(bytes);
    std::int32_t count = 0;
    // A negative count is rejected before the loop, so a corrupt header cannot pass as an empty
    // mesh.
    if (!reader.ReadI32(count) || count < 0) {
        why = "bad sub-mesh count";
        return false;
    }
    for (std::int32_t s = 0; s < count; ++s) {
        std::int32_t vertices = 0, triangles = 0, nameLength = 0;
        // The 100-byte cap on a name rejects a huge garbage length before the size check below has
        // to cope with it.
        if (!reader.ReadI32(vertices) || !reader.ReadI32(triangles) || !reader.ReadI32(nameLength) ||
            vertices < 0 || triangles < 0 || nameLength < 0 || nameLength > 100) {
            why = "bad block header in sub-mesh " + std::to_string(s);
            return false;
        }
        // Bytes the block body must still hold: the name, 20 per vertex (x, y, z, u, v as five
        // 4-byte floats) and 12 per triangle (three 4-byte indices). For example, a 9-byte name
        // with 100 vertices and 50 triangles needs 9 + 2000 + 600 = 2609 bytes.
        const std::size_t need = static_cast<std::size_t>(nameLength) +
                                 20u * static_cast<std::size_t>(vertices) +
                                 12u * static_cast<std::size_t>(triangles);
        if (!reader.HasRecords(1, need)) {
            why = "sub-mesh " + std::to_string(s) + " runs past the end of the file";
            return false;
        }
        EbrSubMesh subMesh;
        // The name is copied byte for byte, with no terminator expected and no character check.
        const std::uint8_t* name = reader.Take(static_cast<std::size_t>(nameLength));
        subMesh.name.assign(name, name + nameLength);
        for (std::int32_t v = 0; v < vertices; ++v) {
            float x = 0, y = 0, z = 0, u = 0, w = 0;
            // The return values are not checked here; the earlier check of the whole block's
            // length stands in for them.
            reader.ReadF32(x), reader.ReadF32(y), reader.ReadF32(z), reader.ReadF32(u), reader.ReadF32(w);
            subMesh.positions.push_back({x, y, z});
            subMesh.uvs.push_back({u, w});
        }
        for (std::int32_t t = 0; t < triangles; ++t) {
            std::array<std::int32_t, 3> triangle{};
            reader.ReadI32(triangle[0]), reader.ReadI32(triangle[1]), reader.ReadI32(triangle[2]);
            subMesh.triangles.push_back(triangle);
        }
        out.push_back(std::move(subMesh));
    }
    // A file with bytes after its counted blocks is rejected, so a stale tail or a wrong count is
    // caught. When parsing fails, out keeps the sub-meshes read before the failure.
    if (reader.Remaining() != 0) {
        why = std::to_string(reader.Remaining()) + " bytes after the last block";
        return false;
    }
    return true;
}

// Vertices welded by exact position: split vertices at a hard edge are one
// point of the surface.
std::vector<int> WeldIds(const EbrSubMesh& subMesh) {
    // Keys are exact coordinates, so points that differ in the last bit stay separate. The new id
    // is the map's size before insertion, which numbers distinct points 0, 1, 2 in the order they
    // are first seen.
    std::map<std::tuple<double, double, double>, int> ids;
    std::vector<int> weld;
    for (const Vec3& p : subMesh.positions) {
        // emplace leaves an existing key alone, so a repeated point takes its earlier id.
        // Positions A, B, A give the ids 0, 1, 0.
        const auto [it, added] = ids.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int>(ids.size()));
        weld.push_back(it->second);
    }
    return weld;
}

// Triangles grouped into connected pieces through welded vertices.
std::vector<std::vector<std::size_t>> Pieces(const EbrSubMesh& subMesh) {
    const std::vector<int> weld = WeldIds(subMesh);
    // Union-find over weld ids. Weld ids never exceed the vertex count, so sizing by positions is
    // enough. Every triangle index is expected to be in range.
    std::vector<int> parent(subMesh.positions.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Path halving: each step points a node at its grandparent, which keeps the chains short.
    auto find = [&](int a) {
        while (parent[static_cast<std::size_t>(a)] != a) {
            a = parent[static_cast<std::size_t>(a)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
        }
        return a;
    };
    for (const auto& t : subMesh.triangles) {
        const int a = find(weld[static_cast<std::size_t>(t[0])]);
        // Joins the roots of the second and third corners to the first corner's root, so all three
        // corners end up in one set.
        parent[static_cast<std::size_t>(find(weld[static_cast<std::size_t>(t[1])]))] = a;
        parent[static_cast<std::size_t>(find(weld[static_cast<std::size_t>(t[2])]))] = a;
    }
    // Each triangle is filed under the root of its first corner. The map is ordered, so pieces
    // come out in ascending root id and every run lists them in the same order.
    std::map<int, std::vector<std::size_t>> byRoot;
    for (std::size_t i = 0; i < subMesh.triangles.size(); ++i) {
        byRoot[find(weld[static_cast<std::size_t>(subMesh.triangles[i][0])])].push_back(i);
    }
    std::vector<std::vector<std::size_t>> pieces;
    for (auto& [root, triangles] : byRoot) {
        pieces.push_back(std::move(triangles));
    }
    return pieces;
}

// Expected shape of one file: the exact sub-mesh count and inclusive bounds on the first
// sub-mesh's vertex count.
struct MeshCase {
    const char* file;
    int subMeshes;
    std::size_t minVertices;  // of the first sub-mesh
    std::size_t maxVertices;
};

constexpr MeshCase kCases[] = {
    {"spikeball.ebr", 1, 2000, 6000},
    {"slimy.ebr", 2, 200, 6000},
    {"rarkube.ebr", 3, 50, 6000},
};

// Sub-meshes whose every piece is star-shaped about its own centre, so each
// face must turn away from that centre.
const std::set<std::string> kStarShaped = {"spikeball", "slimy_a", "slimy_b", "corners", "axle"};

// The meshes are forged once for the whole suite into folder "a". Folder "b" is kept for the
// second run that the byte comparison needs. The maps are keyed by file name, and an empty parse
// error means the parse succeeded.
class ForgeMeshesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        directory = fs::temp_directory_path() / ("forge_meshes_test_" + std::to_string(getpid()));
        fs::create_directories(directory / "a");
        fs::create_directories(directory / "b");
        made = forge::MakeMeshes(directory / "a");
        for (const MeshCase& c : kCases) {
            files[c.file] = testsupport::ReadFile(directory / "a" / c.file);
            std::string why;
            // ParseEbr appends to its output, so the entry is cleared first.
            parsed[c.file].clear();
            parseErrors[c.file] = ParseEbr(files[c.file], parsed[c.file], why) ? "" : why;
        }
    }
    static void TearDownTestSuite() { fs::remove_all(directory); }

    // The map's operator[] adds an empty entry for an unknown name, so such a name yields an empty
    // mesh rather than an error.
    static const std::vector<EbrSubMesh>& Mesh(const char* file) { return parsed[file]; }

    static inline fs::path directory;
    static inline bool made = false;
    static inline std::map<std::string, std::vector<std::uint8_t>> files;
    static inline std::map<std::string, std::vector<EbrSubMesh>> parsed;
    static inline std::map<std::string, std::string> parseErrors;
};

TEST_F(ForgeMeshesTest, FilesAreWrittenAndMatchTheirCounts) {
    ASSERT_TRUE(made);
    for (const MeshCase& c : kCases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(parseErrors[c.file], "");
        ASSERT_EQ(Mesh(c.file).size(), static_cast<std::size_t>(c.subMeshes));
        const EbrSubMesh& first = Mesh(c.file)[0];
        EXPECT_GE(first.positions.size(), c.minVertices);
        EXPECT_LE(first.positions.size(), c.maxVertices);
        for (const EbrSubMesh& subMesh : Mesh(c.file)) {
            EXPECT_FALSE(subMesh.triangles.empty()) << subMesh.name;
        }
    }
    // No temporary file is left beside the results.
    for (const auto& entry : fs::directory_iterator(directory / "a")) {
        // Every entry left in "a" must carry the .ebr extension, so any leftover temporary file
        // fails the check.
        EXPECT_EQ(entry.path().extension(), ".ebr") << entry.path();
    }
}

TEST_F(ForgeMeshesTest, IndicesAreInRangeAndTrianglesHaveArea) {
    for (const MeshCase& c : kCases) {
        for (const EbrSubMesh& subMesh : Mesh(c.file)) {
            SCOPED_TRACE(std::string(c.file) + " " + subMesh.name);
            const auto count = static_cast<std::int32_t>(subMesh.positions.size());
            std::size_t outOfRange = 0, degenerate = 0;
            for (const auto& t : subMesh.triangles) {
                // A triangle with an index out of range is counted and skipped, so the area test
                // never reads past positions.
                if (std::any_of(t.begin(), t.end(), [&](std::int32_t i) { return i < 0 || i >= count; })) {
                    ++outOfRange;
                    continue;
                }
                const Vec3 p0 = subMesh.positions[static_cast<std::size_t>(t[0])];
                const Vec3 n = Cross(subMesh.positions[static_cast<std::size_t>(t[1])] - p0,
                                     subMesh.positions[static_cast<std::size_t>(t[2])] - p0);
                // The threshold applies to the cross product's length, which is twice the area, so
                // it catches faces with an area below 5e-7 square units.
                degenerate += Length(n) < 1e-6 ? 1 : 0;
            }
            EXPECT_EQ(outOfRange, 0u);
            // A zero-area face would leave its vertices without a normal.
            EXPECT_EQ(degenerate, 0u);
        }
    }
}

TEST_F(ForgeMeshesTest, EverySubMeshIsClosedWithConsistentWinding) {
    for (const MeshCase& c : kCases) {
        for (const EbrSubMesh& subMesh : Mesh(c.file)) {
            SCOPED_TRACE(std::string(c.file) + " " + subMesh.name);
            const std::vector<int> weld = WeldIds(subMesh);
            // The map counts directed edges between welded ids, so a hard edge with split vertices
            // still pairs with its neighbour.
            std::map<std::pair<int, int>, int> directed;
            for (const auto& t : subMesh.triangles) {
                for (int k = 0; k < 3; ++k) {
                    const int a = weld[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])];
                    const int b = weld[static_cast<std::size_t>(t[static_cast<std::size_t>((k + 1) % 3)])];
                    ++directed[{a, b}];
                }
            }
            // Each edge is walked once in each direction: exactly two faces
            // meet there and they agree about which side is outside.
            std::size_t bad = 0;
            for (const auto& [edge, uses] : directed) {
                const auto reverse = directed.find({edge.second, edge.first});
                // With two triangles sharing corners 1 and 2, one walks 1→2 and the other 2→1. If
                // both walked 1→2, uses would be 2. An open border has no reverse edge. Each of
                // these cases counts as bad.
                if (uses != 1 || reverse == directed.end() || reverse->second != 1) {
                    ++bad;
                }
            }
            EXPECT_EQ(bad, 0u);
        }
    }
}

TEST_F(ForgeMeshesTest, EveryPieceFacesOutwards) {
    for (const MeshCase& c : kCases) {
        for (const EbrSubMesh& subMesh : Mesh(c.file)) {
            SCOPED_TRACE(std::string(c.file) + " " + subMesh.name);
            const bool starShaped = kStarShaped.count(subMesh.name) > 0;
            for (const auto& piece : Pieces(subMesh)) {
                // Both checks work one connected piece at a time, so a sub-mesh made of separate
                // shells is judged shell by shell.
                double volume = 0.0;
                Vec3 centre;
                for (std::size_t i : piece) {
                    const auto& t = subMesh.triangles[i];
                    const Vec3 p0 = subMesh.positions[static_cast<std::size_t>(t[0])];
                    const Vec3 p1 = subMesh.positions[static_cast<std::size_t>(t[1])];
                    const Vec3 p2 = subMesh.positions[static_cast<std::size_t>(t[2])];
                    // Signed tetrahedron volume against the origin. Summed over a closed piece it
                    // gives the enclosed volume, whatever the origin: positive when faces wind
                    // counter-clockwise seen from outside, negative when the piece is inside out.
                    volume += Dot(p0, Cross(p1, p2)) / 6.0;
                    centre = centre + p0;
                }
                EXPECT_GT(volume, 0.0);
                if (!starShaped) {
                    continue;
                }
                // The centre here is the mean of each triangle's first corner, weighted by how
                // many triangles use it. It lies inside a star-shaped piece without being its
                // exact centroid.
                const double scale = 1.0 / static_cast<double>(piece.size());
                centre = {centre.x * scale, centre.y * scale, centre.z * scale};
                std::size_t inward = 0;
                for (std::size_t i : piece) {
                    const auto& t = subMesh.triangles[i];
                    const Vec3 p0 = subMesh.positions[static_cast<std::size_t>(t[0])];
                    const Vec3 p1 = subMesh.positions[static_cast<std::size_t>(t[1])];
                    const Vec3 p2 = subMesh.positions[static_cast<std::size_t>(t[2])];
                    const Vec3 middle = p0 + p1 + p2;
                    const Vec3 away{middle.x / 3.0 - centre.x, middle.y / 3.0 - centre.y,
                                    middle.z / 3.0 - centre.z};
                    // A face counts as inward when its normal does not point from the centre
                    // towards the face's middle; a normal at a right angle to that direction also
                    // counts.
                    inward += Dot(Cross(p1 - p0, p2 - p0), away) <= 0.0 ? 1 : 0;
                }
                EXPECT_EQ(inward, 0u);
            }
        }
    }
}

TEST_F(ForgeMeshesTest, NoVertexSitsAtTheOrigin) {
    // The blob divides each vertex's twist by the root of its distance.
    for (const MeshCase& c : kCases) {
        for (const EbrSubMesh& subMesh : Mesh(c.file)) {
            // An empty sub-mesh keeps the value 1e30 and passes this test; other tests catch empty
            // meshes.
            double nearest = 1e30;
            for (const Vec3& p : subMesh.positions) {
                nearest = std::min(nearest, Length(p));
            }
            EXPECT_GT(nearest, 1.0) << c.file << " " << subMesh.name;
        }
    }
}

TEST_F(ForgeMeshesTest, SpikeballFillsTwoThirdsOfTheBlobsView) {
    ASSERT_EQ(Mesh("spikeball.ebr").size(), 1u);
    const EbrSubMesh& ball = Mesh("spikeball.ebr")[0];
    double nearest = 1e30, farthest = 0.0;
    // An axis-aligned bounding box. Each extent is a diameter, so the 160 to 200 range below fits
    // a radius of 85 to 100.
    Vec3 low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
    for (const Vec3& p : ball.positions) {
        nearest = std::min(nearest, Length(p));
        farthest = std::max(farthest, Length(p));
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // The camera sees about 287 units at the ball's distance; the ball with
    // its spikes is about two thirds of that, around a solid core.
    EXPECT_GT(farthest, 85.0);
    EXPECT_LT(farthest, 100.0);
    EXPECT_GT(nearest, 45.0);
    EXPECT_GT(farthest - nearest, 25.0);
    for (double extent : {high.x - low.x, high.y - low.y, high.z - low.z}) {
        EXPECT_GT(extent, 160.0);
        EXPECT_LT(extent, 200.0);
    }
    // Spikes, not a smooth ball: a good share of vertices stand well out of the core.
    const auto raised = std::count_if(ball.positions.begin(), ball.positions.end(),
                                      [&](Vec3 p) { return Length(p) > nearest + 10.0; });
    // With 3000 vertices, more than 300 must lie over 10 units beyond the innermost vertex.
    EXPECT_GT(raised, static_cast<std::ptrdiff_t>(ball.positions.size() / 10));
}

TEST_F(ForgeMeshesTest, RarkubeFillsHalfTheGlowViewWhileItSpins) {
    double bottom = 1e30, top = -1e30, widest = 0.0;
    for (const EbrSubMesh& subMesh : Mesh("rarkube.ebr")) {
        for (const Vec3& p : subMesh.positions) {
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
            // The largest distance from the z axis bounds the cube at every angle about z, so
            // twice that distance is its widest on-screen span in x and y.
            widest = std::max(widest, std::hypot(p.x, p.y));
        }
    }
    // About 129 units are visible at the origin; the cube stands about half
    // of that, and turned by 45 degrees about z it still stays on screen.
    EXPECT_GT(top - bottom, 58.0);
    EXPECT_LT(top - bottom, 72.0);
    EXPECT_LT(2.0 * widest, 100.0);
}

TEST_F(ForgeMeshesTest, SmoothPartsShareVerticesAndFacetsDoNot) {
    auto duplicates = [](const EbrSubMesh& subMesh) {
        // The count is of positions equal to one seen earlier, so a point that appears three times
        // counts twice.
        std::set<std::tuple<double, double, double>> seen;
        std::size_t repeated = 0;
        for (const Vec3& p : subMesh.positions) {
            repeated += seen.emplace(p.x, p.y, p.z).second ? 0 : 1;
        }
        return repeated;
    };
    for (const MeshCase& c : kCases) {
        for (const EbrSubMesh& subMesh : Mesh(c.file)) {
            // A flat-faced cube, for example, has 8 corners spread over 24 vertices, which gives
            // 16 repeats, more than the 12 required.
            if (subMesh.name == "frame") {
                // Flat facets keep their own vertices, so edges stay crisp.
                EXPECT_GT(duplicates(subMesh), subMesh.positions.size() / 2) << subMesh.name;
            } else {
                EXPECT_EQ(duplicates(subMesh), 0u) << c.file << " " << subMesh.name;
            }
        }
    }
}

TEST_F(ForgeMeshesTest, TextureCoordinatesStayInTheUnitSquare) {
    for (const MeshCase& c : kCases) {
        for (const EbrSubMesh& subMesh : Mesh(c.file)) {
            std::size_t outside = 0;
            for (const auto& uv : subMesh.uvs) {
                // isfinite rejects NaN and infinities, which the range comparisons alone would let
                // through, since every comparison with NaN is false.
                outside += (std::isfinite(uv[0]) && std::isfinite(uv[1]) && uv[0] >= 0.0f && uv[0] <= 1.0f &&
                            uv[1] >= 0.0f && uv[1] <= 1.0f)
                               ? 0
                               : 1;
            }
            EXPECT_EQ(outside, 0u) << c.file << " " << subMesh.name;
        }
    }
}

TEST_F(ForgeMeshesTest, TheShowsLoaderReadsThemWithOutwardNormals) {
    std::vector<std::string> messages;
    // Message boxes are recorded instead of shown, so a loader complaint turns into a test failure
    // rather than a dialog.
    platform::SetMessageBoxHook([&](const std::string& caption, const std::string& text) {
        messages.push_back(caption + ": " + text);
    });
    for (const MeshCase& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::vector<EbrSubMesh>& expected = Mesh(c.file);
        ::Mesh mesh((directory / "a" / c.file).c_str());
        ASSERT_EQ(mesh.subMeshCount, static_cast<std::int32_t>(expected.size()));
        for (std::size_t s = 0; s < expected.size(); ++s) {
            const SubMesh& loaded = *mesh.subMeshes[s];
            const EbrSubMesh& subMesh = expected[s];
            ASSERT_EQ(loaded.vertexCount, static_cast<std::int32_t>(subMesh.positions.size()));
            ASSERT_EQ(loaded.triangleCount, static_cast<std::int32_t>(subMesh.triangles.size()));
            // Smooth normals of unit length; on the round parts each leans away
            // from its piece's middle, as lighting and sphere mapping expect.
            std::size_t badLength = 0, inward = 0;
            const bool starShaped = kStarShaped.count(subMesh.name) > 0;
            for (const auto& piece : Pieces(subMesh)) {
                std::set<std::int32_t> vertices;
                // The centre here is the mean of the piece's distinct vertices, each counted once,
                // unlike the face-weighted centre in EveryPieceFacesOutwards.
                Vec3 centre;
                for (std::size_t i : piece) {
                    vertices.insert(subMesh.triangles[i].begin(), subMesh.triangles[i].end());
                }
                for (std::int32_t v : vertices) {
                    centre = centre + subMesh.positions[static_cast<std::size_t>(v)];
                }
                const double scale = 1.0 / static_cast<double>(vertices.size());
                centre = {centre.x * scale, centre.y * scale, centre.z * scale};
                for (std::int32_t v : vertices) {
                    const Float3 n = loaded.normals[v];
                    const Vec3 normal{n.x, n.y, n.z};
                    badLength += std::fabs(Length(normal) - 1.0) > 1e-3 ? 1 : 0;
                    if (starShaped) {
                        // Each vertex normal must lean away from its piece's centre. A normal
                        // tangent to that direction counts as inward.
                        inward += Dot(normal, subMesh.positions[static_cast<std::size_t>(v)] - centre) <= 0.0
                                      ? 1
                                      : 0;
                    }
                }
            }
            EXPECT_EQ(badLength, 0u) << subMesh.name;
            EXPECT_EQ(inward, 0u) << subMesh.name;
        }
    }
    // The hook is removed before the check, so its captured list is not used after the test.
    platform::SetMessageBoxHook(nullptr);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

TEST_F(ForgeMeshesTest, TwoRunsWriteTheSameBytes) {
    // A second run in the same process writes into "b", so any source of run-to-run variation
    // shows up as a byte difference.
    ASSERT_TRUE(forge::MakeMeshes(directory / "b"));
    for (const MeshCase& c : kCases) {
        EXPECT_TRUE(testsupport::ReadFile(directory / "b" / c.file) == files[c.file]) << c.file;
    }
}

TEST_F(ForgeMeshesTest, UnwritableFolderIsReportedAsFailure) {
    testing::internal::CaptureStderr();
    // The parent folder "missing" is never created, so writing the first mesh has to fail; the
    // error message must name spikeball.ebr.
    const bool made = forge::MakeMeshes(directory / "missing" / "folder");
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(made);
    EXPECT_NE(message.find("spikeball.ebr"), std::string::npos) << message;
}

}  // namespace
