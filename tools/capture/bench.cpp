/*
 * Summarises per-row frame timings and writes the benchmark report either as an aligned text table
 * or as JSON. Summarise turns a row's raw frame times into a count, a median, a nearest-rank 99th
 * percentile and a rate. Both formatters call it once for each row, then list the loading stages
 * and their total. Each formatted piece goes through a fixed 256-byte buffer, so longer pieces are
 * cut short.
 */
#include "capture/bench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace capture {

// An empty list gives frames 0 and leaves every other statistic at zero. A copy is sorted so the
// caller's order is kept.
RowStats Summarise(const std::vector<double>& frameMs) {
    RowStats stats;
    stats.frames = static_cast<int>(frameMs.size());
    if (frameMs.empty()) {
        return stats;
    }
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // With n=4, the median is the mean of sorted[1] and sorted[2]. With n=5, it is sorted[2].
    stats.medianMs = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    // Nearest rank: for n=120, ceil(118.8)=119, which picks sorted[118]. Clamping to 1..n keeps
    // the index in range; n=1 picks sorted[0].
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    stats.p99Ms = sorted[std::clamp<std::size_t>(rank, 1, n) - 1];
    const double total = std::accumulate(sorted.begin(), sorted.end(), 0.0);
    // 120 frames totalling 2000 ms give 60 fps. A zero total gives 0 rather than dividing by zero.
    stats.framesPerSecond = total > 0.0 ? static_cast<double>(n) * 1000.0 / total : 0.0;
    return stats;
}

namespace {

// snprintf truncates output beyond 255 characters and always ends it with a terminator.
std::string Printf(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += Printf("\\u%04x", static_cast<unsigned>(c));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string FormatBenchTable(const BenchReport& report) {
    std::string out = Printf(
        "Rendering at %d x %d, clocks %d fps apart; %d frames a row, free-running, after %d unmeasured\n",
        report.width, report.height, report.fps, kBenchFrames, kBenchWarmUpFrames);
    out += Printf("%4s  %-15s  %-22s  %6s  %9s  %9s  %9s\n", "row", "window (ms)", "draws", "frames",
                  "median ms", "p99 ms", "fps");
    for (const RowTiming& row : report.rows) {
        const RowStats stats = Summarise(row.frameMs);
        out += Printf("%4d  %6u - %6u  %-22s  %6d  %9.2f  %9.2f  %9.1f\n", row.row, row.from, row.to,
                      row.effects.c_str(), stats.frames, stats.medianMs, stats.p99Ms, stats.framesPerSecond);
    }
    out += "\nLoading, by stage:\n";
    for (const StageTiming& stage : report.loading) {
        out += Printf("  %-16s %9.1f ms\n", stage.stage.c_str(), stage.ms);
    }
    out += Printf("  %-16s %9.1f ms\n", "total", report.loadingTotalMs);
    return out;
}

std::string FormatBenchJson(const BenchReport& report) {
    std::string out = "{\n";
    out += Printf("  \"width\": %d,\n  \"height\": %d,\n  \"fps\": %d,\n", report.width, report.height,
                  report.fps);
    out += Printf("  \"frames_per_row\": %d,\n  \"warm_up_frames\": %d,\n", kBenchFrames, kBenchWarmUpFrames);
    out += "  \"rows\": [";
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        const RowTiming& row = report.rows[i];
        const RowStats stats = Summarise(row.frameMs);
        // A newline before the first item and a comma before each later one means the list never
        // ends in a trailing comma.
        out += i == 0 ? "\n" : ",\n";
        out += Printf("    {\"row\": %d, \"from_ms\": %u, \"to_ms\": %u, ", row.row, row.from, row.to);
        out += "\"draws\": " + JsonString(row.effects) + ", ";
        out += Printf("\"frames\": %d, \"median_ms\": %.3f, \"p99_ms\": %.3f, \"fps\": %.1f}", stats.frames,
                      stats.medianMs, stats.p99Ms, stats.framesPerSecond);
    }
    out += "\n  ],\n  \"loading\": {\n    \"stages\": [";
    for (std::size_t i = 0; i < report.loading.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += "      {\"stage\": " + JsonString(report.loading[i].stage) +
               Printf(", \"ms\": %.1f}", report.loading[i].ms);
    }
    out += Printf("\n    ],\n    \"total_ms\": %.1f\n  }\n}\n", report.loadingTotalMs);
    return out;
}

}  // namespace capture
