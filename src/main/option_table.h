// A program's command-line options as one table: each row names an option,
// the kind and range of its value, its help line and what it sets. The
// parser, the messages for bad values and --help all come from the table, so
// a new option is one row. The player and the capture tool each have one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace options {

enum class ValueKind {
    None,     // a flag: --name
    Integer,  // --name=N, a whole decimal number without sign in [low, high]
    Decimal,  // --name=X, a decimal number with an optional fraction in (lowExclusive, high]
    Text,     // --name=TEXT, not empty
    Choice,   // --name=WORD, one of the row's choices
};

// How a shell completes a row's value (the programs' bash completions are
// made from their tables). Choice rows complete from their choices whatever
// this says; numbers and free text are not guessed.
enum class ValueCompletion {
    Nothing,  // nothing is offered
    Path,     // file and folder names
    Folder,   // folder names only
};

// What the parser read for an option.
struct OptionValue {
    std::string text;          // as given
    std::int64_t integer = 0;  // Integer
    double decimal = 0.0;      // Decimal
};

// One row. Texts may name {name}, {value}, {low} and {high}; help texts
// {default} and {choices} too.
struct Option {
    const char* name = "";   // "--start"
    const char* alias = "";  // another spelling, "-h"
    ValueKind kind = ValueKind::None;
    const char* valueName = "";  // the value in help and messages: "MS", "DIR"
    std::int64_t low = 0;        // Integer: the range, both ends included
    std::int64_t high = 0;
    double decimalLow = 0.0;             // Decimal: above this (not at it) ...
    double decimalHigh = 0.0;            // ... up to and with this
    std::vector<std::string> choices{};  // Choice: the words it takes
    const char* section = "";            // the --help heading it is listed under (none: a blank line)
    const char* help = "";               // its --help text; further lines after '\n'
    std::string defaultText{};           // what {default} stands for in the help
    // Read by another parser (the show's own options): listed in --help, left
    // alone here.
    bool parsedElsewhere = false;
    // The option's own words for a missing value, a value that is not a
    // number and one out of range (or not among the choices); empty: the
    // common ones.
    const char* needs = "a value";  // "{name} needs <needs>: {name}=<valueName>"
    std::string notNumber{};
    std::string outOfRange{};
    // Text rows: how a shell completes the value; for Path, `pathSuffix`
    // (".png") narrows the files offered to those ending in it, folders
    // still offered.
    ValueCompletion completes = ValueCompletion::Nothing;
    const char* pathSuffix = "";
    // Applies a value read (or the flag); returns false with `error` set for
    // a value the row's kind cannot judge alone.
    std::function<bool(const OptionValue& value, std::string& error)> apply{};
};

// Applies for the common rows: a flag that sets a field to a value, an
// integer or a text stored in a field.
template <class T, class V>
auto SetTo(T& field, V value) {
    return [&field, value](const OptionValue&, std::string&) {
        field = value;
        return true;
    };
}
template <class T>
auto StoreInteger(T& field) {
    return [&field](const OptionValue& value, std::string&) {
        field = static_cast<T>(value.integer);
        return true;
    };
}
template <class T>
auto StoreText(T& field) {
    return [&field](const OptionValue& value, std::string&) {
        field = value.text;
        return true;
    };
}

// How a program treats what its table does not hold.
struct ParseRules {
    bool skipProgramPath = false;  // the first argument is the program's path
    // Arguments that are no option of the table are left alone (another
    // parser reads them); otherwise each is an error.
    bool ignoreUnknown = false;
    // Arguments not starting with "-" are operands (handed back in order)
    // rather than errors.
    bool operands = false;
};

// Reads the arguments in order, applying each option as it comes, so a later
// one overrides an earlier. False with a message for the user at the first
// bad one.
bool ParseOptions(std::span<const Option> table, const std::vector<std::string>& arguments,
                  const ParseRules& rules, std::vector<std::string>& operands, std::string& error);

// The options of the table under their section headings, in the table's
// order: "  --name=VALUE" in a column `nameWidth` wide, then the help.
std::string OptionsHelp(std::span<const Option> table, int nameWidth);

// A whole decimal number without sign, blanks or trailing text, of at most
// 18 digits; false for anything else.
bool ReadWholeNumber(const std::string& text, std::int64_t& value);

}  // namespace options
