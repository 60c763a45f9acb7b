/*
 * Writes a whole buffer to a temporary file named after the target plus ".part" and the process
 * id, then renames it over the target, so the target holds either its old contents or all the new
 * bytes. Any failure removes the temporary file and returns false with the reason in error.
 */
#include "common/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tools {

bool WriteFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size,
                         std::string& error) {
    // The process id keeps two programs writing the same folder apart.
    const std::filesystem::path temporary =
        path.string() + ".part" + std::to_string(static_cast<long>(getpid()));
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    // A zero size skips fwrite, so an empty buffer gives an empty file and data is then never
    // read.
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // errno is saved before fclose can overwrite it; the message uses the write's errno when the
    // write failed, else the close's.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + temporary.string() + ": " + std::strerror(written ? errno : writeError);
        std::remove(temporary.c_str());
        return false;
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, path, renameError);
    if (renameError) {
        error = "cannot rename " + temporary.string() + " to " + path.string() + ": " + renameError.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace tools
