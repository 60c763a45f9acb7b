// Which folder the show's files are read from: --data=DIR, --installed-data,
// a working directory of one's own data (and not one that merely holds some
// data/), the installed data folder beside the programs' folder, and the
// working directory when nothing better is found.
#include "main/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/headless_gl.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::optional<std::string> option;  // --data's value; "@" stands for the tree's root
    bool installedOnly;                 // --installed-data
    const char* working;                // relative to the tree's root
    const char* executable;             // relative to the tree's root; "" for none known
    const char* chosen;                 // relative to the tree's root; null when refused
    DataFolderSource source;
    const char* message;  // part of the refusal
};

// The tree every case looks at.
//   own/data/shader.cg           a working directory of one's own data
//   font-only/demofont.glf       the font alone: the show cannot play from it
//   unrelated/data/              a home folder's data/, some names as the show's
//   shader-folder/data/shader.cg/  a folder by the shader's name, not the file
//   empty/
//   usr/bin/                     programs with share/morvendel8/ beside them
//   usr/share/morvendel8/data/shader.cg
//   bare/bin/                    programs with nothing installed beside them
//   bare/share/morvendel8/data/  an installed folder without the shader
//   plain                        a file
class DataFolderTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        for (const char* folder :
             {"own/data", "font-only", "unrelated/data", "shader-folder/data/shader.cg", "empty", "usr/bin",
              "usr/share/morvendel8/data", "bare/bin", "bare/share/morvendel8/data"}) {
            fs::create_directories(root / folder);
        }
        for (const char* file : {"own/data/shader.cg", "usr/share/morvendel8/data/shader.cg"}) {
            std::ofstream(root / file) << "float4 psMain() : COLOR { return 1; }";
        }
        std::ofstream(root / "font-only/demofont.glf") << "glf";
        for (const char* file :
             {"unrelated/data/notes.txt", "unrelated/data/star.jpg", "unrelated/data/blue.jpg",
              "unrelated/demofont.glf", "bare/share/morvendel8/data/qorvin.mp3"}) {
            std::ofstream(root / file) << "not the show's";
        }
        std::ofstream(root / "plain") << "not a folder";
    }
    testsupport::TempDir root;
};

TEST_P(DataFolderTest, ChoosesTheFolderOrRefuses) {
    const Case& c = GetParam();
    std::optional<std::string> option = c.option;
    if (option && option->front() == '@') {
        option = (root.Path() / option->substr(2)).string();
    }
    const fs::path executable = *c.executable != '\0' ? root / c.executable : fs::path();
    DataFolder chosen;
    std::string error;
    const bool ok = ChooseDataFolder(option, c.installedOnly, root / c.working, executable, chosen, error);
    if (c.chosen == nullptr) {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        if (option) {
            EXPECT_NE(error.find("--data=" + *option), std::string::npos) << "names the option: " << error;
        }
        if (c.installedOnly) {
            EXPECT_NE(error.find("--installed-data"), std::string::npos) << "names the option: " << error;
        }
        return;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(chosen.path, (root / c.chosen).lexically_normal());
    EXPECT_EQ(chosen.source, c.source);
}

constexpr auto kWorking = DataFolderSource::WorkingDirectory;
constexpr auto kInstalled = DataFolderSource::Installed;
constexpr auto kOption = DataFolderSource::Option;
constexpr const char* kShow = "usr/bin/morvendel8";
constexpr const char* kBare = "bare/bin/morvendel8";

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderTest,
    ::testing::Values(
        // One's own data in the working directory wins over the installed data.
        Case{"WorkingDirectoryWithTheShader", std::nullopt, false, "own", kShow, "own", kWorking, ""},
        // Folders the show could not play from give way to the installed data.
        Case{"WorkingDirectoryWithOnlyTheFont", std::nullopt, false, "font-only", kShow,
             "usr/share/morvendel8", kInstalled, ""},
        Case{"UnrelatedDataFolderUsesTheInstalledData", std::nullopt, false, "unrelated", kShow,
             "usr/share/morvendel8", kInstalled, ""},
        Case{"FolderNamedLikeTheShaderIsNoShader", std::nullopt, false, "shader-folder", kShow,
             "usr/share/morvendel8", kInstalled, ""},
        Case{"EmptyWorkingDirectoryUsesTheInstalledData", std::nullopt, false, "empty", kShow,
             "usr/share/morvendel8", kInstalled, ""},
        // Installed data without the shader is no better than the working directory.
        Case{"NothingInstalledKeepsTheWorkingDirectory", std::nullopt, false, "unrelated", kBare, "unrelated",
             kWorking, ""},
        Case{"UnknownExecutableKeepsTheWorkingDirectory", std::nullopt, false, "empty", "", "empty", kWorking,
             ""},
        // --data beats both, and an empty folder is used as it is.
        Case{"DataOptionBeatsTheWorkingDirectory", "@/empty", false, "own", kShow, "empty", kOption, ""},
        Case{"DataOptionRelativeToTheWorkingDirectory", "../own/", false, "empty", kShow, "own", kOption, ""},
        Case{"DataOptionMissing", "nowhere", false, "empty", kShow, nullptr, kOption, "there is no folder"},
        Case{"DataOptionAFile", "@/plain", false, "own", kShow, nullptr, kOption, "is not a folder"},
        // --installed-data: the installed folder whatever the working directory holds.
        Case{"InstalledDataOverOwnData", std::nullopt, true, "own", kShow, "usr/share/morvendel8", kInstalled,
             ""},
        Case{"InstalledDataWithoutAnInstalledTree", std::nullopt, true, "own", kBare, nullptr, kInstalled,
             "no installed data beside this program (no data/shader.cg in '"},
        Case{"InstalledDataWithUnknownExecutable", std::nullopt, true, "own", "", nullptr, kInstalled,
             "its own path is unknown"},
        Case{"InstalledDataAndDataOption", "@/own", true, "empty", kShow, nullptr, kInstalled,
             "name two folders"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
