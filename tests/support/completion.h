// Test support: asks bash itself, with bash-completion loaded, what it
// completes a command line to, as if Tab were pressed at its end.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct Completion {
    std::vector<std::string> words;    // COMPREPLY, sorted
    std::vector<std::string> compopt;  // the options the function set ("-o nospace"), in order
};

struct CompletionRun {
    bool ok = false;
    std::string error;                    // what went wrong: bash's status and standard error
    std::string err;                      // bash's standard error (the scripts' own complaints)
    std::string spec;                     // `complete -p PROGRAM` as bash prints it
    std::vector<Completion> completions;  // one per line, in order
};

// Loads bash-completion, then runs `load` (shell words: "source FILE", or
// "__load_completion PROGRAM" to have bash-completion find the script as a
// user's shell does), and completes each of `lines` (each starting with
// PROGRAM) through the function `complete -p PROGRAM` names, with
// COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD as readline sets them for
// a line without quotes: words split at blanks and around every '=' (a
// character of COMP_WORDBREAKS). compopt works only while readline completes,
// so it is recorded instead. `environment` holds NAME=value pairs added for
// bash; it runs in `workingDirectory`.
CompletionRun AskBashToComplete(const std::string& load, const std::string& program,
                                const std::vector<std::string>& lines,
                                const std::filesystem::path& workingDirectory,
                                const std::vector<std::string>& environment = {});

// Every "--name" a text mentions (a --help text, a manual page), to hold
// against what bash completes or what is documented.
std::set<std::string> OptionsIn(const std::string& text);

}  // namespace testsupport
