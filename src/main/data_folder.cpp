#include "main/data_folder.h"

#include <system_error>

#include "main/install_dirs.h"
#include "platform/show_files.h"
#include "platform/system.h"

namespace fs = std::filesystem;

bool HoldsShowFiles(const fs::path& folder) {
    // The shader source: without it the show cannot play at all, and no
    // folder that merely happens to be called data/ holds it.
    std::error_code error;
    return fs::is_regular_file(folder / kShaderFile, error);
}

fs::path InstalledDataFolder(const fs::path& executable) {
    if (executable.empty()) {
        return {};
    }
    return (executable.parent_path() / kInstalledDataFromPrograms).lexically_normal();
}

bool ChooseDataFolder(const std::optional<std::string>& option, bool installedOnly,
                      const fs::path& workingDirectory, const fs::path& executable, DataFolder& chosen,
                      std::string& error) {
    if (option && installedOnly) {
        error = "--data=" + *option + " and --installed-data name two folders: give one of them";
        return false;
    }
    if (installedOnly) {
        const fs::path installed = InstalledDataFolder(executable);
        if (installed.empty() || !HoldsShowFiles(installed)) {
            error = "--installed-data: no installed data beside this program" +
                    (installed.empty()
                         ? std::string(" (its own path is unknown)")
                         : " (no " + std::string(kShaderFile) + " in '" + installed.string() + "')");
            return false;
        }
        chosen = {installed, DataFolderSource::Installed};
        return true;
    }
    if (option) {
        fs::path folder = (workingDirectory / *option).lexically_normal();
        if (!folder.has_filename() && folder.has_relative_path()) {
            folder = folder.parent_path();  // "own/" names the folder "own"
        }
        std::error_code code;
        const fs::file_status status = fs::status(folder, code);
        if (!fs::is_directory(status)) {
            error = "--data=" + *option + ": " +
                    (fs::exists(status) ? "'" + folder.string() + "' is not a folder"
                                        : "there is no folder '" + folder.string() + "'");
            return false;
        }
        chosen = {folder, DataFolderSource::Option};
        return true;
    }
    // A folder of one's own data keeps working as it always did; a home
    // folder with some unrelated data/ in it plays the installed show.
    if (HoldsShowFiles(workingDirectory)) {
        chosen = {workingDirectory, DataFolderSource::WorkingDirectory};
        return true;
    }
    const fs::path installed = InstalledDataFolder(executable);
    if (!installed.empty() && HoldsShowFiles(installed)) {
        chosen = {installed, DataFolderSource::Installed};
        return true;
    }
    // Nothing anywhere: run here, and loading names each file it misses.
    chosen = {workingDirectory, DataFolderSource::WorkingDirectory};
    return true;
}

bool EnterDataFolder(const std::optional<std::string>& option, std::string& error, bool installedOnly) {
    // A working directory that was removed reads as an empty path: relative
    // names still reach it, and the installed folder can still be chosen.
    std::error_code code;
    const fs::path workingDirectory = fs::current_path(code);
    DataFolder chosen;
    if (!ChooseDataFolder(option, installedOnly, workingDirectory, platform::ExecutablePath(), chosen,
                          error)) {
        return false;
    }
    if (chosen.path == workingDirectory) {
        return true;
    }
    fs::current_path(chosen.path, code);
    if (code) {
        error = "cannot enter the data folder '" + chosen.path.string() + "': " + code.message();
        return false;
    }
    return true;
}

options::Option DataFolderOption(std::optional<std::string>& folder, const char* section) {
    return {.name = "--data",
            .kind = options::ValueKind::Text,
            .valueName = "DIR",
            .section = section,
            .help =
                "read the show's files from DIR; without it, from the working\n"
                "directory when it holds data/shader.cg (the one file the show\n"
                "cannot play without; an unrelated data/ folder does not count),\n"
                "else from the installed data folder",
            .needs = "a folder",
            .completes = options::ValueCompletion::Folder,
            .apply = options::StoreText(folder)};
}

options::Option InstalledDataOption(bool& installedOnly, const char* section) {
    return {.name = "--installed-data",
            .section = section,
            .help =
                "read the installed data folder, whatever the working directory\n"
                "holds (the menu entry starts the show so)",
            .apply = options::SetTo(installedOnly, true)};
}
