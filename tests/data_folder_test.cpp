// Which folder the show's files are read from: --data=DIR, a working directory
// of one's own data, the installed data folder beside the programs' folder,
// and the working directory when nothing better is found.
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
    const char* working;                // relative to the tree's root
    const char* executable;             // relative to the tree's root; "" for none known
    const char* chosen;                 // relative to the tree's root; null when refused
    DataFolderSource source;
    const char* message;  // part of the refusal
};

// The tree every case looks at.
//   own/data/             a working directory of one's own data
//   font-only/demofont.glf
//   empty/
//   usr/bin/              programs with share/morvendel8/data/ beside them
//   usr/share/morvendel8/data/
//   bare/bin/             programs with nothing installed beside them
//   plain                 a file
class DataFolderTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        for (const char* folder :
             {"own/data", "font-only", "empty", "usr/bin", "usr/share/morvendel8/data", "bare/bin"}) {
            fs::create_directories(root / folder);
        }
        std::ofstream(root / "font-only/demofont.glf") << "glf";
        std::ofstream(root / "plain") << "not a folder";
    }
    testsupport::TempDir root;
};

TEST_P(DataFolderTest, ChoosesTheFolderOrRefusesDir) {
    const Case& c = GetParam();
    std::optional<std::string> option = c.option;
    if (option && option->front() == '@') {
        option = (root.Path() / option->substr(2)).string();
    }
    const fs::path executable = *c.executable != '\0' ? root / c.executable : fs::path();
    DataFolder chosen;
    std::string error;
    const bool ok = ChooseDataFolder(option, root / c.working, executable, chosen, error);
    if (c.chosen == nullptr) {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("--data=" + *option), std::string::npos) << "names the option: " << error;
        return;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(chosen.path, (root / c.chosen).lexically_normal());
    EXPECT_EQ(chosen.source, c.source);
}

constexpr auto kWorking = DataFolderSource::WorkingDirectory;
constexpr auto kInstalled = DataFolderSource::Installed;
constexpr auto kOption = DataFolderSource::Option;

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderTest,
    ::testing::Values(
        // One's own data in the working directory wins over the installed data.
        Case{"WorkingDirectoryWithData", std::nullopt, "own", "usr/bin/morvendel8", "own", kWorking, ""},
        Case{"WorkingDirectoryWithOnlyTheFont", std::nullopt, "font-only", "usr/bin/morvendel8", "font-only",
             kWorking, ""},
        Case{"EmptyWorkingDirectoryUsesTheInstalledData", std::nullopt, "empty", "usr/bin/morvendel8",
             "usr/share/morvendel8", kInstalled, ""},
        Case{"NothingInstalledKeepsTheWorkingDirectory", std::nullopt, "empty", "bare/bin/morvendel8",
             "empty", kWorking, ""},
        Case{"UnknownExecutableKeepsTheWorkingDirectory", std::nullopt, "empty", "", "empty", kWorking, ""},
        // --data beats both, and an empty folder is used as it is.
        Case{"DataOptionBeatsTheWorkingDirectory", "@/empty", "own", "usr/bin/morvendel8", "empty", kOption,
             ""},
        Case{"DataOptionRelativeToTheWorkingDirectory", "../own/", "empty", "usr/bin/morvendel8", "own",
             kOption, ""},
        Case{"DataOptionMissing", "nowhere", "empty", "usr/bin/morvendel8", nullptr, kOption,
             "there is no folder"},
        Case{"DataOptionAFile", "@/plain", "own", "usr/bin/morvendel8", nullptr, kOption, "is not a folder"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
