// The installed tree as cmake --install makes it under a prefix of its own,
// run for real: every file in its place, the programs started from an empty
// folder or a home folder with an unrelated data/ find the installed data
// (also after the tree has moved), a folder of one's own data and --data=DIR
// still win, the menu entry's command plays the installed data wherever it
// starts, and a DIR that is not there is refused before any window opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture_decoder.h"
#include "platform/show_files.h"
#include "support/completion.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::OptionsIn;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::TempDir;

// The menu entry, named by the software centres' id for the show.
constexpr const char* kDesktopEntry = MORVENDEL_APP_ID ".desktop";

constexpr const char* kSlimyMissing = "data/slimy.ebr: Error: .ebr file not found\n";

ProcessResult RunProgram(std::vector<std::string> arguments, const fs::path& workingDirectory = {}) {
    ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                           "LSAN_OPTIONS=suppressions=" MORVENDEL_LSAN_SUPPRESSIONS ":print_suppressions=0"};
    options.workingDirectory = workingDirectory.string();
    options.timeout = std::chrono::milliseconds(240000);
    return RunProcess(options);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A manual page's source as man reads it, with roff's escaped hyphens plain.
std::string ManualPageText(const fs::path& page) {
    const ProcessResult unpacked = RunProgram({"gzip", "-dc", page.string()});
    EXPECT_EQ(unpacked.exitStatus, 0) << page << ": " << unpacked.err;
    return std::regex_replace(unpacked.out, std::regex(R"(\\-)"), "-");
}

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        const ProcessResult install =
            RunProgram({CMAKE_COMMAND_PATH, "--install", MORVENDEL_BUILD_DIR, "--prefix", Prefix().string()});
        ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
        fs::create_directories(root / "empty");
        fs::create_directories(root / "own");
        // A home folder as launchers start programs in: a data/ of its own
        // that has nothing to do with the show, some names as the show's.
        fs::create_directories(root / "home/data/photos");
        for (const char* file : {"home/data/notes.txt", "home/data/star.jpg", "home/data/photos/blue.jpg"}) {
            std::ofstream(root / file) << "not the show's";
        }
        // One's own copy of the data, without one model: its loading says so,
        // which tells it apart from the installed data.
        fs::copy(fs::path(MORVENDEL_SHOW_DIR) / "data", root / "own/data");
        fs::copy_file(fs::path(MORVENDEL_SHOW_DIR) / kFontFile, root / "own/demofont.glf");
        fs::remove(root / "own/data/slimy.ebr");
    }

    fs::path Prefix() const { return root / "usr"; }
    fs::path Show() const { return Prefix() / "bin/morvendel8"; }
    fs::path Capture() const { return Prefix() / "bin/morvendel8-capture"; }

    // The show at ten times speed, ended by SIGTERM soon after it starts: the
    // loading goes on to its end first, reporting every file it misses.
    // The show, ended by SIGTERM after a moment unless it ends by itself
    // (`endsByItself`: a signal that came before the show could take it
    // would kill it).
    ProcessResult RunShow(const fs::path& program, std::vector<std::string> arguments,
                          const fs::path& workingDirectory, bool endsByItself = false) const {
        ProcessOptions options =
            testsupport::FastShow({"--window", "--width=320", "--height=240"}, workingDirectory.string());
        options.arguments[0] = program.string();
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        if (!endsByItself) {
            options.signalAfter = std::chrono::milliseconds(1500);
        }
        return RunProcess(options);
    }

    TempDir root;
};

