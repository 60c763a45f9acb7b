// The bash completions written from option tables, asked of bash itself with
// bash-completion loaded: a small table of every kind of row, then the two
// programs' own scripts as the build wrote them, held to their --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "capture/options.h"
#include "completions/bash_completion.h"
#include "main/player_options.h"
#include "support/completion.h"
#include "support/headless_gl.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using options::Option;
using options::ValueCompletion;
using options::ValueKind;
using testsupport::AskBashToComplete;
using testsupport::CompletionRun;
using testsupport::OptionsIn;
using Words = std::vector<std::string>;

// A table with a row of every kind the completion tells apart.
std::vector<Option> FixtureTable() {
    // Each row differs from the others in kind or in how its value completes: choices, bounded
    // integer, decimal, folder, path with a ".png" suffix, any path, free text, a flag, and a flag
    // with an alias. Rows that take a value are offered as "--name=", flags as bare words.
    return {
        {.name = "--mode",
         .kind = ValueKind::Choice,
         .valueName = "MODE",
         .choices = {"fast", "faster", "slow"}},
        {.name = "--count", .kind = ValueKind::Integer, .valueName = "N", .low = 1, .high = 9},
        {.name = "--scale", .kind = ValueKind::Decimal, .valueName = "X", .decimalHigh = 4.0},
        {.name = "--dir", .kind = ValueKind::Text, .valueName = "DIR", .completes = ValueCompletion::Folder},
        {.name = "--picture",
         .kind = ValueKind::Text,
         .valueName = "FILE.png",
         .completes = ValueCompletion::Path,
         .pathSuffix = ".png"},
        {.name = "--any", .kind = ValueKind::Text, .valueName = "PATH", .completes = ValueCompletion::Path},
        {.name = "--title", .kind = ValueKind::Text, .valueName = "TEXT"},
        {.name = "--loop"},
        {.name = "--help", .alias = "-h"},
    };
}

// The files every completion here looks at.
class CompletionFolder : public ::testing::Test {
protected:
    // The subfolder is made first because writing "folder/inner.png" does not create its folder.
    // "pic.png" and "SHOT.PNG" differ only in the case of the suffix. "notes.txt" and "clip.mp4"
    // match only rows that complete any path.
    void SetUp() override {
        fs::create_directories(folder / "folder");
        for (const char* file : {"pic.png", "SHOT.PNG", "notes.txt", "clip.mp4", "folder/inner.png"}) {
            std::ofstream(folder / file) << "x";
        }
    }
    // Its path is the working directory bash completes in, so file and folder answers are relative
    // to it.
    testsupport::TempDir folder;
};

// One command line given to bash, and the answer expected for it.
struct Asked {
    std::string line;
    Words words;   // what bash offers, sorted
    // Checked by looking for "-o nospace" among the compopt settings bash reports for that line.
    bool nospace;  // a value follows without a space
};

// Keeps the cases' order, so the i-th completion of a run answers the i-th case.
std::vector<std::string> LinesOf(const std::vector<Asked>& cases) {
    std::vector<std::string> lines;
    for (const Asked& asked : cases) {
        lines.push_back(asked.line);
    }
    return lines;
}

// Requires one answer per case. Expected words are sorted here, so cases may list them in any
// order. The run's words are compared as they come, so they must already be sorted.
void ExpectAnswers(const CompletionRun& run, const std::vector<Asked>& cases) {
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_EQ(run.completions.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Asked& asked = cases[i];
        Words expected = asked.words;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(run.completions[i].words, expected) << "'" << asked.line << "'";
        const Words& set = run.completions[i].compopt;
        EXPECT_EQ(std::count(set.begin(), set.end(), "-o nospace") > 0, asked.nospace)
            << "'" << asked.line << "'";
    }
}

TEST_F(CompletionFolder, OptionsAndValuesOfEveryKindOfRow) {
    std::string script;
    std::string error;
    const std::vector<Option> table = FixtureTable();
    // On a refusal this returns false and fills the error, which is printed.
    ASSERT_TRUE(completions::BashCompletion("fixture-prog", table, script, error)) << error;
    const testsupport::TempDir scripts;
    // The file is named after the program so that sourcing it registers that program's completion.
    std::ofstream(scripts / "fixture-prog") << script;

    // "-h" is last so that "all.end() - 1" drops it for "--", which "-h" does not start with.
    const Words all = {"--mode=", "--count=", "--scale=", "--dir=", "--picture=",
                       "--any=",  "--title=", "--loop",   "--help", "-h"};
    // "--l" gets no nospace because "--loop" takes no value. "--mode=x" matches no choice and gets
    // nothing. After "--dir " the option list comes again, since a value is only ever joined with
    // "=". "no" gets nothing even though "notes.txt" exists, because there are no operands.
    const std::vector<Asked> cases = {
        {"fixture-prog ", all, true},
        {"fixture-prog --", Words(all.begin(), all.end() - 1), true},
        {"fixture-prog --l", {"--loop"}, false},
        {"fixture-prog --mo", {"--mode="}, true},
        {"fixture-prog -", {all}, true},
        // Choices, and nothing for numbers and free text.
        {"fixture-prog --mode=", {"fast", "faster", "slow"}, false},
        {"fixture-prog --mode=fa", {"fast", "faster"}, false},
        {"fixture-prog --loop --mode=s", {"slow"}, false},
        {"fixture-prog --mode=x", {}, false},
        {"fixture-prog --count=", {}, false},
        {"fixture-prog --scale=", {}, false},
        {"fixture-prog --title=", {}, false},
        // Folders; files with the row's suffix (either case) and folders; any name.
        {"fixture-prog --dir=", {"folder"}, false},
        {"fixture-prog --picture=", {"SHOT.PNG", "folder", "pic.png"}, false},
        {"fixture-prog --picture=folder/", {"folder/inner.png"}, false},
        {"fixture-prog --any=", {"SHOT.PNG", "clip.mp4", "folder", "notes.txt", "pic.png"}, false},
        {"fixture-prog --any=no", {"notes.txt"}, false},
        // Values are never a word of their own, nor are there operands.
        {"fixture-prog --dir ", all, true},
        {"fixture-prog no", {}, false},
    };
    // The first argument is the command bash runs before completing. The lines are completed in
    // the fixture folder.
    const CompletionRun run = AskBashToComplete("source " + (scripts / "fixture-prog").string(),
                                                "fixture-prog", LinesOf(cases), folder.Path());
    // The program's dash becomes an underscore in the function name that complete -F registers.
    EXPECT_NE(run.spec.find("-F _fixture_prog fixture-prog"), std::string::npos) << run.spec;
    // Sourcing the script and completing every line must print nothing on standard error.
    EXPECT_EQ(run.err, "");
    ExpectAnswers(run, cases);
}

