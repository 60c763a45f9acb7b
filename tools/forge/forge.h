// The forge: makes every data file of the show, deterministically.
// Each maker writes its files and returns false (after printing why to
// standard error) when it could not.
#pragma once

#include <filesystem>

namespace forge {

// Pictures under dataDir: loadingscreen.jpg, bumpmap.jpg, blue.jpg,
// c64_1.jpg ... c64_6.jpg (c64_5.png), door.jpg, star.jpg, greets.jpg,
// history.png, credits.jpg, bottom.png.
bool MakePictures(const std::filesystem::path& dataDir);

// The texture font, written to fontPath (demofont.glf in the show folder).
bool MakeFont(const std::filesystem::path& fontPath);

// spikeball.ebr, slimy.ebr and rarkube.ebr under dataDir.
bool MakeMeshes(const std::filesystem::path& dataDir);

// shader.cg under dataDir.
bool MakeShader(const std::filesystem::path& dataDir);

// qorvin.mp3 under dataDir.
bool MakeMusic(const std::filesystem::path& dataDir);

}  // namespace forge
