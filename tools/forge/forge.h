// The forge: makes every data file of the show, deterministically.
// Each maker writes its files and returns false (after printing why to
// standard error) when it could not.
#pragma once

#include <filesystem>

namespace forge {

// Where a file the show reads from its data folder (a name of
// platform/show_files.h, "data/...") lies under dataDir.
std::filesystem::path InDataDir(const std::filesystem::path& dataDir, const char* showFile);

// The show's fifteen pictures under dataDir.
bool MakePictures(const std::filesystem::path& dataDir);

// The texture font, written to fontPath (kFontFile in the show folder).
bool MakeFont(const std::filesystem::path& fontPath);

// The three models under dataDir.
bool MakeMeshes(const std::filesystem::path& dataDir);

// The shader source under dataDir.
bool MakeShader(const std::filesystem::path& dataDir);

// The music under dataDir.
bool MakeMusic(const std::filesystem::path& dataDir);

}  // namespace forge
