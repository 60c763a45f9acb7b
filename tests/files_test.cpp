// Reading files whole or in part: what the loaders, the picture decoder and
// the music layer get, also when a signal interrupts a read; and new files
// written whole, never over another. This program stands between the files
// and the system's pread and write, so a test can make reads fail with EINTR
// the way a signal arriving mid-read does, and writes stop short as on a full
// disk.
#include "platform/files.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/mp3_decoder.h"
#include "support/headless_gl.h"

namespace {

int interruptEvery = 0;  // 0: never; n: every n-th read is interrupted
int reads = 0;
int interrupted = 0;
std::size_t diskRoom = 0;  // when not 0: bytes a file written now may take before the disk is full
std::size_t written = 0;

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write next = [] {
        void* address = dlsym(RTLD_NEXT, "write");
        Write function = nullptr;
        std::memcpy(&function, &address, sizeof address);
        return function;
    }();
    if (diskRoom == 0 || fd <= 2) {
        return next(fd, buffer, count);
    }
    // Short writes up to the room there is, then a full disk.
    if (written >= diskRoom) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t n = next(fd, buffer, std::min<size_t>({count, diskRoom - written, 4096}));
    written += n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    using Pread = ssize_t (*)(int, void*, size_t, off_t);
    static const Pread next = [] {
        void* address = dlsym(RTLD_NEXT, "pread");
        Pread function = nullptr;
        std::memcpy(&function, &address, sizeof address);
        return function;
    }();
    ++reads;
    if (interruptEvery > 0 && reads % interruptEvery == 0) {
        ++interrupted;
        errno = EINTR;
        return -1;
    }
    // Short reads too, as a pipe or a slow disk may give them.
    return next(fd, buffer, interruptEvery > 0 ? std::min<size_t>(count, 4096) : count, offset);
}

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 8));
    }
    return bytes;
}

class FilesTest : public ::testing::Test {
protected:
    void TearDown() override {
        interruptEvery = 0;
        diskRoom = 0;
    }
    testsupport::TempDir dir;
};

TEST_F(FilesTest, WholeFilesAndRangesAsTheyAre) {
    const std::vector<std::uint8_t> bytes = Pattern(100000);
    testsupport::WriteFile(dir / "file.bin", bytes);
    const std::string path = (dir / "file.bin").string();
    std::vector<std::uint8_t> read;

    ASSERT_TRUE(platform::ReadWholeFile(path.c_str(), read));
    EXPECT_EQ(read, bytes);
    EXPECT_FALSE(platform::ReadWholeFile(path.c_str(), read, 99999)) << "larger than allowed";
    EXPECT_TRUE(read.empty());

    struct Range {
        std::uint64_t offset, length;
        std::size_t expected;
    };
    for (const Range r : {Range{0, 0, 100000}, Range{1000, 0, 99000}, Range{1000, 500, 500},
                          Range{99990, 500, 10}, Range{100000, 0, 0}}) {
        ASSERT_TRUE(platform::ReadFileRange(path.c_str(), r.offset, r.length, read)) << r.offset;
        EXPECT_EQ(read, std::vector<std::uint8_t>(
                            bytes.begin() + static_cast<std::ptrdiff_t>(r.offset),
                            bytes.begin() + static_cast<std::ptrdiff_t>(r.offset + r.expected)));
    }
    EXPECT_FALSE(platform::ReadFileRange(path.c_str(), 100001, 0, read)) << "an offset past the end";
}

TEST_F(FilesTest, WhatIsNoFileIsRefused) {
    std::vector<std::uint8_t> read;
    EXPECT_FALSE(platform::ReadWholeFile((dir / "missing").c_str(), read));
    EXPECT_FALSE(platform::ReadWholeFile(dir.Path().c_str(), read)) << "a folder";
    EXPECT_FALSE(platform::ReadWholeFile(nullptr, read));
    EXPECT_FALSE(platform::ReadFileRange(dir.Path().c_str(), 0, 0, read));
}

