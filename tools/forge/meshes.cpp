// The show's three models, built from code and written as EBR files:
// a spiky ball for the morphing blob, a smooth two-lobed blob that is only
// loaded, and a bevelled, stepped cube that spins in the glow scene.
// Every sub-mesh is closed and wound counter-clockwise seen from outside,
// because the show culls back faces.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "forge/forge.h"
#include "forge/write_file.h"
#include "platform/show_files.h"

namespace forge {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalized(Vec3 a) { return a * (1.0 / Length(a)); }

// ---- The EBR file ----

struct Vertex {
    float x, y, z, u, v;
};

struct SubMeshData {
    std::string name;
    std::vector<Vertex> vertices;
    std::vector<std::array<std::int32_t, 3>> triangles;
};

void PutInt(std::vector<unsigned char>& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>((bits >> shift) & 0xffu));
    }
}

void PutFloat(std::vector<unsigned char>& out, float value) {
    PutInt(out, std::bit_cast<std::int32_t>(value));
}

std::vector<unsigned char> EncodeEbr(const std::vector<SubMeshData>& subMeshes) {
    std::vector<unsigned char> out;
    PutInt(out, static_cast<std::int32_t>(subMeshes.size()));
    for (const SubMeshData& subMesh : subMeshes) {
        PutInt(out, static_cast<std::int32_t>(subMesh.vertices.size()));
        PutInt(out, static_cast<std::int32_t>(subMesh.triangles.size()));
        PutInt(out, static_cast<std::int32_t>(subMesh.name.size()));
        out.insert(out.end(), subMesh.name.begin(), subMesh.name.end());
        for (const Vertex& vertex : subMesh.vertices) {
            for (float value : {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v}) {
                PutFloat(out, value);
            }
        }
        for (const auto& triangle : subMesh.triangles) {
            for (std::int32_t index : triangle) {
                PutInt(out, index);
            }
        }
    }
    return out;
}

// Latitude and longitude of a direction as texture coordinates.
std::array<float, 2> SphericalUv(Vec3 direction) {
    const Vec3 d = Normalized(direction);
    const double u = 0.5 + std::atan2(d.z, d.x) / (2.0 * kPi);
    const double v = 0.5 - std::asin(std::clamp(d.y, -1.0, 1.0)) / kPi;
    return {static_cast<float>(u), static_cast<float>(v)};
}

// ---- Geodesic spheres: smooth, evenly spread vertices ----

struct Geodesic {
    std::vector<Vec3> directions;               // unit vectors
    std::vector<std::array<int, 3>> triangles;  // counter-clockwise from outside
    std::vector<int> icosahedronVertices;       // indices of the 12 original corners
    std::vector<int> icosahedronFaceCentres;    // indices of the 20 face centres (frequency divisible by 3)
};

