// A progress bar on standard error: done of total, rate, time left. On a
// terminal it redraws one line in place; otherwise (a log file, a render
// farm's job runner) it prints whole lines, at most one every 5 seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace capture {

class ProgressBar {
public:
    ProgressBar(std::string what, std::int64_t total, std::string unit);
    // As the constructor above, but drawn in place on a terminal or as lines
    // for a log as told, rather than as standard error is.
    ProgressBar(std::string what, std::int64_t total, std::string unit, bool terminal);
    // Redraws at most four times a second on a terminal, as a new line at
    // most every 5 seconds otherwise; always at the first update and at the end.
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
    std::int64_t shown_ = -1;  // what the last line drawn said
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
    bool drawn_ = false;
    bool finished_ = false;
    bool terminal_;
};

}  // namespace capture
