// The forge program as the build runs it: every file made, the same bytes on
// every run, and nobody's own data folder overwritten.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/show_files.h"
#include "support/headless_gl.h"

namespace {

namespace fs = std::filesystem;

struct ForgeRun {
    int status = -1;
    std::string output;  // standard output and standard error together
};

ForgeRun RunForge(const std::vector<std::string>& arguments) {
    std::string command = FORGE_EXE;
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += " 2>&1";
    ForgeRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char chunk[1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        run.output.append(chunk, got);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadText(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = testsupport::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

class ForgeMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterised test's name holds a '/', which would leave its parent behind.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root = fs::temp_directory_path() / ("forge_main_test_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
};

TEST_F(ForgeMainTest, MakesEveryFileAndTheSameBytesOnASecondRun) {
    const fs::path first = root / "first";
    const ForgeRun run = RunForge({first.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(first / ".forge"));
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(first)) {
        files += entry.is_regular_file() ? 1 : 0;
        // Every file went in under its own name: no temporary left behind.
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(files, std::size(kShowFiles) + 1);

    // A stamped folder is the forge's own: a second run replaces its files,
    // with the same bytes.
    std::vector<std::string> before;
    for (const ShowFile& file : kShowFiles) {
        before.push_back(ReadText(first / file.path));
        EXPECT_FALSE(before.back().empty()) << file.path;
    }
    const ForgeRun again = RunForge({first.string()});
    ASSERT_EQ(again.status, 0) << again.output;
    for (std::size_t i = 0; i < std::size(kShowFiles); ++i) {
        EXPECT_TRUE(ReadText(first / kShowFiles[i].path) == before[i])
            << kShowFiles[i].path << " differs between runs";
    }
}

struct RefusalCase {
    const char* name;
    const char* existing;  // a file someone else made, relative to OUTDIR
};

class ForgeMainRefusalTest : public ForgeMainTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ForgeMainRefusalTest, LeavesSomeoneElsesFilesAlone) {
    const fs::path outDir = root / "show";
    const fs::path existing = outDir / GetParam().existing;
    fs::create_directories(existing.parent_path());
    std::ofstream(existing) << "my own notes\n";
    const ForgeRun run = RunForge({outDir.string()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("refusing"), std::string::npos) << run.output;
    EXPECT_EQ(ReadText(existing), "my own notes\n");
    // Nothing was written: no stamp, no data.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(outDir)) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1u);
}

INSTANTIATE_TEST_SUITE_P(Folders, ForgeMainRefusalTest,
                         ::testing::Values(RefusalCase{"OwnPicture", "data/door.jpg"},
                                           RefusalCase{"UnrelatedFile", "data/notes.txt"},
                                           RefusalCase{"DeepFile", "data/sub/notes.txt"},
                                           RefusalCase{"OwnFont", "demofont.glf"},
                                           RefusalCase{"DataIsAFile", "data"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(ForgeMainTest, ReportsUsageAndUnusableFolders) {
    const ForgeRun noArguments = RunForge({});
    EXPECT_EQ(noArguments.status, 2);
    EXPECT_NE(noArguments.output.find("usage: forge OUTDIR"), std::string::npos) << noArguments.output;
    EXPECT_EQ(RunForge({"a", "b"}).status, 2);

    // A folder that cannot be made because a file stands in its path.
    std::ofstream(root / "plain") << "x";
    const ForgeRun blocked = RunForge({(root / "plain" / "show").string()});
    EXPECT_EQ(blocked.status, 1) << blocked.output;
    EXPECT_NE(blocked.output.find("forge: "), std::string::npos) << blocked.output;
}

TEST_F(ForgeMainTest, AnEmptyDataFolderIsTakenOver) {
    const fs::path outDir = root / "show";
    fs::create_directories(outDir / "data");
    // Nothing of anyone's is in an empty folder, so the forge may fill it.
    const ForgeRun run = RunForge({outDir.string()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(outDir / ".forge"));
}

}  // namespace
