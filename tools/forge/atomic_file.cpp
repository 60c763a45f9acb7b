/*
 * Wraps the tools' atomic file writer for forge, printing the writer's error message to standard
 * error with a "forge:" prefix.
 */
#include "forge/atomic_file.h"

#include <cstdio>
#include <string>

#include "common/atomic_file.h"

namespace forge {

bool WriteFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::string error;
    if (!tools::WriteFileAtomically(path, data, size, error)) {
        std::fprintf(stderr, "forge: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace forge
