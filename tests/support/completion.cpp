/*
 * Runs a bash driver script that loads bash-completion, completes each line, and prints tagged
 * lines that are then parsed into a CompletionRun. A "spec" line carries the completion spec, and
 * each "line" line opens a Completion. The "word" and "compopt" lines that follow fill that
 * Completion. OptionsIn pulls long option names out of free text so that tests can compare them
 * with the words bash offers.
 */
#include "support/completion.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "support/process.h"

namespace testsupport {
namespace {

// Passed to the driver through BASH_COMPLETION_SCRIPT.
constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

// $1: PROGRAM, $2: how to load its completion, then the lines.
constexpr const char* kDriver = R"bash(
source "$BASH_COMPLETION_SCRIPT" || exit 3
program=$1
eval "$2" || exit 4
spec=$(complete -p "$program") || exit 5
printf 'spec %s\n' "$spec"
function=${spec##*-F }
function=${function%% *}
compopt() { printf 'compopt %s\n' "$*"; }
shift 2
for COMP_LINE in "$@"; do
    COMP_POINT=${#COMP_LINE}
    COMP_TYPE=9
    COMP_KEY=9
    spaced=${COMP_LINE//=/ = }
    read -ra COMP_WORDS <<<"$spaced"
    [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    printf 'line %s\n' "$COMP_LINE"
    COMPREPLY=()
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    for word in "${COMPREPLY[@]}"; do
        printf 'word %s\n' "$word"
    done
done
)bash";

}  // namespace

CompletionRun AskBashToComplete(const std::string& load, const std::string& program,
                                const std::vector<std::string>& lines,
                                const std::filesystem::path& workingDirectory,
                                const std::vector<std::string>& environment) {
    ProcessOptions options;
    // After -c, "bash" becomes $0, program $1 and load $2. The lines follow as $3 onwards, which
    // is why the script runs shift 2.
    options.arguments = {"/bin/bash", "--norc", "--noprofile", "-c", kDriver, "bash", program, load};
    options.arguments.insert(options.arguments.end(), lines.begin(), lines.end());
    options.environment = environment;
    options.environment.push_back(std::string("BASH_COMPLETION_SCRIPT=") + kBashCompletion);
    options.workingDirectory = workingDirectory.string();
    options.timeout = std::chrono::milliseconds(60000);
    const ProcessResult result = RunProcess(options);

    CompletionRun run;
    run.err = result.err;
    // A failed or killed bash leaves ok false, and completions empty.
    if (!result.exited || result.exitStatus != 0) {
        run.error = "bash ended with status " + std::to_string(result.exitStatus) + " (signal " +
                    std::to_string(result.termSignal) + "): " + result.err;
        return run;
    }
    std::istringstream out(result.out);
    // The kind is the text before the first space, and a line without a space gives empty text. A
    // word or compopt that comes before any "line" is dropped.
    for (std::string line; std::getline(out, line);) {
        const std::size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        const std::string text = space == std::string::npos ? "" : line.substr(space + 1);
        if (kind == "spec") {
            run.spec = text;
        } else if (kind == "line") {
            run.completions.emplace_back();
        } else if (!run.completions.empty() && kind == "word") {
            run.completions.back().words.push_back(text);
        } else if (!run.completions.empty() && kind == "compopt") {
            run.completions.back().compopt.push_back(text);
        }
    }
    for (Completion& completion : run.completions) {
        // Sorting makes comparisons independent of the order the completion function produced.
        std::sort(completion.words.begin(), completion.words.end());
    }
    // ok needs one answer per line, so a function that ends the shell midway shows up here.
    run.ok = run.completions.size() == lines.size();
    if (!run.ok) {
        run.error = "bash answered " + std::to_string(run.completions.size()) + " of " +
                    std::to_string(lines.size()) + " lines: " + result.out + result.err;
    }
    return run;
}

// Matches "--" followed by a lowercase letter, then lowercase letters and hyphens. "--size=4,
// --no-color" yields --size and --no-color, while "--Foo" and a bare "--" yield nothing. The set
// drops duplicates and sorts.
std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> options;
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator();
         ++it) {
        options.insert(it->str());
    }
    return options;
}

}  // namespace testsupport
