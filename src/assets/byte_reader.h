// The one way the loaders read their files: the whole file in memory
// (platform::ReadWholeFile), then a cursor that decodes little-endian fields and refuses to step past the
// end. A damaged file therefore shows up as a failed read (or a failed count check) in one place, before
// anything is allocated from its numbers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace assets {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const std::vector<std::uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

    std::size_t Offset() const { return offset_; }
    std::size_t Remaining() const { return size_ - offset_; }

    // Once any read or skip has been refused the reader stays failed, so a
    // run of reads can be checked once at its end.
    bool Failed() const { return failed_; }

    // True when `count` records of `recordSize` bytes are still in the file.
    // Negative counts never fit; the product cannot overflow.
    bool HasRecords(std::int64_t count, std::size_t recordSize) const {
        if (failed_ || count < 0) {
            return false;
        }
        if (recordSize == 0 || count == 0) {
            return true;
        }
        return static_cast<std::uint64_t>(count) <= Remaining() / recordSize;
    }

    bool Skip(std::size_t count) {
        if (failed_ || count > Remaining()) {
            failed_ = true;
            return false;
        }
        offset_ += count;
        return true;
    }

    // The next `count` bytes, or null (and failed) when the file is shorter.
    const std::uint8_t* Take(std::size_t count) {
        if (failed_ || count > Remaining()) {
            failed_ = true;
            return nullptr;
        }
        const std::uint8_t* at = data_ + offset_;
        offset_ += count;
        return at;
    }

    bool ReadU32(std::uint32_t& value) {
        const std::uint8_t* at = Take(4);
        if (at == nullptr) {
            return false;
        }
        value = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
        return true;
    }

    bool ReadI32(std::int32_t& value) {
        std::uint32_t bits = 0;
        if (!ReadU32(bits)) {
            return false;
        }
        value = static_cast<std::int32_t>(bits);
        return true;
    }

    bool ReadF32(float& value) {
        std::uint32_t bits = 0;
        if (!ReadU32(bits)) {
            return false;
        }
        value = std::bit_cast<float>(bits);
        return true;
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t offset_ = 0;
    bool failed_ = false;
};

}  // namespace assets
