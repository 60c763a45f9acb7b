// The folder the show's files are read from. Both the show and the capture
// tool name their files relative to one folder (data/..., demofont.glf) and
// make it the working directory before anything is loaded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "main/option_table.h"

enum class DataFolderSource {
    Option,            // --data=DIR
    WorkingDirectory,  // it holds data/shader.cg, or nothing better was found
    Installed,         // the installed tree's data folder beside the programs' folder
};

struct DataFolder {
    std::filesystem::path path;
    DataFolderSource source = DataFolderSource::WorkingDirectory;
};

// True when the folder really holds the show's files: data/shader.cg is a
// file there, the one file the show cannot play without. Other files may be
// missing (loading reports each); a folder that holds only some unrelated
// data/, as home folders often do, does not count.
bool HoldsShowFiles(const std::filesystem::path& folder);

// The installed data folder of the program at `executable` (an absolute
// path); empty when the path is empty.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& executable);

// Chooses, in this order: the installed data folder alone when
// `installedOnly` (--installed-data), which must hold the show's files; DIR
// of --data=DIR (relative to the working directory), which must be a folder;
// the working directory when it holds the show's files (HoldsShowFiles); the
// installed data folder when it does; else the working directory all the
// same. False with a message for the user when DIR is no folder, there is no
// installed data for --installed-data, or both options are given.
bool ChooseDataFolder(const std::optional<std::string>& option, bool installedOnly,
                      const std::filesystem::path& workingDirectory, const std::filesystem::path& executable,
                      DataFolder& chosen, std::string& error);

// Chooses with this process's working directory and executable, then enters
// the folder. False with a message for the user when the choice is refused
// or the folder cannot be entered.
bool EnterDataFolder(const std::optional<std::string>& option, std::string& error,
                     bool installedOnly = false);

// The --data=DIR option as both programs have it: a row of their tables,
// listed under `section`, storing DIR in `folder`.
options::Option DataFolderOption(std::optional<std::string>& folder, const char* section);

// The --installed-data flag: a row listed under `section` that sets
// `installedOnly`. The menu entry starts the show with it, so that the folder
// a launcher starts it in never matters.
options::Option InstalledDataOption(bool& installedOnly, const char* section);