TEST(BashCompletion, RefusesWordsTheScriptWouldHaveToQuote) {
    const struct {
        const char* what;
        Option row;
        const char* program;
    } cases[] = {
        {"a choice with a blank", {.name = "--mode", .kind = ValueKind::Choice, .choices = {"a b"}}, "prog"},
        {"a choice with a quote", {.name = "--mode", .kind = ValueKind::Choice, .choices = {"it's"}}, "prog"},
        {"a name with a command", {.name = "--x;rm"}, "prog"},
        {"a name without a dash", {.name = "name"}, "prog"},
        {"an alias with an expansion", {.name = "--help", .alias = "-$h"}, "prog"},
        {"a suffix without a dot",
         {.name = "--picture",
          .kind = ValueKind::Text,
          .completes = ValueCompletion::Path,
          .pathSuffix = "png"},
         "prog"},
        {"a program with a blank", {.name = "--help"}, "my prog"},
    };
    for (const auto& c : cases) {
        // Preset so the test can prove that a refused table leaves the output untouched.
        std::string script = "untouched";
        std::string error;
        // Each case is a table of one row. Any one bad word, program name or suffix is enough for
        // a refusal.
        EXPECT_FALSE(completions::BashCompletion(c.program, std::vector<Option>{c.row}, script, error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(script, "untouched") << c.what;
    }
}

// Strips one trailing '=' so completion words compare with the names --help lists. For example,
// "--data=" becomes "--data" and "--loop" stays as it is. The set also drops order and duplicates.
std::set<std::string> WithoutEquals(const Words& words) {
    std::set<std::string> names;
    for (const std::string& word : words) {
        names.insert(word.back() == '=' ? word.substr(0, word.size() - 1) : word);
    }
    return names;
}

// The build's scripts for the two programs: every option their --help names,
// the choices of each Choice row, and folders or files where paths go.
TEST_F(CompletionFolder, ProgramsCompleteEveryOptionOfTheirHelpAndTheirValues) {
    // The two tables below are built from these objects.
    PlayerOptions player;
    capture::CaptureOptions capture;
    const struct {
        const char* program;
        std::vector<Option> table;
        std::vector<Asked> values;
    } programs[] = {
        {"morvendel8",
         PlayerOptionTable(player),
         {{"morvendel8 --data=", {"folder"}, false},
          {"morvendel8 --installed", {"--installed-data"}, false},
          {"morvendel8 --sta", {"--start="}, true},
          {"morvendel8 --start=", {}, false}}},
        {"morvendel8-capture",
         capture::CaptureOptionTable(capture),
         {{"morvendel8-capture --data=", {"folder"}, false},
          {"morvendel8-capture --out=", {"SHOT.PNG", "clip.mp4", "folder", "notes.txt", "pic.png"}, false},
          {"morvendel8-capture --storyboard=", {"SHOT.PNG", "folder", "pic.png"}, false},
          {"morvendel8-capture --fps=", {}, false}}},
    };
    // Each program's --help is run from the show's folder first and must exit with status 0.
    for (const auto& [program, table, values] : programs) {
        SCOPED_TRACE(program);
        testsupport::ProcessOptions help;
        help.arguments = {std::string(MORVENDEL_SHOW_DIR) + "/" + program, "--help"};
        const testsupport::ProcessResult helped = testsupport::RunProcess(help);
        ASSERT_EQ(helped.exitStatus, 0) << helped.err;

        // The hand-written value cases come first. One case is then added per Choice row,
        // expecting all of that row's choices after "name=" with a space.
        std::vector<Asked> cases = values;
        for (const Option& row : table) {
            if (row.kind == ValueKind::Choice) {
                cases.push_back({std::string(program) + " " + row.name + "=", row.choices, false});
            }
        }
        std::vector<std::string> lines = LinesOf(cases);
        // "prog --" goes first so that completions[0] is the full option list. It is removed again
        // before ExpectAnswers, which needs exactly one answer per case.
        lines.insert(lines.begin(), std::string(program) + " --");
        // The script the build installed, not one generated in this test.
        const fs::path script = fs::path(MORVENDEL_COMPLETIONS_DIR) / program;
        const CompletionRun run =
            AskBashToComplete("source " + script.string(), program, lines, folder.Path());
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_EQ(run.err, "");
        // Both sides are sets of names, so neither order nor the "=" of value rows matters.
        EXPECT_EQ(WithoutEquals(run.completions[0].words), OptionsIn(helped.out)) << helped.out;

        CompletionRun rest = run;
        rest.completions.erase(rest.completions.begin());
        ExpectAnswers(rest, cases);
    }
}

}  // namespace