TEST_F(InstalledTree, PutsEveryFileInItsPlace) {
    const fs::path share = Prefix() / "share";
    std::vector<fs::path> expected = {Show(),
                                      Capture(),
                                      share / "applications" / kDesktopEntry,
                                      share / "man/man6/morvendel8.6.gz",
                                      share / "man/man1/morvendel8-capture.1.gz",
                                      share / "doc/morvendel8/README.md",
                                      share / "doc/morvendel8/LICENSE",
                                      share / "doc/morvendel8/changelog.gz",
                                      share / "bash-completion/completions/morvendel8",
                                      share / "bash-completion/completions/morvendel8-capture",
                                      share / "metainfo" / (MORVENDEL_APP_ID ".metainfo.xml")};
    for (const ShowFile& file : kShowFiles) {
        expected.push_back(share / "morvendel8" / file.path);
    }
    for (const fs::path& path : expected) {
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    }
    for (const fs::path& program : {Show(), Capture()}) {
        EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none) << program;
    }
    EXPECT_FALSE(fs::exists(share / "morvendel8/.forge")) << "the forge's stamp is no data of the show";
    EXPECT_FALSE(fs::exists(share / "lintian")) << "the Debian package's own files stay in the package";

    // Each icon where the theme looks for it, at the size its folder names.
    for (const int size : {48, 128, 256}) {
        const std::string side = std::to_string(size);
        const fs::path icon = share / "icons/hicolor" / (side + "x" + side) / "apps/morvendel8.png";
        platform::PictureDecoder picture;
        ASSERT_TRUE(picture.Decode(icon.c_str())) << icon;
        EXPECT_EQ(picture.Width(), size) << icon;
        EXPECT_EQ(picture.Height(), size) << icon;
        EXPECT_EQ(picture.BitsPerPixel(), 32) << icon << " has no transparency";
    }

    // The menu entry starts the installed program and shows the installed icon.
    const std::string entry = ReadText(share / "applications" / kDesktopEntry);
    std::smatch exec, icon;
    ASSERT_TRUE(std::regex_search(entry, exec, std::regex(R"(\nExec=(\S+))"))) << entry;
    ASSERT_TRUE(std::regex_search(entry, icon, std::regex(R"(\nIcon=(\S+))"))) << entry;
    EXPECT_TRUE(fs::is_regular_file(Prefix() / "bin" / exec[1].str())) << exec[1];
    EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor/256x256/apps" / (icon[1].str() + ".png")))
        << icon[1];
}

