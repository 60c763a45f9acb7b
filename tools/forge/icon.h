// The program's icon for desktop menus, in the show's own style: two chrome
// balls stacked into an "8", mirroring a sky over the sea and glowing, on a
// dithered pixel-art night sky in the sixteen colours of the pixel scenes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace forge {

// The sides the icon is drawn at, in pixels. Each is drawn afresh, not scaled.
inline constexpr std::array<int, 3> kIconSizes = {48, 128, 256};

// The icon at size × size: RGBA rows from the top, transparent outside its
// rounded tile, the same bytes on every call.
std::vector<std::uint8_t> DrawIcon(int size);

// Writes the icon at every size where the hicolor icon theme looks for it,
// iconsDir/hicolor/<n>x<n>/apps/morvendel8.png.
bool MakeIcons(const std::filesystem::path& iconsDir);

}  // namespace forge
