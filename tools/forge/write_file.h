// Writing a forge output whole, through the tools' atomic writer
// (common/atomic_file.h), so that a reader never sees half a file, with the
// reason for a failure on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace forge {

// Return false, after printing why to standard error, when the file could not
// be written; the target is then left as it was.
bool WriteFile(const std::filesystem::path& path, const void* data, std::size_t size);
bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace forge