// Each icosahedron face is split into frequency² triangles and the points are
// pushed onto the sphere. A point is named by its integer weights on the
// icosahedron corners, so the faces sharing an edge share its points exactly.
Geodesic MakeGeodesicSphere(int frequency) {
    const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
    const std::array<Vec3, 12> corners = {{{-1, phi, 0},
                                           {1, phi, 0},
                                           {-1, -phi, 0},
                                           {1, -phi, 0},
                                           {0, -1, phi},
                                           {0, 1, phi},
                                           {0, -1, -phi},
                                           {0, 1, -phi},
                                           {phi, 0, -1},
                                           {phi, 0, 1},
                                           {-phi, 0, -1},
                                           {-phi, 0, 1}}};
    std::array<std::array<int, 3>, 20> faces = {{{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                                 {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                                 {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                                 {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}}};
    for (auto& face : faces) {
        const Vec3 a = corners[static_cast<std::size_t>(face[0])];
        const Vec3 b = corners[static_cast<std::size_t>(face[1])];
        const Vec3 c = corners[static_cast<std::size_t>(face[2])];
        if (Dot(Cross(b - a, c - a), a + b + c) < 0.0) {
            std::swap(face[1], face[2]);
        }
    }

    Geodesic sphere;
    using Key = std::array<int, 6>;  // (corner, weight) pairs sorted by corner; unused pairs are -1
    std::map<Key, int> indexOf;
    auto pointAt = [&](const std::array<int, 3>& face, int wa, int wb, int wc) {
        std::array<std::pair<int, int>, 3> weights = {{{face[0], wa}, {face[1], wb}, {face[2], wc}}};
        std::sort(weights.begin(), weights.end());
        Key key;
        key.fill(-1);
        std::size_t used = 0;
        Vec3 sum;
        for (const auto& [corner, weight] : weights) {
            if (weight > 0) {
                key[used++] = corner;
                key[used++] = weight;
                sum = sum + corners[static_cast<std::size_t>(corner)] * weight;
            }
        }
        const auto found = indexOf.find(key);
        if (found != indexOf.end()) {
            return found->second;
        }
        const int index = static_cast<int>(sphere.directions.size());
        sphere.directions.push_back(Normalized(sum));
        indexOf.emplace(key, index);
        return index;
    };

    const int n = frequency;
    for (const auto& face : faces) {
        auto p = [&](int i, int j) { return pointAt(face, n - i - j, i, j); };
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n - i; ++j) {
                sphere.triangles.push_back({p(i, j), p(i + 1, j), p(i, j + 1)});
                if (i + j < n - 1) {
                    sphere.triangles.push_back({p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)});
                }
            }
        }
    }
    for (int corner = 0; corner < 12; ++corner) {
        sphere.icosahedronVertices.push_back(indexOf.at(Key{corner, n, -1, -1, -1, -1}));
    }
    if (n % 3 == 0) {
        for (const auto& face : faces) {
            sphere.icosahedronFaceCentres.push_back(pointAt(face, n / 3, n / 3, n / 3));
        }
    }
    return sphere;
}

// A sphere whose radius varies with direction; vertices are shared, so the
// show's normals come out smooth everywhere.
template <typename RadiusOf>
SubMeshData RadialSurface(const std::string& name, const Geodesic& sphere, Vec3 centre, RadiusOf radiusOf) {
    SubMeshData subMesh;
    subMesh.name = name;
    for (const Vec3& direction : sphere.directions) {
        const Vec3 p = centre + direction * radiusOf(direction);
        const auto uv = SphericalUv(direction);
        subMesh.vertices.push_back(
            {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), uv[0], uv[1]});
    }
    for (const auto& triangle : sphere.triangles) {
        subMesh.triangles.push_back({triangle[0], triangle[1], triangle[2]});
    }
    return subMesh;
}

// ---- spikeball.ebr ----

// A solid core of radius 58 with 32 spikes: long ones towards the 12
// icosahedron corners, shorter ones towards the 20 face centres. Tips reach
// 95, so the ball is about 190 units across from the blob's camera.
SubMeshData MakeSpikeball() {
    constexpr double kCore = 58.0;
    const Geodesic sphere = MakeGeodesicSphere(18);
    struct Spike {
        Vec3 direction;
        double height;
        double halfAngle;  // radians at the base
    };
    std::vector<Spike> spikes;
    for (int index : sphere.icosahedronVertices) {
        spikes.push_back({sphere.directions[static_cast<std::size_t>(index)], 37.0, 16.0 * kPi / 180.0});
    }
    for (int index : sphere.icosahedronFaceCentres) {
        spikes.push_back({sphere.directions[static_cast<std::size_t>(index)], 27.0, 13.0 * kPi / 180.0});
    }
    return RadialSurface("spikeball", sphere, Vec3{}, [&](Vec3 direction) {
        double radius = kCore;
        for (const Spike& spike : spikes) {
            const double angle = std::acos(std::clamp(Dot(direction, spike.direction), -1.0, 1.0));
            if (angle < spike.halfAngle) {
                // Concave flanks up to a sharp tip.
                const double f = 1.0 - angle / spike.halfAngle;
                radius += spike.height * f * f;
            }
        }
        return radius;
    });
}

// ---- slimy.ebr ----

std::vector<SubMeshData> MakeSlimy() {
    const Geodesic sphere = MakeGeodesicSphere(12);
    auto lumpy = [](double radius, double phase) {
        return [radius, phase](Vec3 d) {
            const double wobble = 0.12 * std::sin(3.0 * d.x + phase) * std::sin(2.0 * d.y + 0.4) +
                                  0.08 * std::sin(4.0 * d.z + 2.0 * d.x + phase) +
                                  0.05 * std::cos(5.0 * d.y - d.z);
            return radius * (1.0 + wobble);
        };
    };
    return {RadialSurface("slimy_a", sphere, Vec3{-22.0, 4.0, 0.0}, lumpy(45.0, 1.3)),
            RadialSurface("slimy_b", sphere, Vec3{26.0, -6.0, 8.0}, lumpy(36.0, 2.9))};
}

