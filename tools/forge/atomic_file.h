// Writing a forge output so that a reader never sees half a file (the tools'
// atomic writer), with the reason for a failure on standard error.
#pragma once

#include <cstddef>
#include <filesystem>

namespace forge {

// Returns false, after printing why to standard error, when the file could
// not be written; the target is then left as it was.
bool WriteFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size);

}  // namespace forge
