/*
 * Twists a copy of a model towards a time-driven set of angles and draws it sphere-mapped.
 * DeformBlob reads the base mesh's first sub-mesh and turns each vertex about x, then y, then z,
 * by angles scaled down with the root of the vertex's distance from the origin. It writes the
 * result into the deformed mesh and recomputes its normals; the caller supplies scratch arrays
 * holding one root and one angle triple per vertex. SaveBlobShape and RestoreBlobShape copy the
 * positions and normals that deformation changes, so a shape can be put back later.
 */
#include "effects/morphing_blob.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "effects/sphere_map.h"
#include "platform/gl.h"

// Every stored value is rounded to float on its own: the blob's shape must not
// depend on the compiler fusing or widening the arithmetic.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not be kept in wider registers");
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace {

// Held as double but filled from float-rounded values, so the products below use float-precision
// factors in double arithmetic.
struct SineCosine {
    double c;
    double s;
};

// Angles are in radians; cos and sin are each rounded to float before use.
SineCosine Angle(float a) {
    return {static_cast<float>(std::cos(static_cast<double>(a))),
            static_cast<float>(std::sin(static_cast<double>(a)))};
}

// Only the first sub-mesh is deformed, so only it needs to exist.
bool HasFirstSubMesh(const Mesh& mesh) {
    return mesh.subMeshCount >= 1 && mesh.subMeshes != nullptr && mesh.subMeshes[0] != nullptr &&
           mesh.subMeshes[0]->positions != nullptr;
}

// One angle's move towards the shared target, damped by the distance's root.
float TwistTowards(float angle, float target, double root, float weight) {
    // Example: angle 0, target 1, root 100 and weight 0.001 give 0 + (1 / 100) × 100000 × 0.001 =
    // 1.
    return static_cast<float>(angle + ((static_cast<double>(target) - angle) / root) * 100000.0 * weight);
}

}  // namespace

// Example: a = π/2 turns (0, 1, 0) into about (0, 0, 1).
Float3 RotateX(Float3 v, float a) {
    const SineCosine r = Angle(a);
    const double y = v.y;
    const double z = v.z;
    return {v.x, static_cast<float>(y * r.c - z * r.s), static_cast<float>(y * r.s + z * r.c)};
}

// Example: a = π/2 turns (1, 0, 0) into about (0, 0, 1).
Float3 RotateY(Float3 v, float a) {
    const SineCosine r = Angle(a);
    const double x = v.x;
    const double z = v.z;
    return {static_cast<float>(x * r.c - z * r.s), v.y, static_cast<float>(x * r.s + z * r.c)};
}

// The signs here turn the other way: a = π/2 takes (1, 0, 0) to about (0, −1, 0).
Float3 RotateZ(Float3 v, float a) {
    const SineCosine r = Angle(a);
    const double x = v.x;
    const double y = v.y;
    return {static_cast<float>(x * r.c + y * r.s), static_cast<float>(y * r.c - x * r.s), v.z};
}

Float3 BlobTargetAngles(std::int32_t time) {
    // time is in milliseconds; 1000 gives t = 20 and targets of about (−9.84, 11.82, 8.78)
    // radians.
    const float t = static_cast<float>(time / 50.0);
    return {static_cast<float>(13.0 * std::sin(0.2 * t)), static_cast<float>(13.0 * std::sin(0.1 * t)),
            static_cast<float>(13.0 * std::sin(0.12 * t))};
}