// ---- rarkube.ebr: a small polygon modeller for hard-edged parts ----

struct PolyMesh {
    std::vector<Vec3> points;
    std::vector<std::vector<int>> faces;  // convex, counter-clockwise seen from outside

    int Point(Vec3 p) {
        const auto key = std::make_tuple(p.x, p.y, p.z);
        const auto found = lookup.find(key);
        if (found != lookup.end()) {
            return found->second;
        }
        points.push_back(p);
        const int index = static_cast<int>(points.size()) - 1;
        lookup.emplace(key, index);
        return index;
    }

    Vec3 Centroid(const std::vector<int>& face) const {
        Vec3 sum;
        for (int index : face) {
            sum = sum + points[static_cast<std::size_t>(index)];
        }
        return sum * (1.0 / static_cast<double>(face.size()));
    }

    Vec3 Normal(const std::vector<int>& face) const {
        // Newell's method: robust for any planar polygon.
        Vec3 n;
        for (std::size_t i = 0; i < face.size(); ++i) {
            const Vec3 a = points[static_cast<std::size_t>(face[i])];
            const Vec3 b = points[static_cast<std::size_t>(face[(i + 1) % face.size()])];
            n = n + Cross(a, b);
        }
        return Normalized(n);
    }

    // Adds a face from unordered points of a convex polygon, ordered
    // counter-clockwise around the given outward direction.
    void AddFace(std::vector<int> face, Vec3 outward) {
        const Vec3 centre = Centroid(face);
        const Vec3 n = Normalized(outward);
        const Vec3 helper = std::fabs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 u = Normalized(Cross(helper, n));
        const Vec3 v = Cross(n, u);
        std::sort(face.begin(), face.end(), [&](int a, int b) {
            const Vec3 pa = points[static_cast<std::size_t>(a)] - centre;
            const Vec3 pb = points[static_cast<std::size_t>(b)] - centre;
            return std::atan2(Dot(pa, v), Dot(pa, u)) < std::atan2(Dot(pb, v), Dot(pb, u));
        });
        faces.push_back(std::move(face));
    }

    // Shrinks a rectangular face by `inset` from every edge and moves the
    // smaller face along its normal by `height` (negative digs in), joining
    // old and new outlines with side walls. Returns the moved face's index.
    std::size_t InsetExtrude(std::size_t faceIndex, double inset, double height) {
        const std::vector<int> outer = faces[faceIndex];
        const Vec3 normal = Normal(outer);
        const std::size_t count = outer.size();
        std::vector<int> inner(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Vec3 p = points[static_cast<std::size_t>(outer[i])];
            const Vec3 next = points[static_cast<std::size_t>(outer[(i + 1) % count])];
            const Vec3 previous = points[static_cast<std::size_t>(outer[(i + count - 1) % count])];
            const Vec3 moved =
                p + Normalized(next - p) * inset + Normalized(previous - p) * inset + normal * height;
            inner[i] = Point(moved);
        }
        faces[faceIndex] = inner;
        for (std::size_t i = 0; i < count; ++i) {
            faces.push_back({outer[i], outer[(i + 1) % count], inner[(i + 1) % count], inner[i]});
        }
        return faceIndex;
    }

    std::map<std::tuple<double, double, double>, int> lookup;
};

