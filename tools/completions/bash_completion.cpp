/*
 * Turns a program's option table into a bash-completion script. CheckWords first rejects any name,
 * alias, choice or suffix that would need quoting, since the script pastes them in bare.
 * BashCompletion then gathers every option and alias into one word list, those taking a value
 * ending in '=', and builds a case branch, keyed on the option's name, for each value that can be
 * completed. The script completes values only after _init_completion -s has split a --name=value
 * word, and option words otherwise.
 */
#include "completions/bash_completion.h"

#include <cctype>

namespace completions {
namespace {

using options::Option;
using options::ValueCompletion;
using options::ValueKind;

// Words the script may hold unquoted: no blank, quote, glob or expansion.
bool PlainWord(const std::string& word) {
    // An empty word is rejected, which also lets callers read its first character.
    if (word.empty()) {
        return false;
    }
    for (const char c : word) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '+') {
            return false;
        }
    }
    return true;
}

// The shell function's name: the program's, with what a name cannot hold
// made '_'.
std::string FunctionName(const std::string& program) {
    // A leading '_' and '_' for every other character: "morvendel8-capture" gives
    // "_morvendel8_capture".
    std::string name = "_";
    for (const char c : program) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// What completes a row's value after "--name=", as the lines of a case
// branch; empty when nothing is offered.
std::string ValueLines(const Option& option) {
    const std::string indent(16, ' ');
    // Choices become one space-separated compgen word list inside single quotes, which plain words
    // never hold.
    if (option.kind == ValueKind::Choice) {
        std::string words;
        for (const std::string& choice : option.choices) {
            words += (words.empty() ? "" : " ") + choice;
        }
        return indent + "COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))\n";
    }
    // Kinds other than Choice and Text offer no value completion.
    if (option.kind != ValueKind::Text) {
        return "";
    }
    switch (option.completes) {
        case ValueCompletion::Nothing:
            return "";
        case ValueCompletion::Folder:
            return indent + "_filedir -d\n";
        // A suffix ".png" becomes "_filedir png"; an empty suffix leaves plain _filedir.
        case ValueCompletion::Path:
            // _filedir takes the suffix without its dot, and offers folders too.
            return indent + "_filedir" +
                   (*option.pathSuffix != '\0' ? std::string(" ") + (option.pathSuffix + 1) : "") + "\n";
    }
    return "";
}

bool CheckWords(const std::string& program, std::span<const Option> table, std::string& error) {
    if (!PlainWord(program)) {
        error = "the program's name '" + program + "' is no plain word";
        return false;
    }
    for (const Option& option : table) {
        const std::string name = option.name;
        // Names must start with '-' since the script offers them as option words.
        if (!PlainWord(name) || name[0] != '-') {
            error = "option '" + name + "': its name is no plain word starting with '-'";
            return false;
        }
        if (*option.alias != '\0' && (!PlainWord(option.alias) || option.alias[0] != '-')) {
            error =
                "option " + name + ": its alias '" + option.alias + "' is no plain word starting with '-'";
            return false;
        }
        if (option.kind == ValueKind::Choice) {
            for (const std::string& choice : option.choices) {
                if (!PlainWord(choice)) {
                    error = "option " + name + ": its choice '" + choice + "' is no plain word";
                    return false;
                }
            }
        }
        const std::string suffix = option.pathSuffix;
        // The suffix is checked without its dot, as ValueLines drops the dot; ".tar.gz" passes as
        // "." and "tar.gz".
        if (!suffix.empty() && (suffix[0] != '.' || !PlainWord(suffix.substr(1)))) {
            error = "option " + name + ": its path suffix '" + suffix + "' is no '.' and a plain word";
            return false;
        }
    }
    return true;
}

}  // namespace

bool BashCompletion(const std::string& program, std::span<const Option> table, std::string& script,
                    std::string& error) {
    if (!CheckWords(program, table, error)) {
        return false;
    }
    std::string words;
    std::string values;
    for (const Option& option : table) {
        const bool takesValue = option.kind != ValueKind::None;
        // Options that take a value are listed with '=' attached, so the value is typed in the
        // same word.
        words += (words.empty() ? "" : " ") + std::string(option.name) + (takesValue ? "=" : "");
        if (*option.alias != '\0') {
            words += std::string(" ") + option.alias + (takesValue ? "=" : "");
        }
        // Rows with nothing to complete get no branch, so after their '=' nothing is offered.
        const std::string lines = takesValue ? ValueLines(option) : "";
        if (!lines.empty()) {
            values += "            " + std::string(option.name) + ")\n" + lines + "                ;;\n";
        }
    }
    const std::string function = FunctionName(program);
    // The script is built only here, after CheckWords passed, so a failed check leaves it
    // untouched.
    script = "# bash completion for " + program + "                  -*- shell-script -*-\n";
    script +=
        "# Made by the build from the program's option table (tools/completions):\n"
        "# its options, and after --name= the value's choices, folders or files.\n"
        "\n" +
        function + "()\n{\n" +
        "    local cur prev words cword split\n"
        "    _init_completion -s || return\n"
        "\n"
        "    # After --name=: the value. Values are never a word of their own.\n"
        "    if [[ $split == true ]]; then\n";
    // With no branches the case statement is left out and a split word just returns.
    if (!values.empty()) {
        script += "        case $prev in\n" + values + "        esac\n";
    }
    // A reply ending in '=' turns off the trailing space so the value follows at once.
    script +=
        "        return\n"
        "    fi\n"
        "\n"
        "    COMPREPLY=($(compgen -W '" +
        words +
        "' -- \"$cur\"))\n"
        "    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
        "} &&\n"
        "    complete -F " +
        function + " " + program + "\n\n# ex: filetype=sh\n";
    return true;
}

}  // namespace completions
