/*
 * Turns captured frames into numbered PNG files (with a WAV soundtrack written at Close if one was
 * added) or into a video writer, and AsyncSink runs either of them on a worker thread. Push blocks
 * while four frames are queued. The worker pops a frame, writes it outside the lock, and puts its
 * buffers on a spare list that TakeFrame hands back for refilling. A failed write sets failed_,
 * clears the queue and wakes Push, which then refuses frames. Close sets closing_, lets the worker
 * drain the queue and join, and closes the wrapped sink only if nothing failed.
 */
#include "capture/frame_sink.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "capture/sound_file.h"
#include "common/png_writer.h"

namespace capture {

namespace {

// Push blocks once this many frames wait, so drawing runs at most this many queued frames ahead of
// writing.
constexpr std::size_t kQueueLength = 4;

// BGRA rows bottom-up (as GL reads them) to RGB rows top-down.
void BgraBottomUpToRgb(const std::uint8_t* bgra, int width, int height, std::vector<std::uint8_t>& rgb) {
    const std::size_t w = static_cast<std::size_t>(width);
    rgb.resize(w * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // Output row y comes from source row height-1-y: with height 3, row 0 reads source row 2.
        const std::uint8_t* source = bgra + static_cast<std::size_t>(height - 1 - y) * w * 4;
        std::uint8_t* target = rgb.data() + static_cast<std::size_t>(y) * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
            // BGRA puts red at byte 2 and blue at byte 0, so the two swap; alpha is dropped.
            target[x * 3 + 0] = source[x * 4 + 2];
            target[x * 3 + 1] = source[x * 4 + 1];
            target[x * 3 + 2] = source[x * 4 + 0];
        }
    }
}

}  // namespace

PngSequenceSink::PngSequenceSink(std::string folder, int fps, std::int64_t firstNumber)
    : folder_(std::move(folder)), fps_(fps), firstNumber_(firstNumber) {}

void PngSequenceSink::AddSoundtrack(const Soundtrack* track, std::string comment) {
    track_ = track;
    comment_ = std::move(comment);
}

bool PngSequenceSink::Open(std::string& error) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::path folder(folder_);
    if (fs::exists(folder, code) && !fs::is_directory(folder, code)) {
        error = "cannot write frames into '" + folder_ + "': it is a file, not a folder";
        return false;
    }
    // Frames of an earlier run would mix with this one's under the same numbers.
    if (fs::is_directory(folder, code)) {
        for (const auto& entry : fs::directory_iterator(folder, code)) {
            const std::string name = entry.path().filename().string();
            // Size 10, ".png" from position 6 and the first non-digit at 6 together mean six
            // digits then ".png", the form Write produces.
            if (name.size() == 10 && name.substr(6) == ".png" && name.find_first_not_of("0123456789") == 6) {
                error = "'" + folder_ + "' already holds frames (" + name +
                        "): give an empty or new folder, so that no frames of another run are mixed in";
                return false;
            }
        }
    }
    // create_directories reports no error when the folder already exists, so a reused empty folder
    // passes.
    fs::create_directories(folder, code);
    if (code) {
        error = "cannot make the folder '" + folder_ + "': " + code.message();
        return false;
    }
    // A trial file now, rather than a failure after the loading.
    const fs::path probe = folder / ".morvendel8-capture-probe";
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write frames into '" + folder_ + "': " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    fs::remove(probe, code);
    return true;
}

bool PngSequenceSink::Write(const Frame& frame, std::string& error) {
    char name[32];
    // Numbers continue from firstNumber_: a sink starting at 1200 writes 001200.png first, and
    // written_ advances only after a successful write.
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(firstNumber_ + written_));
    tools::PngSettings settings;
    tools::PngText& text = settings.text;
    // A loading-screen frame carries its screen number instead of a scene clock and show frame.
    if (frame.loadingScreen > 0) {
        text.emplace_back("Loading screen", std::to_string(frame.loadingScreen) + " of 29");
    } else {
        text.emplace_back("Scene clock", std::to_string(frame.clock) + " ms");
        text.emplace_back("Show frame",
                          std::to_string(frame.showFrame) + " at " + std::to_string(fps_) + " fps");
    }
    text.emplace_back("Software", "morvendel8-capture");
    BgraBottomUpToRgb(frame.bgra.data(), frame.width, frame.height, rgb_);
    if (!tools::WritePng(std::filesystem::path(folder_) / name, {frame.width, frame.height, 3, rgb_.data()},
                         settings, error)) {
        return false;
    }
    ++written_;
    return true;
}

bool PngSequenceSink::Close(std::string& error) {
    if (track_ == nullptr) {
        return true;
    }
    // As long as the frames written, which is shorter than planned after an interruption.
    return WriteSoundFile((std::filesystem::path(folder_) / kSoundtrackFile).string(), *track_,
                          SoundFramesFor(written_, fps_), comment_, error);
}

AsyncSink::AsyncSink(FrameSink& sink) : sink_(sink), worker_([this] { Run(); }) {}

AsyncSink::~AsyncSink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        failed_ = true;  // nothing more is written after an early exit
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

Frame AsyncSink::TakeFrame() {
    std::lock_guard<std::mutex> lock(mutex_);
    // No buffers have come back yet, so the caller gets an empty Frame and must size it.
    if (spare_.empty()) {
        return Frame{};
    }
    Frame frame = std::move(spare_.back());
    spare_.pop_back();
    return frame;
}

bool AsyncSink::Push(Frame frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waking on failed_ as well keeps Push from waiting forever on a full queue whose worker has
    // stopped.
    changed_.wait(lock, [this] { return queue_.size() < kQueueLength || failed_; });
    if (failed_) {
        return false;
    }
    queue_.push_back(std::move(frame));
    changed_.notify_all();
    return true;
}

std::int64_t AsyncSink::Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

double AsyncSink::WriteSeconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writeSeconds_;
}

void AsyncSink::Run() {
    for (;;) {
        Frame frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            // failed_ (from a failed write or the destructor) ends the worker at once and leaves
            // queued frames unwritten. With closing_ alone the worker keeps popping until the
            // queue is empty, so Close writes everything queued.
            if (failed_ || queue_.empty()) {
                return;
            }
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        // Wakes a Push waiting for the slot just freed.
        changed_.notify_all();
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        // Written without the lock, so Push and TakeFrame go on meanwhile.
        const bool ok = sink_.Write(frame, error);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard<std::mutex> lock(mutex_);
        writeSeconds_ += seconds;
        if (!ok) {
            failed_ = true;
            error_ = error;
            queue_.clear();
            changed_.notify_all();
            return;
        }
        ++written_;
        // The written frame's buffers go to spare_ for TakeFrame to reuse.
        spare_.push_back(std::move(frame));
    }
}

bool AsyncSink::Close(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
    // The worker has joined, so failed_ and error_ no longer change.
    if (failed_) {
        error = error_;
        return false;
    }
    // The wrapped sink is closed only when every frame was written; for PNG output, that is when
    // the soundtrack file is written.
    return sink_.Close(error);
}

}  // namespace capture