// A box with half sizes h and every edge and corner cut off by `bevel`:
// 6 faces, 12 edge strips and 8 corner triangles. Returns the mesh and the
// index of the main face for each of +x, -x, +y, -y, +z, -z.
PolyMesh MakeBevelledBox(Vec3 h, double bevel, std::array<std::size_t, 6>& mainFaces) {
    PolyMesh mesh;
    const std::array<double, 3> half = {h.x, h.y, h.z};
    // The point on the face of `axis` (towards `sign`) nearest the corner given by the other signs.
    auto corner = [&](int axis, int sign, std::array<int, 3> signs) {
        std::array<double, 3> c{};
        for (int a = 0; a < 3; ++a) {
            const auto i = static_cast<std::size_t>(a);
            c[i] = a == axis ? sign * half[i] : signs[i] * (half[i] - bevel);
        }
        return mesh.Point({c[0], c[1], c[2]});
    };
    auto unit = [](int axis, int sign) {
        Vec3 v;
        (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = sign;
        return v;
    };
    std::size_t slot = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign : {1, -1}) {
            std::vector<int> face;
            for (int s1 : {1, -1}) {
                for (int s2 : {1, -1}) {
                    std::array<int, 3> signs{};
                    signs[static_cast<std::size_t>((axis + 1) % 3)] = s1;
                    signs[static_cast<std::size_t>((axis + 2) % 3)] = s2;
                    face.push_back(corner(axis, sign, signs));
                }
            }
            mainFaces[slot++] = mesh.faces.size();
            mesh.AddFace(face, unit(axis, sign));
        }
    }
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            const int c = 3 - a - b;
            for (int sa : {1, -1}) {
                for (int sb : {1, -1}) {
                    std::vector<int> face;
                    for (int sc : {1, -1}) {
                        std::array<int, 3> signs{};
                        signs[static_cast<std::size_t>(a)] = sa;
                        signs[static_cast<std::size_t>(b)] = sb;
                        signs[static_cast<std::size_t>(c)] = sc;
                        face.push_back(corner(a, sa, signs));
                        face.push_back(corner(b, sb, signs));
                    }
                    mesh.AddFace(face, unit(a, sa) + unit(b, sb));
                }
            }
        }
    }
    for (int sx : {1, -1}) {
        for (int sy : {1, -1}) {
            for (int sz : {1, -1}) {
                const std::array<int, 3> signs = {sx, sy, sz};
                mesh.AddFace({corner(0, sx, signs), corner(1, sy, signs), corner(2, sz, signs)},
                             Vec3{static_cast<double>(sx), static_cast<double>(sy), static_cast<double>(sz)});
            }
        }
    }
    return mesh;
}

// Flat facets: every face gets its own vertices so the show's normals stay
// crisp at each edge. Texture coordinates are projected along the face's
// main axis.
SubMeshData Faceted(const std::string& name, const PolyMesh& mesh, double extent) {
    SubMeshData subMesh;
    subMesh.name = name;
    for (const auto& face : mesh.faces) {
        const Vec3 n = mesh.Normal(face);
        const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        const auto first = static_cast<std::int32_t>(subMesh.vertices.size());
        for (int index : face) {
            const Vec3 p = mesh.points[static_cast<std::size_t>(index)];
            double u, v;
            if (ax >= ay && ax >= az) {
                u = p.z, v = p.y;
            } else if (ay >= az) {
                u = p.x, v = p.z;
            } else {
                u = p.x, v = p.y;
            }
            subMesh.vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y),
                                        static_cast<float>(p.z), static_cast<float>(0.5 + u / (2.0 * extent)),
                                        static_cast<float>(0.5 - v / (2.0 * extent))});
        }
        for (std::size_t i = 1; i + 1 < face.size(); ++i) {
            subMesh.triangles.push_back(
                {first, first + static_cast<std::int32_t>(i), first + static_cast<std::int32_t>(i + 1)});
        }
    }
    return subMesh;
}

