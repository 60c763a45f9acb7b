/*
 * Loads a triangle model from an EBR file and draws it with GL client arrays. The constructor
 * reads the whole file and lets CheckBlocks walk and validate every block; only then does
 * BuildSubMesh build one SubMesh per block, with arrays sized from counts already checked. Normals
 * are computed from the positions and never read. Copy makes an independent deep copy, and
 * RecomputeNormals refreshes the normals after positions change. A file that fails to load leaves
 * no sub-meshes, so Draw and the destructor do nothing.
 */
#include "assets/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "assets/byte_reader.h"
#include "platform/files.h"
#include "platform/gl.h"
#include "platform/system.h"

namespace {

// Per block: vertex count, triangle count and name length, each an i32; this is the smallest a
// block can be.
constexpr std::size_t kBlockHeaderSize = 12;
// x, y, z, u and v as five floats.
constexpr std::size_t kVertexRecordSize = 20;
// Three i32 vertex indices.
constexpr std::size_t kTriangleRecordSize = 12;
// glDrawElements takes 3 × triangleCount as a signed int.
constexpr std::int32_t kMaxTriangles = std::numeric_limits<std::int32_t>::max() / 3;

// Where one block's records lie in the file, once they have been checked.
struct BlockRecords {
    std::int32_t vertexCount = 0;
    std::int32_t triangleCount = 0;
    const std::uint8_t* vertices = nullptr;
    const std::uint8_t* triangles = nullptr;
};

// Walks every block header without allocating anything from the file's
// numbers: each count and name length must fit the bytes that remain, and
// every index must name a vertex of its own block. False for a damaged file.
bool CheckBlocks(const std::vector<std::uint8_t>& bytes, std::vector<BlockRecords>& blocks) {
    assets::ByteReader reader(bytes);
    std::int32_t subMeshCount = 0;
    // Bounding the count by 12-byte headers keeps the resize below small: a 1000-byte file allows
    // at most 996 / 12 = 83 blocks.
    if (!reader.ReadI32(subMeshCount) || !reader.HasRecords(subMeshCount, kBlockHeaderSize)) {
        return false;
    }
    blocks.resize(static_cast<std::size_t>(subMeshCount));
    for (BlockRecords& block : blocks) {
        std::int32_t nameLength = 0;
        if (!reader.ReadI32(block.vertexCount) || !reader.ReadI32(block.triangleCount) ||
            !reader.ReadI32(nameLength)) {
            return false;
        }
        // The name is never used, so a long one is simply stepped over.
        if (nameLength < 0 || !reader.Skip(static_cast<std::size_t>(nameLength))) {
            return false;
        }
        if (!reader.HasRecords(block.vertexCount, kVertexRecordSize)) {
            return false;
        }
        // Cannot fail after HasRecords; the records are only located here and are decoded later by
        // BuildSubMesh.
        block.vertices = reader.Take(static_cast<std::size_t>(block.vertexCount) * kVertexRecordSize);
        // kMaxTriangles is 715827882, so 3 × triangleCount still fits the int that glDrawElements
        // takes.
        if (block.triangleCount > kMaxTriangles ||
            !reader.HasRecords(block.triangleCount, kTriangleRecordSize)) {
            return false;
        }
        const std::size_t triangleBytes = static_cast<std::size_t>(block.triangleCount) * kTriangleRecordSize;
        block.triangles = reader.Take(triangleBytes);
        // A second reader over the triangle bytes alone, so checking the indices does not move the
        // main cursor.
        assets::ByteReader indices(block.triangles, triangleBytes);
        for (std::int64_t i = 0; i < std::int64_t{block.triangleCount} * 3; ++i) {
            std::int32_t index = 0;
            // Every index must lie in [0, vertexCount): ComputeNormals and glDrawElements both
            // rely on this to stay inside the block's arrays.
            if (!indices.ReadI32(index) || index < 0 || index >= block.vertexCount) {
                return false;
            }
        }
    }
    return !reader.Failed();
}

// Decodes one checked block into a new SubMesh owned by the caller; the reads cannot fail because
// CheckBlocks measured the same bytes, so their results are not tested.
SubMesh* BuildSubMesh(const BlockRecords& block) {
    auto* subMesh = new SubMesh(block.vertexCount, block.triangleCount);
    assets::ByteReader vertices(block.vertices,
                                static_cast<std::size_t>(block.vertexCount) * kVertexRecordSize);
    for (std::int32_t j = 0; j < block.vertexCount; ++j) {
        Float3& p = subMesh->positions[j];
        vertices.ReadF32(p.x);
        vertices.ReadF32(p.y);
        vertices.ReadF32(p.z);
        // u and v sit side by side, at 2j and 2j + 1.
        vertices.ReadF32(subMesh->texCoords[2 * j]);
        vertices.ReadF32(subMesh->texCoords[2 * j + 1]);
    }
    assets::ByteReader triangles(block.triangles,
                                 static_cast<std::size_t>(block.triangleCount) * kTriangleRecordSize);
    for (std::int64_t i = 0; i < std::int64_t{block.triangleCount} * 3; ++i) {
        triangles.ReadI32(subMesh->indices[i]);
    }
    subMesh->ComputeNormals();
    return subMesh;
}

}  // namespace

