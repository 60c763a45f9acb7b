/*
 * Builds a real GL window on SDL's offscreen driver and gives tests what they need around it:
 * pixel read-back, PNG writing, message-box capture, temporary folders and whole-file I/O.
 * HeadlessGLTest ties the window to each test. SetUp makes it at the size the subclass reports and
 * stops the test when no context came with it. TearDown releases it. SaveScreenshot chains
 * ReadPixels, a row flip and WritePng.
 */
#include "support/headless_gl.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "common/png_writer.h"
#include "platform/files.h"
#include "platform/gl.h"
#include "platform/system.h"
#include "platform/system_testing.h"

namespace testsupport {

std::unique_ptr<GLWindow> MakeHeadlessWindow(int width, int height) {
    // Tests never need a display; CTest sets this too.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return std::make_unique<GLWindow>(width, height, 32, false, "Morvendel 8 test");
}

std::vector<std::uint8_t> ReadPixels(int x, int y, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Pack alignment 1 keeps rows tight, so width × height × 4 bytes is exactly what GL writes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba PixelAt(int x, int y) {
    const auto p = ReadPixels(x, y, 1, 1);
    return Rgba{p[0], p[1], p[2], p[3]};
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgbaTopDown) {
    std::string error;
    // The library's error text is dropped; callers see only success or failure.
    return tools::WritePng(path, {width, height, 4, rgbaTopDown.data()}, {}, error);
}

bool SaveScreenshot(const std::string& path, int width, int height) {
    auto pixels = ReadPixels(0, 0, width, height);
    std::vector<std::uint8_t> flipped(pixels.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // GL row y becomes PNG row height - 1 - y. With height 600, the bottom row 0 lands at row 599.
    for (int y = 0; y < height; ++y) {
        std::copy_n(
            pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)), row,
            flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - y)));
    }
    for (std::size_t i = 3; i < flipped.size(); i += 4) {
        flipped[i] = 255;  // the frame is opaque on screen whatever its alpha
    }
    return WritePng(path, width, height, flipped);
}

MessageRecorder::MessageRecorder() {
    // The hook captures this, so the recorder must not move while alive, and copying is deleted.
    // The destructor clears the hook before messages_ is destroyed.
    platform::SetMessageBoxHook([this](const std::string& caption, const std::string& text) {
        messages_.emplace_back(caption, text);
    });
}

MessageRecorder::~MessageRecorder() { platform::SetMessageBoxHook(nullptr); }

TempDir::TempDir(bool enter) {
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name is already taken, so another random number is
    // tried until one is free. Other failures throw.
    for (;;) {
        path_ = base / ("morvendel-test-" + std::to_string(device()));
        if (std::filesystem::create_directory(path_)) {
            break;
        }
    }
    if (enter) {
        // The old working directory is kept so the destructor can return to it.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        entered_ = true;
    }
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing. The working directory is
    // restored first so the process is not left inside the folder being removed.
    std::error_code error;
    if (entered_) {
        std::filesystem::current_path(previous_, error);
    }
    std::filesystem::remove_all(path_, error);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    platform::ReadWholeFile(path.c_str(), bytes);
    return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // A bare file name has no parent folder to create.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    // trunc replaces any earlier contents; binary writes the bytes unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void HeadlessGLTest::SetUp() {
    window = MakeHeadlessWindow(WindowWidth(), WindowHeight());
    // A missing context ends the test here instead of failing on every GL call after it.
    ASSERT_NE(window->hglrc, nullptr) << "no GL context on the offscreen driver";
}

// Releases the window and its context at the end of each test.
void HeadlessGLTest::TearDown() { window.reset(); }

}  // namespace testsupport
