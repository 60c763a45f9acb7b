// Reading files whole: the one way the show, its loaders and its tools get a
// file's bytes. Interrupted reads are retried; a file that shrinks while it is
// read, or any read error, is a failure. And writing a new file whole, never
// over another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace platform {

// The regular file at `path`, whole. False (and `bytes` empty) when it cannot
// be opened, is not a regular file, is larger than `maxBytes` (or than memory
// can hold), or a read fails.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes,
                   std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// `length` bytes of the regular file at `path` from `offset` (a length of 0:
// to its end; a range past the end is cut there). False when it cannot be
// opened, is not a regular file, `offset` lies past its end or the range is too
// large to hold in memory. A read error
// part way keeps what was read before it.
bool ReadFileRange(const char* path, std::uint64_t offset, std::uint64_t length,
                   std::vector<std::uint8_t>& bytes);

enum class NewFile {
    Written,  // the file is there, whole
    Exists,   // something of that name is there already: left alone
    Failed,   // `error` says why (a folder that is missing or cannot be written,
              // a full disk); nothing is left under the name
};

// Writes `size` bytes as a new file at `path` (mode 0666 less the umask).
// An existing file or link of that name is never opened, so never overwritten,
// even by another program writing it at the same moment. A write that fails
// part way removes what it wrote.
NewFile WriteNewFile(const char* path, const void* data, std::size_t size, std::string& error);

}  // namespace platform
