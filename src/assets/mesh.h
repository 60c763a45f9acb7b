// Models read from EBR files: sub-meshes of indexed triangles with positions
// and texture coordinates; smooth normals are computed, never read.
#pragma once

#include <cstdint>
#include <memory>

#include "assets/float3.h"

Float3 CrossProduct(Float3 a, Float3 b);

class SubMesh {
public:
    SubMesh(std::int32_t vertexCount, std::int32_t triangleCount);
    ~SubMesh();
    SubMesh(const SubMesh&) = delete;
    SubMesh& operator=(const SubMesh&) = delete;

    // Area-weighted smooth normals from positions and indices. A vertex whose
    // summed normal has no length (used by no triangle, or only by degenerate
    // ones) gets (0, 0, 1).
    void ComputeNormals();

    std::int32_t vertexCount = 0;
    std::int32_t triangleCount = 0;
    Float3* positions = nullptr;
    Float3* normals = nullptr;
    float* texCoords = nullptr;       // 2 per vertex, u first
    std::int32_t* indices = nullptr;  // 3 per triangle
};

class Mesh {
public:
    // Loads the file; a file that cannot be opened or does not fit its counts
    // is reported in a message box and leaves an empty mesh.
    explicit Mesh(const char* path);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    void Draw();
    void RecomputeNormals();

    // A copy of every sub-mesh's arrays (a missing sub-mesh stays missing),
    // to be changed apart from this one, on another thread if need be.
    std::unique_ptr<Mesh> Copy() const;

    std::int32_t subMeshCount = 0;
    SubMesh** subMeshes = nullptr;

private:
    Mesh() = default;
};
