// A progress bar on standard error: done of total, rate, time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace capture {

class ProgressBar {
public:
    ProgressBar(std::string what, std::int64_t total, std::string unit);
    // Redraws at most four times a second, and always at the end.
    void Update(std::int64_t done);
    // Ends the bar's line.
    void Finish();

    // One bar as text, e.g. "frames [#####-----]  50%  25/50  12.5 frames/s  0:02 left".
    static std::string Format(const std::string& what, std::int64_t done, std::int64_t total, double seconds,
                              const std::string& unit);

private:
    std::string what_;
    std::int64_t total_;
    std::string unit_;
    std::int64_t done_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
    bool drawn_ = false;
    bool finished_ = false;
};

}  // namespace capture