bool DeformBlob(std::int32_t time, Mesh& deformed, const Mesh& base, float* distanceRoots,
                Float3* twistAngles, float weight) {
    if (!HasFirstSubMesh(deformed)) {
        return false;
    }
    SubMesh& s = *deformed.subMeshes[0];
    const std::int32_t vertexCount = s.vertexCount;
    // Each scratch array must hold vertexCount entries; with no vertices they are never touched.
    if (vertexCount > 0 && (distanceRoots == nullptr || twistAngles == nullptr)) {
        return false;
    }
    // A base with fewer vertices than the deformed mesh is not its twin: the
    // shape is left as it is rather than read past the base's end.
    if (vertexCount > 0 && HasFirstSubMesh(base) && base.subMeshes[0]->vertexCount >= vertexCount) {
        const SubMesh& b = *base.subMeshes[0];
        // Distances from the current shape; rotations keep them, so they equal the base's.
        for (std::int32_t i = 0; i < vertexCount; ++i) {
            const Float3 p = s.positions[i];
            const float q =
                static_cast<float>((static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y) +
                                   static_cast<double>(p.z) * p.z);
            const float d = static_cast<float>(std::sqrt(static_cast<double>(q)));
            // Stored as the root of the distance: a vertex at distance 100 stores 10, and its
            // twist is divided by 10.
            distanceRoots[i] = static_cast<float>(std::sqrt(static_cast<double>(d)));
            // Reset on every call, so each twist starts from zero and equals (target / root) ×
            // 100000 × weight.
            twistAngles[i] = Float3{0.0f, 0.0f, 0.0f};
        }

        const Float3 target = BlobTargetAngles(time);
        for (std::int32_t i = 0; i < vertexCount; ++i) {
            const double root = distanceRoots[i];
            if (root == 0.0) {
                // A vertex at the origin has no distance to divide by; it stays put.
                s.positions[i] = b.positions[i];
                continue;
            }
            Float3& twist = twistAngles[i];
            twist.x = TwistTowards(twist.x, target.x, root, weight);
            twist.y = TwistTowards(twist.y, target.y, root, weight);
            twist.z = TwistTowards(twist.z, target.z, root, weight);
            // Applied to the base position rather than the current one, so turns never build up
            // across frames.
            s.positions[i] = RotateZ(RotateY(RotateX(b.positions[i], twist.x), twist.y), twist.z);
        }
    }
    // Run even when the shape was left alone, so the normals always match the positions.
    deformed.RecomputeNormals();
    return true;
}

void DrawMorphingBlob(std::int32_t time, Mesh& deformed, Mesh& base, float* distanceRoots,
                      Float3* twistAngles, GLWrapper::Texture envTexture, float weight) {
    if (!DeformBlob(time, deformed, base, distanceRoots, twistAngles, weight)) {
        return;
    }

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The aspect here is the float nearest 4/3, unlike the glowing model's.
    gluPerspective(45.0, static_cast<double>(4.0f / 3.0f), 1.0, 1000.0);

    // The model stands still; only its shape moves.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(200.0, 200.0, 200.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    envTexture.Bind();
    EnableSphereMap();
    deformed.Draw();
    envTexture.Unbind();
    DisableSphereMap();
}

// Keeps one vector of positions and one of normals per sub-mesh, empty where the sub-mesh or its
// array is missing; texture coordinates and indices are not saved, since deformation leaves them
// alone.
BlobShape SaveBlobShape(const Mesh& deformed) {
    BlobShape shape;
    for (std::int32_t i = 0; i < deformed.subMeshCount && deformed.subMeshes != nullptr; ++i) {
        const SubMesh* sub = deformed.subMeshes[i];
        const std::size_t count =
            sub != nullptr ? static_cast<std::size_t>(std::max(sub->vertexCount, 0)) : 0;
        auto copy = [count](const Float3* from) {
            return from != nullptr ? std::vector<Float3>(from, from + count) : std::vector<Float3>{};
        };
        shape.positions.push_back(copy(sub != nullptr ? sub->positions : nullptr));
        shape.normals.push_back(copy(sub != nullptr ? sub->normals : nullptr));
    }
    return shape;
}

void RestoreBlobShape(const BlobShape& shape, Mesh& deformed) {
    for (std::int32_t i = 0; i < deformed.subMeshCount && deformed.subMeshes != nullptr; ++i) {
        SubMesh* sub = deformed.subMeshes[i];
        const auto index = static_cast<std::size_t>(i);
        // A shape saved from a mesh with fewer sub-meshes restores only the sub-meshes it has.
        if (sub == nullptr || index >= shape.positions.size()) {
            continue;
        }
        const auto count = static_cast<std::size_t>(std::max(sub->vertexCount, 0));
        auto put = [count](const std::vector<Float3>& from, Float3* to) {
            // A vector whose size differs from the sub-mesh's vertex count is skipped, so a shape
            // taken from another mesh never writes past the end of an array.
            if (to != nullptr && from.size() == count) {
                std::copy(from.begin(), from.end(), to);
            }
        };
        put(shape.positions[index], sub->positions);
        put(shape.normals[index], sub->normals);
    }
}
