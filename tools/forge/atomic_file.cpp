#include "forge/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace forge {

bool WriteFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size) {
    // The process id keeps two forges writing the same folder apart.
    const std::filesystem::path temporary =
        path.string() + ".part" + std::to_string(static_cast<long>(getpid()));
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "forge: cannot create %s: %s\n", temporary.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "forge: cannot write %s: %s\n", temporary.c_str(),
                     std::strerror(written ? errno : writeError));
        std::remove(temporary.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::fprintf(stderr, "forge: cannot rename %s to %s: %s\n", temporary.c_str(), path.c_str(),
                     error.message().c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace forge
