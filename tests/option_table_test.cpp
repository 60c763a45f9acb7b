// The option module both programs parse with: every kind of value, the
// messages in the option's own or the common words, the rules for what the
// table does not hold, and --help from the rows.
#include "main/option_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using options::Option;
using options::ValueKind;

// Receives what the rows' apply callbacks write; an option that is not given leaves its field at
// the default set here.
struct Parsed {
    bool flag = false;
    std::int64_t count = 0;
    double ratio = 0.5;
    std::string folder;
    std::string preset = "medium";
};

// The returned rows capture references to fields of p, so p must outlive them. There is one row
// for each ValueKind, plus a row marked parsedElsewhere and a row with its own message templates.
// The help and message placeholders such as {low}, {high}, {default} and {choices} are filled from
// the row's own fields.
std::vector<Option> Table(Parsed& p) {
    return {
        {.name = "--flag",
         .alias = "-f",
         .section = "Things",
         .help = "a flag",
         .apply = options::SetTo(p.flag, true)},
        {.name = "--count",
         .kind = ValueKind::Integer,
         .valueName = "N",
         .low = 1,
         .high = 64,
         .section = "Things",
         .help = "how many, {low} to {high} (default {default})",
         .defaultText = "1",
         .apply = options::StoreInteger(p.count)},
        {.name = "--ratio",
         .kind = ValueKind::Decimal,
         .valueName = "S",
         .decimalLow = 0.0,
         .decimalHigh = 1.0,
         .section = "Things",
         .help = "a share\nof the whole",
         .apply =
             [&p](const options::OptionValue& value, std::string&) {
                 // This lambda never checks the range, yet --ratio=1.5 is refused with the range
                 // message. So the module checks decimalLow and decimalHigh itself before it hands
                 // over the value.
                 p.ratio = value.decimal;
                 return true;
             }},
        {.name = "--folder",
         .kind = ValueKind::Text,
         .valueName = "DIR",
         .section = "Places",
         .help = "where",
         .needs = "a folder",
         .apply = options::StoreText(p.folder)},
        {.name = "--preset",
         .kind = ValueKind::Choice,
         .valueName = "NAME",
         .choices = {"fast", "medium", "slow"},
         .section = "Places",
         .help = "one of {choices}",
         .apply = options::StoreText(p.preset)},
        {.name = "--size",
         .kind = ValueKind::Integer,
         .valueName = "W",
         .section = "Places",
         .help = "read elsewhere",
         .parsedElsewhere = true},
        {.name = "--own",
         .kind = ValueKind::Integer,
         .valueName = "MS",
         .low = 0,
         .high = 9,
         .section = "Places",
         .help = "own words",
         .notNumber = "{name} wants {low} to {high}, not '{value}'",
         .outOfRange = "{name}={value} is past {high}"},
    };
}

struct Case {
    std::vector<std::string> arguments;
    options::ParseRules rules;
    // An empty error means the arguments must parse. Otherwise the parse must fail with exactly
    // this message.
    std::string error;  // empty: parses
};

