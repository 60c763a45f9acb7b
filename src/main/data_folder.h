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
    WorkingDirectory,  // it holds data/ or demofont.glf, or nothing better was found
    Installed,         // the installed tree's data folder beside the programs' folder
};

struct DataFolder {
    std::filesystem::path path;
    DataFolderSource source = DataFolderSource::WorkingDirectory;
};

// True when the folder holds data/ or demofont.glf: the show's files, or some
// of them (whatever is missing, loading reports).
bool HoldsShowFiles(const std::filesystem::path& folder);

// The installed data folder of the program at `executable` (an absolute
// path); empty when the path is empty.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& executable);

// Chooses, in this order: DIR of --data=DIR (relative to the working
// directory), which must be a folder; the working directory when it holds
// data/ or demofont.glf; the installed data folder when it holds them; else
// the working directory all the same. False with a message for the user when
// DIR is no folder.
bool ChooseDataFolder(const std::optional<std::string>& option, const std::filesystem::path& workingDirectory,
                      const std::filesystem::path& executable, DataFolder& chosen, std::string& error);

// Chooses with this process's working directory and executable, then enters
// the folder. False with a message for the user when DIR is no folder or the
// folder cannot be entered.
bool EnterDataFolder(const std::optional<std::string>& option, std::string& error);

// The --data=DIR option as both programs have it: a row of their tables,
// listed under `section`, storing DIR in `folder`.
options::Option DataFolderOption(std::optional<std::string>& folder, const char* section);
