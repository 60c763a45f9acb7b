/*
 * Reads files into byte vectors and creates new files without ever replacing one. OpenFile owns a
 * read-only descriptor for the length of one call, accepts only regular files, and its ReadAt
 * retries pread until the buffer is full or the file ends. ReadWholeFile treats any short read as
 * failure, while ReadFileRange keeps whatever was read. WriteNewFile creates the file exclusively,
 * and on any write or close error removes it and returns the error text.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

namespace platform {
namespace {

// Closes the descriptor however the reader leaves.
struct OpenFile {
    int fd;
    // A null path gives fd -1, which RegularSize rejects, so the readers fail without calling
    // open.
    explicit OpenFile(const char* path) : fd(path != nullptr ? ::open(path, O_RDONLY | O_CLOEXEC) : -1) {}
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool RegularSize(std::uint64_t& size) const {
        struct stat info {};
        // Directories, pipes and devices fail here, so the size comes only from a regular file's
        // st_size.
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            return false;
        }
        size = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

    // Reads up to bytes.size() bytes from `offset`; the number read, which is
    // short only at the end of the file or at a read error.
    std::size_t ReadAt(std::uint64_t offset, std::vector<std::uint8_t>& bytes) const {
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n =
                ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) {
                continue;  // a signal is not the end of the file
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        return got;
    }
};

}  // namespace

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
    bytes.clear();
    const OpenFile file(path);
    std::uint64_t size = 0;
    if (!file.RegularSize(size) || size > maxBytes) {
        return false;
    }
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;  // too large to hold: as good as unreadable
    }
    // A file that shrank after fstat reads short, and the whole read then fails with an empty
    // vector.
    if (file.ReadAt(0, bytes) != bytes.size()) {
        bytes.clear();
        return false;
    }
    return true;
}

bool ReadFileRange(const char* path, std::uint64_t offset, std::uint64_t length,
                   std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const OpenFile file(path);
    std::uint64_t size = 0;
    if (!file.RegularSize(size) || offset > size) {
        return false;
    }
    // Length 0 means up to the end. With size 100 and offset 40, length 0 gives 60 bytes and
    // length 10 gives 10; offset 100 gives an empty, successful read.
    std::uint64_t wanted = size - offset;
    if (length != 0) {
        wanted = std::min(wanted, length);
    }
    try {
        bytes.resize(static_cast<std::size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return false;
    }
    bytes.resize(file.ReadAt(offset, bytes));
    return true;
}

NewFile WriteNewFile(const char* path, const void* data, std::size_t size, std::string& error) {
    // O_EXCL makes an existing file an Exists result instead of overwriting it; the mode is still
    // narrowed by the umask.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return NewFile::Exists;
        }
        error = std::generic_category().message(errno);  // thread-safe, unlike strerror
        return NewFile::Failed;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    int failure = 0;
    while (done < size && failure == 0) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that returns 0 counts as ENOSPC, so the loop cannot spin forever.
            failure = n < 0 ? errno : ENOSPC;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) {
        failure = errno;  // a delayed write error (NFS, a full disk)
    }
    if (failure != 0) {
        ::unlink(path);
        error = std::generic_category().message(failure);
        return NewFile::Failed;
    }
    return NewFile::Written;
}

}  // namespace platform
