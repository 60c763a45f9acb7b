// UTF-8 text as code points, for the tools' text drawing.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// Decodes UTF-8 into code points. A malformed or cut-off sequence gives
// U+FFFD for its lead byte, and decoding goes on with the next byte.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace tools
