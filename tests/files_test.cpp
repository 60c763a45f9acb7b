// Reading files whole or in part: what the loaders, the picture decoder and
// the music layer get, also when a signal interrupts a read. This program
// stands between the readers and the system's pread, so a test can make reads
// fail with EINTR the way a signal arriving mid-read does.
#include "platform/files.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace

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
    void TearDown() override { interruptEvery = 0; }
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

}  // namespace
