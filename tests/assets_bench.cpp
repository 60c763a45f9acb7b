// The assets' CPU work: recomputing a model's normals (every frame of the
// blob), loading an EBR file and reading the GLF font (every text line).
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/glf_font.h"
#include "assets/mesh.h"
#include "support/headless_gl.h"

namespace {

// Writes the value as four bytes, least significant first.
void PutI32(std::vector<std::uint8_t>& out, std::int32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
    }
}

// Stores the float's IEEE bit pattern through the same little-endian writer.
void PutF32(std::vector<std::uint8_t>& out, float value) { PutI32(out, std::bit_cast<std::int32_t>(value)); }

// A closed-ish sphere grid of rings × segments vertices.
std::vector<std::uint8_t> Sphere(int rings, int segments) {
    std::vector<std::uint8_t> out;
    // The third header value, (rings - 1) × segments × 2, equals the number of triangles written
    // below, two for each quad: 50 rings of 100 segments give 5000 vertices and 9800 triangles.
    PutI32(out, 1);
    PutI32(out, rings * segments);
    PutI32(out, (rings - 1) * segments * 2);
    PutI32(out, 0);
    for (int ring = 0; ring < rings; ++ring) {
        const double theta = M_PI * (ring + 0.5) / rings;
        for (int segment = 0; segment < segments; ++segment) {
            const double phi = 2.0 * M_PI * segment / segments;
            // Every fourth vertex along a diagonal sticks out to radius 100, so the surface is
            // bumpy and its normals vary from vertex to vertex.
            const double radius = (ring + segment) % 4 == 0 ? 100.0 : 60.0;
            PutF32(out, static_cast<float>(radius * std::sin(theta) * std::cos(phi)));
            PutF32(out, static_cast<float>(radius * std::cos(theta)));
            PutF32(out, static_cast<float>(radius * std::sin(theta) * std::sin(phi)));
            // The last two of each vertex's five floats are written as zeros.
            PutF32(out, 0.0f);
            PutF32(out, 0.0f);
        }
    }
    for (int ring = 0; ring + 1 < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            const std::int32_t a = ring * segments + segment;
            // The segment index wraps, so the last segment's quad joins back onto the first and
            // closes the seam.
            const std::int32_t b = ring * segments + (segment + 1) % segments;
            for (std::int32_t index : {a, a + segments, b, b, a + segments, b + segments}) {
                PutI32(out, index);
            }
        }
    }
    return out;
}

void BM_RecomputeNormals(benchmark::State& state) {
    testsupport::TempDir dir;
    // range(0) is the vertex count spread over 50 rings: 5000 gives 100 segments and 50000 gives
    // 1000.
    testsupport::WriteFile(dir / "sphere.ebr", Sphere(50, static_cast<int>(state.range(0)) / 50));
    Mesh mesh((dir / "sphere.ebr").c_str());
    for (auto _ : state) {
        mesh.RecomputeNormals();
        benchmark::DoNotOptimize(mesh.subMeshes[0]->normals[0]);
    }
    // Reports throughput as vertices processed per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecomputeNormals)->Arg(5000)->Arg(50000);

void BM_LoadMesh(benchmark::State& state) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "sphere.ebr", Sphere(50, 100));
    for (auto _ : state) {
        Mesh mesh((dir / "sphere.ebr").c_str());
        benchmark::DoNotOptimize(mesh.subMeshCount);
    }
}
BENCHMARK(BM_LoadMesh);

// A 95-glyph font over a 256 × 256 image, as a text line reads it.
void BM_ReadGlfFont(benchmark::State& state) {
    std::vector<std::uint8_t> bytes;
    // Both sides are 256, and 32 to 126 covers 126 - 32 + 1 = 95 glyphs.
    for (std::int32_t value : {0, 256, 256, 32, 126, 0}) {
        PutI32(bytes, value);
    }
    // Six floats for each of the 95 glyphs, 570 in all.
    for (int k = 0; k < 95 * 6; ++k) {
        PutF32(bytes, 0.5f);
    }
    // Two bytes for each texel of the 256 × 256 image.
    bytes.insert(bytes.end(), 256 * 256 * 2, 0x80);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "font.glf", bytes);
    // Declared outside the loop so that every read reuses the same buffer.
    std::vector<std::uint8_t> texels;
    for (auto _ : state) {
        GlfFont font;
        benchmark::DoNotOptimize(ReadGlfFont(font, (dir / "font.glf").c_str(), texels));
    }
}
BENCHMARK(BM_ReadGlfFont);

}  // namespace

BENCHMARK_MAIN();
