// Writing a tool's output so that a reader never sees half a file: the bytes
// go to a temporary name beside the target, which is then renamed over it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tools {

// false with a reason when the file could not be written; the target is then
// left as it was.
bool WriteFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size,
                         std::string& error);

}  // namespace tools
