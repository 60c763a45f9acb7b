/*
 * Draws a text progress bar on standard error, either redrawn in place on a terminal or printed as
 * separate lines for a log. Update limits drawing by time, Format builds each line from done,
 * total and elapsed seconds, and Finish draws the final state once and ends the line. done_,
 * shown_, drawn_ and lastDrawn_ carry over between calls, so Finish can tell whether the last
 * state was already shown.
 */
#include "capture/progress.h"

#include <unistd.h>

#include <cstdio>

namespace capture {

namespace {

std::string Clock(double seconds) {
    // Rounds to whole seconds: 3725.4 gives "1:02:05", and 65 gives "1:05".
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

// Draws in place only when standard error is a terminal.
ProgressBar::ProgressBar(std::string what, std::int64_t total, std::string unit)
    : ProgressBar(std::move(what), total, std::move(unit), isatty(STDERR_FILENO) == 1) {}

ProgressBar::ProgressBar(std::string what, std::int64_t total, std::string unit, bool terminal)
    : what_(std::move(what)),
      total_(total),
      unit_(std::move(unit)),
      start_(std::chrono::steady_clock::now()),
      terminal_(terminal) {}

std::string ProgressBar::Format(const std::string& what, std::int64_t done, std::int64_t total,
                                double seconds, const std::string& unit) {
    constexpr int kWidth = 30;
    // A total of zero or less counts as complete, which gives a full bar.
    const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    // E.g. 25 of 50 gives 0.5, drawn as 15 '#' then 15 '-'.
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    const std::string left =
        rate > 0.0 ? Clock(static_cast<double>(total - done) / rate) : std::string("?:??");
    char text[256];
    std::snprintf(text, sizeof text, "%s [%s] %3d%%  %lld/%lld  %.1f %s/s  %s left", what.c_str(),
                  bar.c_str(), static_cast<int>(fraction * 100.0), static_cast<long long>(done),
                  static_cast<long long>(total), rate, unit.c_str(), left.c_str());
    return text;
}

void ProgressBar::Update(std::int64_t done) {
    done_ = done;
    const auto now = std::chrono::steady_clock::now();
    const auto interval = terminal_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(5000);
    // Skips only when a line was drawn, the interval has not passed, and (on a terminal) work is
    // unfinished, so a terminal always draws on reaching total.
    if (drawn_ && (done < total_ || !terminal_) && now - lastDrawn_ < interval) {
        return;
    }
    lastDrawn_ = now;
    drawn_ = true;
    // Records the count this line shows, for Finish to compare.
    shown_ = done;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (terminal_) {
        // Padding wipes what a longer earlier line left on the terminal.
        std::fprintf(stderr, "\r%-100s", Format(what_, done, total_, seconds, unit_).c_str());
    } else {
        std::fprintf(stderr, "%s\n", Format(what_, done, total_, seconds, unit_).c_str());
    }
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    // Guarded so that a second call adds no extra line.
    if (finished_) {
        return;
    }
    finished_ = true;
    // The last state; in a log only when that line is not there yet.
    if (!drawn_ || (terminal_ ? done_ < total_ : done_ != shown_)) {
        // Clearing drawn_ makes Update draw at once instead of being held back by the interval.
        drawn_ = false;
        Update(done_);
    }
    // Ends the line that was redrawn in place; a log's lines already end.
    if (terminal_) {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

}  // namespace capture