TEST(OptionTable, ValuesAndMessages) {
    // With default rules, an unknown option or a stray operand is an error.
    const options::ParseRules refuse{};
    // ignoreUnknown lets unknown names, parsedElsewhere rows, flags given a value and stray words
    // pass. A known option with a bad value still fails, as the last case shows.
    const options::ParseRules ignore{.ignoreUnknown = true};
    // Integers take no sign, and a number too large for int64_t is "not a whole number" rather
    // than out of range. The decimal low bound is exclusive and the high bound inclusive: 0 is
    // refused, 1 is accepted. Decimals accept ".25" but refuse exponents and nan. Both "--folder="
    // and "--folder" give the row's needs text. A parsedElsewhere row is unknown under default
    // rules, and its message quotes the whole argument, "=5" included.
    const Case cases[] = {
        {{"--flag", "--count=64", "--ratio=1", "--folder=x", "--preset=slow"}, refuse, ""},
        {{"-f", "--ratio=.25", "--count=1"}, refuse, ""},
        {{"--count=0"}, refuse, "--count must be from 1 to 64, not 0"},
        {{"--count=65"}, refuse, "--count must be from 1 to 64, not 65"},
        {{"--count=-1"}, refuse, "--count needs a whole number, not '-1'"},
        {{"--count=+1"}, refuse, "--count needs a whole number, not '+1'"},
        {{"--count=1x"}, refuse, "--count needs a whole number, not '1x'"},
        {{"--count="}, refuse, "--count needs a whole number, not ''"},
        {{"--count=9999999999999999999999"},
         refuse,
         "--count needs a whole number, not '9999999999999999999999'"},
        {{"--count"}, refuse, "--count needs a value: --count=N"},
        {{"--ratio=0"}, refuse, "--ratio must be above 0 and at most 1, not 0"},
        {{"--ratio=1.5"}, refuse, "--ratio must be above 0 and at most 1, not 1.5"},
        {{"--ratio=1e-3"}, refuse, "--ratio needs a number, not '1e-3'"},
        {{"--ratio=0.5.5"}, refuse, "--ratio needs a number, not '0.5.5'"},
        {{"--ratio=nan"}, refuse, "--ratio needs a number, not 'nan'"},
        {{"--folder="}, refuse, "--folder needs a folder: --folder=DIR"},
        {{"--folder"}, refuse, "--folder needs a folder: --folder=DIR"},
        {{"--preset=turbo"}, refuse, "--preset must be one of fast, medium, slow, not 'turbo'"},
        {{"--flag=1"}, refuse, "--flag takes no value"},
        {{"--own=x"}, refuse, "--own wants 0 to 9, not 'x'"},
        {{"--own=10"}, refuse, "--own=10 is past 9"},
        {{"--nope"}, refuse, "unknown option '--nope'"},
        {{"part.mkv"}, refuse, "unexpected argument 'part.mkv' (options are written --name=value)"},
        {{"--size=5"}, refuse, "unknown option '--size=5'"},  // another parser's
        // Left to another parser: unknown arguments and flags given a value.
        {{"--nope", "--size=5", "--flag=1", "stray"}, ignore, ""},
        {{"--count=0", "--nope"}, ignore, "--count must be from 1 to 64, not 0"},
    };
    // Each case builds a fresh Parsed and table, so no value carries over from one case to the
    // next.
    for (const Case& c : cases) {
        Parsed parsed;
        std::vector<std::string> operands;
        std::string error;
        const bool ok = options::ParseOptions(Table(parsed), c.arguments, c.rules, operands, error);
        // The first argument labels a failing case in the test output.
        EXPECT_EQ(ok, c.error.empty()) << c.arguments[0];
        EXPECT_EQ(error, c.error) << c.arguments[0];
    }
}

TEST(OptionTable, AppliesInOrderAndHandsBackOperands) {
    Parsed parsed;
    std::vector<std::string> operands;
    std::string error;
    // skipProgramPath drops "program", and operands collects the non-option words in their order.
    // Options are applied left to right, so --count=7 overwrites --count=3.
    ASSERT_TRUE(options::ParseOptions(
        Table(parsed),
        {"program", "a.mkv", "--count=3", "b.mkv", "--count=7", "--ratio=0.125", "--preset=fast", "--flag"},
        {.skipProgramPath = true, .operands = true}, operands, error))
        << error;
    EXPECT_EQ(parsed.count, 7);  // the later wins
    EXPECT_DOUBLE_EQ(parsed.ratio, 0.125);
    EXPECT_EQ(parsed.preset, "fast");
    EXPECT_TRUE(parsed.flag);
    EXPECT_EQ(operands, (std::vector<std::string>{"a.mkv", "b.mkv"}));
}

TEST(OptionTable, HelpListsTheRowsUnderTheirSections) {
    Parsed parsed;
    // The 12 is the name column width, so help text starts at column 14 after the two-space
    // indent. "--count=N" (9 characters) is padded with 3 spaces. "--folder=DIR" fills all 12
    // columns, so its help moves to the next line at that indent. The alias is printed before the
    // name. Each "\n" in help continues at the same indent. Sections appear in first-row order
    // with a blank line between them, and the parsedElsewhere row is still listed.
    const std::string help = options::OptionsHelp(Table(parsed), 12);
    EXPECT_EQ(help,
              "Things:\n"
              "  -f, --flag  a flag\n"
              "  --count=N   how many, 1 to 64 (default 1)\n"
              "  --ratio=S   a share\n"
              "              of the whole\n"
              "\n"
              "Places:\n"
              "  --folder=DIR\n"
              "              where\n"
              "  --preset=NAME\n"
              "              one of fast, medium, slow\n"
              "  --size=W    read elsewhere\n"
              "  --own=MS    own words\n");
}

}  // namespace