// What software centres read: the entry launches the installed menu entry,
// names installed programs, its newest release is the project's version, and
// its screenshot, installed beside the data, has the size the entry says.
TEST_F(InstalledTree, SoftwareCentreEntryDescribesWhatIsInstalled) {
    const fs::path share = Prefix() / "share";
    const std::string entry = ReadText(share / "metainfo" / (MORVENDEL_APP_ID ".metainfo.xml"));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(entry, match, std::regex(R"(<id>([^<]+)</id>)"))) << entry;
    EXPECT_EQ(match[1], MORVENDEL_APP_ID);
    ASSERT_TRUE(std::regex_search(entry, match, std::regex(R"(<launchable type="desktop-id">([^<]+)<)")));
    EXPECT_EQ(match[1], kDesktopEntry);
    EXPECT_TRUE(fs::is_regular_file(share / "applications" / match[1].str())) << match[1];

    const std::regex binary(R"(<binary>([^<]+)</binary>)");
    int binaries = 0;
    for (auto it = std::sregex_iterator(entry.begin(), entry.end(), binary); it != std::sregex_iterator();
         ++it, ++binaries) {
        EXPECT_TRUE(fs::is_regular_file(Prefix() / "bin" / (*it)[1].str())) << (*it)[1];
    }
    EXPECT_EQ(binaries, 2);

    ASSERT_TRUE(std::regex_search(entry, match,
                                  std::regex(R"re(<release version="([^"]+)" date="\d{4}-\d\d-\d\d">)re")));
    EXPECT_EQ(match[1], MORVENDEL_VERSION) << "the newest release comes first";

    ASSERT_TRUE(std::regex_search(
        entry, match,
        std::regex(
            R"re(<image type="source" width="(\d+)" height="(\d+)">https://[^<]+/([^/<]+)</image>)re")))
        << entry;
    const fs::path screenshot = share / "morvendel8/screenshots" / match[3].str();
    platform::PictureDecoder picture;
    ASSERT_TRUE(picture.Decode(screenshot.c_str())) << screenshot;
    EXPECT_EQ(picture.Width(), std::stoi(match[1]));
    EXPECT_EQ(picture.Height(), std::stoi(match[2]));
}

TEST_F(InstalledTree, ProgramsAndManualPagesShowTheOneVersion) {
    const ProcessResult show = RunProgram({Show().string(), "--version"});
    EXPECT_EQ(show.exitStatus, 0);
    EXPECT_EQ(show.out, "morvendel8 " MORVENDEL_VERSION "\n");
    const ProcessResult capture = RunProgram({Capture().string(), "--version"});
    EXPECT_EQ(capture.exitStatus, 0);
    EXPECT_EQ(capture.out, "morvendel8-capture " MORVENDEL_VERSION "\n");
    for (const char* page : {"man6/morvendel8.6.gz", "man1/morvendel8-capture.1.gz"}) {
        const std::string text = ManualPageText(Prefix() / "share/man" / page);
        EXPECT_NE(text.find("\"Morvendel 8 " MORVENDEL_VERSION "\""), std::string::npos) << page;
    }
}

TEST_F(InstalledTree, ManualPagesDescribeEveryOptionOfTheHelp) {
    const struct {
        fs::path program;
        const char* page;
    } programs[] = {{Show(), "man6/morvendel8.6.gz"}, {Capture(), "man1/morvendel8-capture.1.gz"}};
    for (const auto& [program, page] : programs) {
        const ProcessResult help = RunProgram({program.string(), "--help"});
        ASSERT_EQ(help.exitStatus, 0) << program;
        const std::set<std::string> options = OptionsIn(help.out);
        EXPECT_GT(options.size(), 5u) << help.out;
        const std::string text = ManualPageText(Prefix() / "share/man" / page);
        for (const std::string& option : options) {
            EXPECT_NE(text.find(option), std::string::npos) << page << " does not describe " << option;
        }
    }
}

struct ShowRun {
    const char* name;
    const char* working;  // a folder under the test's root
    const char* data;     // --data's folder under the test's root, or null
    std::string err;      // standard error, whole
};

class InstalledShow : public InstalledTree, public ::testing::WithParamInterface<ShowRun> {};

TEST_P(InstalledShow, ReadsTheChosenFolder) {
    const ShowRun& run = GetParam();
    std::vector<std::string> arguments;
    if (run.data != nullptr) {
        arguments.push_back("--data=" + (root / run.data).string());
    }
    const ProcessResult result = RunShow(Show(), arguments, root / run.working);
    ASSERT_FALSE(result.timedOut) << result.err;
    ASSERT_TRUE(result.exited) << "signal " << result.termSignal << "\n" << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, run.err);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstalledShow,
    ::testing::Values(
        // Nothing here: the installed data, complete, so nothing is reported.
        ShowRun{"FromAnEmptyFolder", "empty", nullptr, ""},
        // A data/ without the show's shader is not the show's: the same.
        ShowRun{"FromAHomeFolderWithAnUnrelatedDataFolder", "home", nullptr, ""},
        // One's own data here: read as it is, the missing model reported.
        ShowRun{"FromAFolderOfOwnData", "own", nullptr, std::string(kSlimyMissing) + kSlimyMissing},
        ShowRun{"DataOption", "empty", "own", std::string(kSlimyMissing) + kSlimyMissing},
        ShowRun{"DataOptionOverAFolderOfOwnData", "own", "usr/share/morvendel8", ""}),
    [](const ::testing::TestParamInfo<ShowRun>& info) { return std::string(info.param.name); });

// The menu entry's command as a launcher runs it (the program found on the
// PATH, here the prefix's bin/), started in a home folder with an unrelated
// data/ and in one holding one's own data: the installed data both times.
TEST_F(InstalledTree, MenuEntryPlaysTheInstalledDataWhereverItStarts) {
    const std::string entry = ReadText(Prefix() / "share/applications" / kDesktopEntry);
    std::smatch exec;
    ASSERT_TRUE(std::regex_search(entry, exec, std::regex(R"(\nExec=([^\n]*))"))) << entry;
    std::istringstream words(exec[1].str());
    std::string program;
    words >> program;
    ASSERT_EQ(program.find('/'), std::string::npos) << "a name the PATH finds: " << program;
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) {
        ASSERT_NE(word[0], '%') << "the show takes no files or URLs: " << exec[1];
        arguments.push_back(word);
    }
    for (const char* home : {"home", "own"}) {
        const ProcessResult result = RunShow(Prefix() / "bin" / program, arguments, root / home);
        ASSERT_TRUE(result.exited) << home << ": signal " << result.termSignal << "\n" << result.err;
        EXPECT_EQ(result.exitStatus, 0) << home << ": " << result.err;
        EXPECT_EQ(result.err, "") << "started in " << home;
    }
}

// bash-completion finds each program's completion by the program's name in
// the prefix's share/ (a prefix on XDG_DATA_DIRS, as /usr/local and /usr are
// by default) the first time it is asked, as a user's shell does.
TEST_F(InstalledTree, BashFindsTheCompletionsOfTheInstalledPrograms) {
    const std::vector<std::string> environment = {
        "PATH=" + (Prefix() / "bin").string() + ":/usr/bin:/bin",
        "XDG_DATA_DIRS=" + (Prefix() / "share").string(),
        "BASH_COMPLETION_USER_DIR=" + (root / "no-user-completions").string()};
    const struct {
        const char* program;
        const char* line;
        std::vector<std::string> words;
    } cases[] = {{"morvendel8", "morvendel8 --installed-", {"--installed-data"}},
                 {"morvendel8-capture", "morvendel8-capture --story", {"--storyboard="}}};
    for (const auto& c : cases) {
        const testsupport::CompletionRun run = testsupport::AskBashToComplete(
            std::string("__load_completion ") + c.program, c.program, {c.line}, root / "home", environment);
        ASSERT_TRUE(run.ok) << c.program << ": " << run.error;
        EXPECT_EQ(run.completions[0].words, c.words) << c.line;
    }
}

TEST_F(InstalledTree, RefusesAMissingDataFolderWithAClearMessage) {
    const fs::path missing = root / "nowhere";
    const ProcessResult show =
        RunProgram({Show().string(), "--window", "--data=" + missing.string()}, root / "own");
    EXPECT_EQ(show.exitStatus, 2);
    EXPECT_EQ(show.err,
              "morvendel8: --data=" + missing.string() + ": there is no folder '" + missing.string() + "'\n");
    const ProcessResult capture = RunProgram(
        {Capture().string(), "--storyboard=board.png", "--data=" + missing.string()}, root / "empty");
    EXPECT_EQ(capture.exitStatus, 2);
    EXPECT_EQ(capture.err, "morvendel8-capture: --data=" + missing.string() + ": there is no folder '" +
                               missing.string() + "'\n");
    EXPECT_FALSE(fs::exists(root / "empty/board.png"));

    // The build's own program has no installed data beside it to insist on,
    // and the two options name two folders.
    const fs::path build = fs::path(MORVENDEL_EXE).parent_path();
    const struct {
        fs::path program;
        std::vector<std::string> arguments;
        std::string err;
    } refusals[] = {
        {MORVENDEL_EXE,
         {"--installed-data"},
         "morvendel8: --installed-data: no installed data beside this program (no data/shader.cg in '" +
             (build.parent_path() / "share/morvendel8").string() + "')\n"},
        {Show(),
         {"--data=" + (root / "own").string(), "--installed-data"},
         "morvendel8: --data=" + (root / "own").string() +
             " and --installed-data name two folders: give one of them\n"},
    };
    for (const auto& refusal : refusals) {
        std::vector<std::string> arguments = {refusal.program.string(), "--window"};
        arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
        const ProcessResult result = RunProgram(arguments, root / "own");
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_EQ(result.err, refusal.err);
    }
}

TEST_F(InstalledTree, MovedTreeStillFindsItsData) {
    fs::rename(Prefix(), root / "moved");
    const ProcessResult result = RunShow(root / "moved/bin/morvendel8", {}, root / "empty");
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST_F(InstalledTree, ProgramWithNoDataAnywhereReportsWhatItMisses) {
    // The build's own program has no installed tree beside it: it stays in
    // the empty folder, and the shader it cannot do without ends it.
    const ProcessResult result = RunShow(MORVENDEL_EXE, {}, root / "empty", true);
    ASSERT_TRUE(result.exited) << "signal " << result.termSignal << "\n" << result.err;
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find("CG-Error: The program file could not be read."), std::string::npos)
        << result.err;
}

TEST_F(InstalledTree, CaptureReadsTheInstalledDataAndWritesWhereItWasStarted) {
    const ProcessResult result = RunProgram(
        {Capture().string(), "--storyboard=board.png", "--width=160", "--height=120"}, root / "empty");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_regular_file(root / "empty/board.png"));
    EXPECT_FALSE(fs::exists(Prefix() / "share/morvendel8/board.png"));
}

}  // namespace
