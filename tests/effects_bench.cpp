// The effects' per-frame CPU work: the blob's deformation with its normals on
// a 5000-vertex model, and one frame of star movement. No GL is involved.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/mesh.h"
#include "effects/morphing_blob.h"
#include "effects/star_field.h"
#include "effects/star_field_testing.h"
#include "support/headless_gl.h"

namespace {

// Appends the raw bytes of any object to out in host byte order; SpikyBall builds its whole model
// file from these appends.
void Put(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// A spiky ball: rings × segments vertices on a sphere whose radius jumps
// between 60 and 100, closed into a triangle grid.
std::vector<std::uint8_t> SpikyBall(int rings, int segments) {
    std::vector<std::uint8_t> out;
    const std::int32_t vertexCount = rings * segments;
    // Each of the rings - 1 bands between neighbouring rings holds segments quads of two
    // triangles, so 50 rings by 100 segments gives 49 * 100 * 2 = 9800 triangles.
    const std::int32_t triangleCount = (rings - 1) * segments * 2;
    const std::int32_t header[4] = {1, vertexCount, triangleCount, 0};
    Put(out, header, sizeof header);
    for (int ring = 0; ring < rings; ++ring) {
        // The half-ring offset keeps every ring off the poles, so no ring collapses to a single
        // point.
        const double theta = M_PI * (ring + 0.5) / rings;
        for (int segment = 0; segment < segments; ++segment) {
            const double phi = 2.0 * M_PI * segment / segments;
            // Every fourth diagonal of (ring + segment) is pushed out to 100; for example ring 0
            // segment 0 and ring 1 segment 3 are spikes.
            const double radius = ((ring + segment) % 4 == 0) ? 100.0 : 60.0;
            const float v[5] = {static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
                                static_cast<float>(radius * std::cos(theta)),
                                static_cast<float>(radius * std::sin(theta) * std::sin(phi)), 0.0f, 0.0f};
            Put(out, v, sizeof v);
        }
    }
    for (int ring = 0; ring + 1 < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            const std::int32_t a = ring * segments + segment;
            // The modulo wraps the last segment back to segment 0, closing each ring into a loop.
            const std::int32_t b = ring * segments + (segment + 1) % segments;
            const std::int32_t c = a + segments;
            const std::int32_t d = b + segments;
            // The quad between a ring and the next is split as a-c-b and b-c-d.
            const std::int32_t t[6] = {a, c, b, b, c, d};
            Put(out, t, sizeof t);
        }
    }
    return out;
}

void BM_BlobDeformWithNormals(benchmark::State& state) {
    testsupport::TempDir dir;
    const auto path = dir / "ball.ebr";
    // 50 rings by 100 segments gives the 5000 vertices the check below expects.
    testsupport::WriteFile(path, SpikyBall(50, 100));
    Mesh deformed(path.c_str());
    Mesh base(path.c_str());
    // A model that loads wrongly skips the benchmark instead of timing work on the wrong data.
    if (deformed.subMeshCount != 1 || deformed.subMeshes[0]->vertexCount != 5000) {
        state.SkipWithError("the benchmark model did not load");
        return;
    }
    std::vector<float> distanceRoots(5000);
    std::vector<Float3> twistAngles(5000);
    std::int32_t time = 9500;
    for (auto _ : state) {
        const bool done =
            DeformBlob(time, deformed, base, distanceRoots.data(), twistAngles.data(), 0.00001f);
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
        // Time starts at 9500 and moves 16 per iteration, so each call sees a new frame time.
        time += 16;
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_BlobDeformWithNormals)->Unit(benchmark::kMicrosecond);

void BM_StarFrame(benchmark::State& state) {
    std::vector<Star> stars(kStarCount);
    // A fixed random state and last step time make InitStars and the steps alike on every run.
    SetRandomState(1);
    SetLastStepTime(0);
    InitStars(stars.data());
    std::uint32_t now = 0;
    for (auto _ : state) {
        now += 16;  // a frame at about 60 Hz: one or two steps
        StepStars(now, stars.data());
        benchmark::ClobberMemory();
    }
    // Items are counted per star, so the report gives stars moved per second.
    state.SetItemsProcessed(state.iterations() * kStarCount);
}
BENCHMARK(BM_StarFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
