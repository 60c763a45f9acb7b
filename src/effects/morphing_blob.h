// The morphing blob: the first sub-mesh of a model twisted about the origin,
// each vertex by three angles that shrink with the root of its distance, so the
// inner parts turn further than the tips. Drawn sphere-mapped.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/float3.h"
#include "assets/mesh.h"
#include "platform/texture.h"

// Turn v by the angle a (radians). RotateX turns y towards z, RotateY x towards
// z, RotateZ x towards -y.
Float3 RotateX(Float3 v, float a);
Float3 RotateY(Float3 v, float a);
Float3 RotateZ(Float3 v, float a);

// The three angles (radians) shared by all vertices at a time in milliseconds.
Float3 BlobTargetAngles(std::int32_t time);

// The CPU part of a frame: rewrites the positions of deformed's first sub-mesh
// from base's and recomputes all of deformed's normals. distanceRoots and
// twistAngles are caller-owned scratch arrays of at least V entries, V being
// the first sub-mesh's vertexCount (they may be null when V is 0). A base
// with fewer than V vertices leaves the positions as they are. Returns false,
// touching nothing, when the blob cannot be drawn at all: deformed has no
// first sub-mesh, or V > 0 and an array is missing.
bool DeformBlob(std::int32_t time, Mesh& deformed, const Mesh& base, float* distanceRoots,
                Float3* twistAngles, float weight);

// One frame: DeformBlob, then the mesh drawn from a fixed camera with envTexture
// sphere-mapped (a first sub-mesh without vertices still sets the camera and
// draws the rest). Draws nothing when DeformBlob says the blob cannot be drawn.
void DrawMorphingBlob(std::int32_t time, Mesh& deformed, Mesh& base, float* distanceRoots,
                      Float3* twistAngles, GLWrapper::Texture envTexture, float weight);

// What the blob keeps between frames: its deformed mesh's positions and
// normals, sub-mesh after sub-mesh. Seeking saves it once loading is done
// and puts it back to replay the show from its start.
struct BlobShape {
    std::vector<std::vector<Float3>> positions;
    std::vector<std::vector<Float3>> normals;
};
BlobShape SaveBlobShape(const Mesh& deformed);
// Puts a shape saved from the same mesh back (a sub-mesh whose size differs
// from the saved one is left as it is).
void RestoreBlobShape(const BlobShape& shape, Mesh& deformed);