// A signal that interrupts a read is not the end of the file: every byte
// still arrives, for the loaders and for the music alike.
TEST_F(FilesTest, InterruptedReadsAreRetried) {
    const std::vector<std::uint8_t> bytes = Pattern(300000);
    testsupport::WriteFile(dir / "file.bin", bytes);
    const std::string path = (dir / "file.bin").string();
    std::vector<std::uint8_t> read;
    interruptEvery = 2;
    interrupted = 0;
    ASSERT_TRUE(platform::ReadWholeFile(path.c_str(), read));
    EXPECT_EQ(read, bytes);
    ASSERT_TRUE(platform::ReadFileRange(path.c_str(), 7, 0, read));
    EXPECT_EQ(read.size(), bytes.size() - 7);
    EXPECT_GT(interrupted, 50) << "the reads really were interrupted";
}

TEST_F(FilesTest, AnInterruptedTrackDecodesWhole) {
    const fs::path track = fs::path(MORVENDEL_SHOW_DIR) / "data" / "qorvin.mp3";
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(platform::ReadFileRange(track.c_str(), 0, 0, plain));
    interruptEvery = 3;
    std::vector<std::uint8_t> interruptedBytes;
    ASSERT_TRUE(platform::ReadFileRange(track.c_str(), 0, 0, interruptedBytes));
    interruptEvery = 0;
    EXPECT_EQ(interruptedBytes, plain);
    const std::size_t frames =
        platform::DecodeMp3(interruptedBytes.data(), interruptedBytes.size()).size() / 2;
    EXPECT_EQ(frames, platform::DecodeMp3(plain.data(), plain.size()).size() / 2);
    EXPECT_GE(frames, static_cast<std::size_t>(105 * 44100)) << "at least the whole show's length of music";
}

// A new file is written whole and never over anything of its name, a link
// included; where it cannot be written, the reason is said and nothing stays.
TEST_F(FilesTest, NewFilesNeverGoOverAnother) {
    using platform::NewFile;
    const std::vector<std::uint8_t> bytes = Pattern(100000);
    const std::string path = (dir / "shot.png").string();
    std::string error;
    ASSERT_EQ(platform::WriteNewFile(path.c_str(), bytes.data(), bytes.size(), error), NewFile::Written);
    EXPECT_EQ(testsupport::ReadFile(path), bytes);
    const std::uint8_t other[] = {1, 2, 3};
    EXPECT_EQ(platform::WriteNewFile(path.c_str(), other, sizeof other, error), NewFile::Exists);
    EXPECT_EQ(testsupport::ReadFile(path), bytes) << "the file there was left as it was";
    fs::create_symlink(dir / "elsewhere.png", dir / "link.png");
    EXPECT_EQ(platform::WriteNewFile((dir / "link.png").c_str(), other, sizeof other, error),
              NewFile::Exists);
    EXPECT_FALSE(fs::exists(dir / "elsewhere.png")) << "a link is not followed";

    struct Case {
        fs::path path;
        std::string reason;
    };
    for (const Case& c : {Case{dir / "missing" / "shot.png", "No such file or directory"},
                          Case{dir / "shot.png" / "shot.png", "Not a directory"}}) {
        error.clear();
        EXPECT_EQ(platform::WriteNewFile(c.path.c_str(), other, sizeof other, error), NewFile::Failed);
        EXPECT_EQ(error, c.reason);
    }

    diskRoom = 50000;
    written = 0;
    error.clear();
    const std::string full = (dir / "full.png").string();
    EXPECT_EQ(platform::WriteNewFile(full.c_str(), bytes.data(), bytes.size(), error), NewFile::Failed);
    diskRoom = 0;
    EXPECT_EQ(written, 50000u) << "the writes went on after short ones";
    EXPECT_EQ(error, "No space left on device");
    EXPECT_FALSE(fs::exists(full)) << "half a file is not left behind";
}

}  // namespace