// Example: (1, 0, 0) × (0, 1, 0) = (0, 0, 1).
Float3 CrossProduct(Float3 a, Float3 b) {
    // Products of two floats are exact in double, so each component is the
    // difference of exact products rounded once to float.
    return Float3{
        static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
        static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
        static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x),
    };
}

// Negative counts are clamped to 0. new[] of zero elements still returns a non-null pointer, so
// every array can be deleted; allocation failure throws, as plain new does.
SubMesh::SubMesh(std::int32_t vertexCount, std::int32_t triangleCount)
    : vertexCount(vertexCount < 0 ? 0 : vertexCount), triangleCount(triangleCount < 0 ? 0 : triangleCount) {
    const auto vertices = static_cast<std::size_t>(this->vertexCount);
    const auto triangles = static_cast<std::size_t>(this->triangleCount);
    positions = new Float3[vertices];
    normals = new Float3[vertices];
    texCoords = new float[2 * vertices];
    indices = new std::int32_t[3 * triangles];
}

SubMesh::~SubMesh() {
    delete[] positions;
    delete[] normals;
    delete[] texCoords;
    delete[] indices;
}

void SubMesh::ComputeNormals() {
    for (std::int32_t j = 0; j < vertexCount; ++j) {
        normals[j] = Float3{};
    }
    // Each triangle adds its unnormalised face normal to all three of its corners; the indices
    // must already be in range.
    for (std::int32_t k = 0; k < triangleCount; ++k) {
        const std::int32_t i0 = indices[3 * k];
        const std::int32_t i1 = indices[3 * k + 1];
        const std::int32_t i2 = indices[3 * k + 2];
        const Float3 p0 = positions[i0];
        const Float3 p1 = positions[i1];
        const Float3 p2 = positions[i2];
        const Float3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const Float3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        // Not normalised: each face weighs in proportion to its area.
        const Float3 n = CrossProduct(e1, e2);
        for (const std::int32_t i : {i0, i1, i2}) {
            normals[i].x += n.x;
            normals[i].y += n.y;
            normals[i].z += n.z;
        }
    }
    for (std::int32_t j = 0; j < vertexCount; ++j) {
        Float3& n = normals[j];
        // The squared length is summed in double and rounded once: a sum of (3, 4, 0) gives length
        // 5 and the normal (0.6, 0.8, 0).
        const auto s = static_cast<float>(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y +
                                          static_cast<double>(n.z) * n.z);
        const float len = std::sqrt(s);
        // A vertex of no triangle or only degenerate ones has no direction;
        // it still gets a unit normal so GL never normalises zero or NaN.
        if (!(len > 0.0f) || !std::isfinite(len)) {
            n = Float3{0.0f, 0.0f, 1.0f};
            continue;
        }
        n.x /= len;
        n.y /= len;
        n.z /= len;
    }
}

