/*
 * Reads command-line arguments against a table of option rows and writes the help for them.
 * ParseOptions splits each argument at its first '=', Find matches the name to a row, ReadValue
 * checks the value by the row's kind and bounds, and the row's apply callback takes it; the first
 * failure stops parsing with an error message. Error and help texts are templates whose {name},
 * {value}, {low}, {high}, {default} and {choices} placeholders Words fills from the row.
 */
#include "main/option_table.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace options {
namespace {

void ReplaceAll(std::string& text, const std::string& key, const std::string& by) {
    // The search resumes after the inserted text, so a replacement that contains the key is not
    // replaced again.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size())) {
        text.replace(at, key.size(), by);
    }
}

std::string DecimalText(double value) {
    char text[32];
    // %g keeps bounds short, 0.5 as "0.5"; large values take an exponent, 1000000 as "1e+06".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A row's text with its placeholders filled in.
std::string Words(const Option& option, const std::string& words, const std::string& value) {
    std::string text = words;
    ReplaceAll(text, "{name}", option.name);
    ReplaceAll(text, "{value}", value);
    if (option.kind == ValueKind::Decimal) {
        ReplaceAll(text, "{low}", DecimalText(option.decimalLow));
        ReplaceAll(text, "{high}", DecimalText(option.decimalHigh));
    } else {
        ReplaceAll(text, "{low}", std::to_string(option.low));
        ReplaceAll(text, "{high}", std::to_string(option.high));
    }
    ReplaceAll(text, "{default}", option.defaultText);
    std::string choices;
    for (const std::string& choice : option.choices) {
        // Choices are joined in table order as "a, b, c".
        choices += (choices.empty() ? "" : ", ") + choice;
    }
    ReplaceAll(text, "{choices}", choices);
    return text;
}

// A row's own message wins; an empty one falls back to the common wording.
std::string Or(const std::string& own, const char* common) { return own.empty() ? common : own; }

// A decimal number: digits with at most one point, no sign, no exponent.
bool ReadDecimal(const std::string& text, double& value) {
    // A lone point has no digits; "5." and ".5" pass the checks below.
    if (text.empty() || text.size() > 24 || text == ".") {
        return false;
    }
    int points = 0;
    for (char c : text) {
        if (c == '.') {
            ++points;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    if (points > 1) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // end must reach the text's end, so strtod has read the whole text.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// Checks and reads an option's value; false with the option's words.
bool ReadValue(const Option& option, bool hasValue, const std::string& text, OptionValue& value,
               std::string& error) {
    value.text = text;
    // Built up front for the kinds that leave the switch by break (no value, or an empty text),
    // which report it with {valueName} filled in from the row.
    const std::string missing = "{name} needs " + std::string(option.needs) + ": {name}={valueName}";
    switch (option.kind) {
        case ValueKind::None:
            if (hasValue) {
                error = Words(option, "{name} takes no value", text);
                return false;
            }
            return true;
        case ValueKind::Integer:
            if (!hasValue) {
                break;
            }
            if (!ReadWholeNumber(text, value.integer)) {
                error =
                    Words(option, Or(option.notNumber, "{name} needs a whole number, not '{value}'"), text);
                return false;
            }
            if (value.integer < option.low || value.integer > option.high) {
                error = Words(
                    option, Or(option.outOfRange, "{name} must be from {low} to {high}, not {value}"), text);
                return false;
            }
            return true;
        case ValueKind::Decimal:
            if (!hasValue) {
                break;
            }
            if (!ReadDecimal(text, value.decimal)) {
                error = Words(option, Or(option.notNumber, "{name} needs a number, not '{value}'"), text);
                return false;
            }
            // Open below, closed above: with bounds 0 and 1, 0 is refused and 1 accepted.
            if (!(value.decimal > option.decimalLow && value.decimal <= option.decimalHigh)) {
                error =
                    Words(option,
                          Or(option.outOfRange, "{name} must be above {low} and at most {high}, not {value}"),
                          text);
                return false;
            }
            return true;
        case ValueKind::Text:
            // An empty text counts as missing, so "--name=" is refused like "--name".
            if (!hasValue || text.empty()) {
                break;
            }
            return true;
        case ValueKind::Choice:
            if (!hasValue) {
                break;
            }
            for (const std::string& choice : option.choices) {
                if (text == choice) {
                    return true;
                }
            }
            error =
                Words(option, Or(option.outOfRange, "{name} must be one of {choices}, not '{value}'"), text);
            return false;
    }
    std::string message = missing;
    ReplaceAll(message, "{valueName}", option.valueName);
    error = Words(option, message, text);
    return false;
}

const Option* Find(std::span<const Option> table, const std::string& name) {
    for (const Option& option : table) {
        // Rows marked parsedElsewhere never match; an alias is tried only when the row has one, so
        // an empty name cannot match an empty alias.
        if (!option.parsedElsewhere &&
            (name == option.name || (option.alias[0] != '\0' && name == option.alias))) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

bool ReadWholeNumber(const std::string& text, std::int64_t& value) {
    // At most 18 digits keeps the value below 10^18, inside an int64; signs are refused, so the
    // value is never negative.
    if (text.empty() || text.size() > 18) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc() && end == text.data() + text.size();
}

bool ParseOptions(std::span<const Option> table, const std::vector<std::string>& arguments,
                  const ParseRules& rules, std::vector<std::string>& operands, std::string& error) {
    for (std::size_t i = rules.skipProgramPath ? 1 : 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only the first '=' splits: "--name=a=b" has the value "a=b"; without '=' substr(0, npos)
        // is the whole argument.
        const std::size_t equals = argument.find('=');
        const bool hasValue = equals != std::string::npos;
        const Option* option = Find(table, argument.substr(0, equals));
        // A flag given a value is not that flag to a program that leaves
        // unknown arguments alone ("--loop=1" is no "--loop").
        if (option != nullptr && rules.ignoreUnknown && option->kind == ValueKind::None && hasValue) {
            option = nullptr;
        }
        if (option == nullptr) {
            if (rules.ignoreUnknown) {
                continue;
            }
            // With operands allowed, an argument not starting with '-' is kept in order for the
            // caller; an empty argument is never an operand.
            if (rules.operands && !argument.empty() && argument[0] != '-') {
                operands.push_back(argument);
                continue;
            }
            error = !argument.empty() && argument[0] == '-'
                        ? "unknown option '" + argument + "'"
                        : "unexpected argument '" + argument + "' (options are written --name=value)";
            return false;
        }
        OptionValue value;
        if (!ReadValue(*option, hasValue, hasValue ? argument.substr(equals + 1) : std::string(), value,
                       error)) {
            return false;
        }
        // Options are applied as they are read, so a later failure returns false after earlier
        // rows' callbacks have already run.
        if (option->apply && !option->apply(value, error)) {
            return false;
        }
    }
    return true;
}

std::string OptionsHelp(std::span<const Option> table, int nameWidth) {
    std::string text;
    std::string section;
    for (const Option& option : table) {
        if (option.section != section) {
            section = option.section;
            // A heading comes when the section differs from the row before, with a blank line
            // ahead of each but the first; an empty section gets the blank line but no heading.
            text += (text.empty() ? "" : "\n") + (section.empty() ? "" : section + ":\n");
        }
        std::string name = option.name;
        if (option.alias[0] != '\0') {
            name = std::string(option.alias) + ", " + name;
        }
        if (option.kind != ValueKind::None) {
            name += std::string("=") + option.valueName;
        }
        std::string help = Words(option, option.help, "");
        // Continuation lines of a help text are indented nameWidth + 2, under the column where the
        // first line's help starts after two spaces and the padded name.
        const std::string indent(static_cast<std::size_t>(nameWidth) + 2, ' ');
        ReplaceAll(help, "\n", "\n" + indent);
        std::string line = "  " + name;
        // With nameWidth 20, "--fps=N" (7 characters) gets 13 spaces; a name of 20 or more
        // characters puts its help on the next line.
        if (static_cast<int>(name.size()) >= nameWidth) {
            line += "\n" + indent;  // a long name has its help on the next line
        } else {
            line += std::string(static_cast<std::size_t>(nameWidth) - name.size(), ' ');
        }
        text += line + help + "\n";
    }
    return text;
}

}  // namespace options
