// Where captured frames go: a folder of PNG files or an MP4, written on a
// thread of their own so that drawing and encoding overlap.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "capture/show_driver.h"
#include "capture/soundtrack.h"
#include "capture/video_writer.h"

namespace capture {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual bool Write(const Frame& frame, std::string& error) = 0;
    virtual bool Close(std::string& error) = 0;
};

// Numbered files 000000.png, 000001.png, … in the order written. Each holds
// its scene clock (or loading screen) and show frame number as text.
class PngSequenceSink : public FrameSink {
public:
    // The first file written is numbered `firstNumber` (a part of a capture
    // numbers its frames as the whole capture does).
    PngSequenceSink(std::string folder, int fps, std::int64_t firstNumber = 0);
    // Makes the folder and checks that files can be written in it.
    bool Open(std::string& error);
    // Close then writes soundtrack.wav beside the frames, as long as they
    // are, with `comment` in it. `track` must outlive the sink.
    void AddSoundtrack(const Soundtrack* track, std::string comment);
    bool Write(const Frame& frame, std::string& error) override;
    bool Close(std::string& error) override;

private:
    std::string folder_;
    int fps_;
    std::int64_t firstNumber_;
    std::int64_t written_ = 0;
    std::vector<std::uint8_t> rgb_;
    const Soundtrack* track_ = nullptr;
    std::string comment_;
};

class VideoSink : public FrameSink {
public:
    VideoSink() = default;
    bool Open(const std::string& path, const VideoLayout& layout, const VideoSettings& settings,
              const std::vector<std::int16_t>* music, std::string& error) {
        return writer_.Open(path, layout, settings, music, error);
    }
    bool Write(const Frame& frame, std::string& error) override {
        return writer_.WriteFrame(frame.bgra.data(), error);
    }
    bool Close(std::string& error) override { return writer_.Close(error); }

private:
    VideoWriter writer_;
};

// Runs another sink on a worker thread behind a short queue.
class AsyncSink {
public:
    explicit AsyncSink(FrameSink& sink);
    ~AsyncSink();
    AsyncSink(const AsyncSink&) = delete;
    AsyncSink& operator=(const AsyncSink&) = delete;

    // A frame to fill, reusing the buffers of frames already written.
    Frame TakeFrame();
    // Queues a frame; waits while the queue is full. false once the sink has failed.
    bool Push(Frame frame);
    // Writes what is queued, closes the sink and reports its first failure.
    bool Close(std::string& error);
    // Frames the sink has written so far.
    std::int64_t Written();
    // Seconds the sink has spent writing them (on its own thread).
    double WriteSeconds();

private:
    void Run();

    FrameSink& sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> queue_;
    std::vector<Frame> spare_;
    bool closing_ = false;
    bool failed_ = false;
    std::string error_;
    std::int64_t written_ = 0;
    double writeSeconds_ = 0.0;
    std::thread worker_;
};

}  // namespace capture
