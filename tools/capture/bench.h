// The per-row benchmark: timings and how they are reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

constexpr int kBenchFrames = 120;       // measured frames a row
constexpr int kBenchWarmUpFrames = 10;  // drawn first and not measured: the GL driver compiles its state then

struct RowTiming {
    int row = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::string effects;
    std::vector<double> frameMs;  // each measured frame, drawing until GL has finished
};

struct RowStats {
    int frames = 0;
    double medianMs = 0.0;
    double p99Ms = 0.0;            // nearest rank
    double framesPerSecond = 0.0;  // frames over their total time
};
RowStats Summarise(const std::vector<double>& frameMs);

struct StageTiming {
    std::string stage;
    double ms = 0.0;
};

struct BenchReport {
    int width = 0;
    int height = 0;
    int fps = 0;
    std::vector<RowTiming> rows;
    std::vector<StageTiming> loading;  // the window first, then the loading stages in order
    double loadingTotalMs = 0.0;
};

std::string FormatBenchTable(const BenchReport& report);
std::string FormatBenchJson(const BenchReport& report);

}  // namespace capture
