// Test support: a real GLWindow on SDL's offscreen driver (EGL over Mesa's
// llvmpipe), pixel read-back, message-box recording and temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gl_window.h"

namespace testsupport {

// Builds a windowed GLWindow of the given size on the offscreen driver.
std::unique_ptr<GLWindow> MakeHeadlessWindow(int width = 800, int height = 600);

// RGBA pixels of the given rectangle of the current read buffer, rows bottom-up
// as GL returns them.
std::vector<std::uint8_t> ReadPixels(int x, int y, int width, int height);

struct Rgba {
    int r, g, b, a;
};
Rgba PixelAt(int x, int y);  // one pixel, (0, 0) = lower-left

// Writes the current read buffer's lower-left width x height to a PNG (top row first).
bool SaveScreenshot(const std::string& path, int width, int height);
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgbaTopDown);

// Records every message box (caption, text) while alive; nothing is shown.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    const std::vector<std::pair<std::string, std::string>>& Messages() const { return messages_; }

private:
    std::vector<std::pair<std::string, std::string>> messages_;
};

// A fresh temporary folder, removed on destruction; optionally the working
// directory while alive (the show reads its files relative to it).
class TempDir {
public:
    explicit TempDir(bool enter = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool entered_ = false;
};

// A file's bytes, read whole with platform::ReadWholeFile; empty when it
// cannot be read.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// Writes bytes to a file (creating parent folders).
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteFile(const std::filesystem::path& path, const std::string& text);

// A gtest fixture with an 800 x 600 headless window and current GL context.
class HeadlessGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual int WindowWidth() const { return 800; }
    virtual int WindowHeight() const { return 600; }
    std::unique_ptr<GLWindow> window;
};

}  // namespace testsupport
