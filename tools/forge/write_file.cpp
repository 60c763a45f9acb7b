/*
 * Wraps the tools' atomic writer so that a forge output is written whole or not at all, with any
 * failure reported on standard error.
 */
#include "forge/write_file.h"

#include <cstdio>
#include <string>

#include "common/atomic_file.h"

namespace forge {

bool WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::string error;
    if (!tools::WriteFileAtomically(path, data, size, error)) {
        std::fprintf(stderr, "forge: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Forwards the vector's data and length to the pointer overload, so both overloads report failures
// the same way.
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    return WriteFile(path, bytes.data(), bytes.size());
}

}  // namespace forge