// A capsule along z: a latitude-longitude sphere whose two halves are pulled
// apart by `halfLength`, joined by a smooth cylinder.
SubMeshData MakeCapsule(const std::string& name, double radius, double halfLength, int segments, int rings) {
    SubMeshData subMesh;
    subMesh.name = name;
    auto add = [&](Vec3 p, double u, double v) {
        subMesh.vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                                    static_cast<float>(u), static_cast<float>(v)});
        return static_cast<std::int32_t>(subMesh.vertices.size() - 1);
    };
    const double totalLength = 2.0 * (halfLength + radius);
    const std::int32_t top = add({0, 0, halfLength + radius}, 0.5, 0.0);
    // Ring angles from the +z pole: the upper half ends at the equator, the
    // lower half starts there again, shifted down.
    std::vector<std::pair<double, double>> ringAngleAndShift;
    for (int r = 1; r <= rings / 2; ++r) {
        ringAngleAndShift.emplace_back(kPi * r / rings, halfLength);
    }
    for (int r = rings / 2; r < rings; ++r) {
        ringAngleAndShift.emplace_back(kPi * r / rings, -halfLength);
    }
    std::vector<std::int32_t> ringStart;
    for (const auto& [theta, shift] : ringAngleAndShift) {
        ringStart.push_back(static_cast<std::int32_t>(subMesh.vertices.size()));
        for (int s = 0; s < segments; ++s) {
            const double angle = 2.0 * kPi * s / segments;
            const Vec3 p{radius * std::sin(theta) * std::cos(angle),
                         radius * std::sin(theta) * std::sin(angle), radius * std::cos(theta) + shift};
            add(p, static_cast<double>(s) / segments, (halfLength + radius - p.z) / totalLength);
        }
    }
    const std::int32_t bottom = add({0, 0, -(halfLength + radius)}, 0.5, 1.0);
    auto at = [&](std::size_t ring, int s) { return ringStart[ring] + (s % segments); };
    for (int s = 0; s < segments; ++s) {
        subMesh.triangles.push_back({top, at(0, s), at(0, s + 1)});
    }
    for (std::size_t ring = 0; ring + 1 < ringStart.size(); ++ring) {
        for (int s = 0; s < segments; ++s) {
            subMesh.triangles.push_back({at(ring, s), at(ring + 1, s), at(ring + 1, s + 1)});
            subMesh.triangles.push_back({at(ring, s), at(ring + 1, s + 1), at(ring, s + 1)});
        }
    }
    const std::size_t last = ringStart.size() - 1;
    for (int s = 0; s < segments; ++s) {
        subMesh.triangles.push_back({bottom, at(last, s + 1), at(last, s)});
    }
    return subMesh;
}

// A bevelled cube about 65 units across: each face is sunk into a frame and
// a stepped block rises out of the hollow; smooth balls sit on the corners
// and an axle runs along z, the axis it spins about.
std::vector<SubMeshData> MakeRarkube() {
    constexpr double kHalf = 25.0;
    constexpr double kBevel = 5.0;
    std::array<std::size_t, 6> mainFaces{};
    PolyMesh frame = MakeBevelledBox({kHalf, kHalf, kHalf}, kBevel, mainFaces);
    for (std::size_t face : mainFaces) {
        frame.InsetExtrude(face, 5.0, -3.75);   // the hollow
        frame.InsetExtrude(face, 3.75, 11.25);  // the block rising out of it, 7.5 beyond the face
        frame.InsetExtrude(face, 3.75, -2.5);   // a window sunk into the block's top
    }
    std::vector<SubMeshData> subMeshes;
    subMeshes.push_back(Faceted("frame", frame, kHalf + 7.5));

    const Geodesic ball = MakeGeodesicSphere(6);
    SubMeshData corners;
    corners.name = "corners";
    for (int sx : {1, -1}) {
        for (int sy : {1, -1}) {
            for (int sz : {1, -1}) {
                const Vec3 centre =
                    Vec3{static_cast<double>(sx), static_cast<double>(sy), static_cast<double>(sz)} * 23.0;
                SubMeshData one = RadialSurface("", ball, centre, [](Vec3) { return 8.5; });
                const auto offset = static_cast<std::int32_t>(corners.vertices.size());
                corners.vertices.insert(corners.vertices.end(), one.vertices.begin(), one.vertices.end());
                for (const auto& t : one.triangles) {
                    corners.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
                }
            }
        }
    }
    subMeshes.push_back(std::move(corners));
    subMeshes.push_back(MakeCapsule("axle", 4.0, 34.0, 24, 16));
    return subMeshes;
}

bool WriteMesh(const std::filesystem::path& path, const std::vector<SubMeshData>& subMeshes) {
    const std::vector<unsigned char> bytes = EncodeEbr(subMeshes);
    return WriteFile(path, bytes.data(), bytes.size());
}

}  // namespace

bool MakeMeshes(const std::filesystem::path& dataDir) {
    return WriteMesh(InDataDir(dataDir, kSpikeballModel), {MakeSpikeball()}) &&
           WriteMesh(InDataDir(dataDir, kSlimyModel), MakeSlimy()) &&
           WriteMesh(InDataDir(dataDir, kRarkubeModel), MakeRarkube());
}

}  // namespace forge