Mesh::Mesh(const char* path) {
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes)) {
        platform::MessageBoxA(nullptr, "Error: .ebr file not found", path != nullptr ? path : "",
                              platform::MB_OK);
        return;
    }
    std::vector<BlockRecords> blocks;
    if (!CheckBlocks(bytes, blocks)) {
        platform::MessageBoxA(nullptr, "Error: .ebr file is damaged", path, platform::MB_OK);
        return;
    }
    // On either failure above, subMeshCount stays 0 and subMeshes stays null.
    subMeshCount = static_cast<std::int32_t>(blocks.size());
    // A file of zero blocks leaves subMeshes null instead of allocating an empty array.
    subMeshes = blocks.empty() ? nullptr : new SubMesh*[blocks.size()];
    for (std::size_t s = 0; s < blocks.size(); ++s) {
        subMeshes[s] = BuildSubMesh(blocks[s]);
    }
}

// Every entry is deleted; deleting a null entry does nothing.
Mesh::~Mesh() {
    for (std::int32_t s = 0; s < subMeshCount; ++s) {
        delete subMeshes[s];
    }
    delete[] subMeshes;
}

void Mesh::Draw() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (std::int32_t s = 0; s < subMeshCount; ++s) {
        const SubMesh& subMesh = *subMeshes[s];
        // Stride 0 means tightly packed: three floats for each position and normal, two for each
        // texture coordinate.
        glVertexPointer(3, GL_FLOAT, 0, subMesh.positions);
        glNormalPointer(GL_FLOAT, 0, subMesh.normals);
        glTexCoordPointer(2, GL_FLOAT, 0, subMesh.texCoords);
        // Indices are stored as int32 and passed as GL_UNSIGNED_INT; CheckBlocks made them all
        // non-negative, so the bits mean the same.
        glDrawElements(GL_TRIANGLES, 3 * subMesh.triangleCount, GL_UNSIGNED_INT, subMesh.indices);
    }
    // Disabled again so that later drawing does not read these arrays.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Built with the private default constructor, so the copy starts empty and stays empty when the
// source is empty.
std::unique_ptr<Mesh> Mesh::Copy() const {
    std::unique_ptr<Mesh> copy(new Mesh);
    if (subMeshCount <= 0 || subMeshes == nullptr) {
        return copy;
    }
    // Value-initialised, so a slot skipped for a null source stays null and the destructor's
    // delete of it does nothing.
    copy->subMeshes = new SubMesh*[static_cast<std::size_t>(subMeshCount)]();
    copy->subMeshCount = subMeshCount;
    for (std::int32_t s = 0; s < subMeshCount; ++s) {
        const SubMesh* from = subMeshes[s];
        if (from == nullptr) {
            continue;
        }
        // The constructor sizes the arrays from the source's counts, which are already
        // non-negative, so the copies below fill them exactly.
        auto* to = new SubMesh(from->vertexCount, from->triangleCount);
        const auto vertices = static_cast<std::size_t>(to->vertexCount);
        std::copy(from->positions, from->positions + vertices, to->positions);
        std::copy(from->normals, from->normals + vertices, to->normals);
        std::copy(from->texCoords, from->texCoords + 2 * vertices, to->texCoords);
        std::copy(from->indices, from->indices + 3 * static_cast<std::size_t>(to->triangleCount),
                  to->indices);
        copy->subMeshes[s] = to;
    }
    return copy;
}

// Each sub-mesh must be present; its normals are recalculated from the current positions, as
// needed after a deformation.
void Mesh::RecomputeNormals() {
    for (std::int32_t s = 0; s < subMeshCount; ++s) {
        subMeshes[s]->ComputeNormals();
    }
}
