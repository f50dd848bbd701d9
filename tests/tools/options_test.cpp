// The tools' one command-line parser and their shared values: each case is a command line and
// what the tool is handed (options in order, operands in order) or how reading it ends; then
// the start positions as --start takes them, and the channel lists of --mute and --solo.
#include "tools/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace
{

using namespace tolv;

// The callback receives these ids as numbers, so in the expected "taken" strings OUTPUT is 0, LOOP
// 1, SECONDS 2, SEPARATION 3 and NORMALIZE 4; for example "2=5" is --seconds with value 5.
enum Id
{
    OUTPUT,
    LOOP,
    SECONDS,
    SEPARATION,
    NORMALIZE,
};

// Going by the cases, the third field says whether an option takes a value and the last whether
// that value may be left out: --loop=yes is an error, and a bare --normalize leaves the next
// argument as an operand. "seconds" and "separation" share the prefix "se", so --se is ambiguous
// while --sec is not.
const std::vector<ToolOption> OPTIONS = {
    {"output",     'o', true,  OUTPUT,     false},
    {"loop",       0,   false, LOOP,       false},
    {"seconds",    's', true,  SECONDS,    false},
    {"separation", 0,   true,  SEPARATION, false},
    {"normalize",  0,   true,  NORMALIZE,  true },
};

struct LineCase
{
    const char *name;
    std::vector<const char *> args;  // after the program's name
    // Only a COMMAND_LINE_RUN result has its taken options and operands compared.
    CommandLineResult result;
    const char *taken;     // "id=value id ..." in the order handed over
    const char *operands;  // space-separated
};

class CommandLineTest : public testing::TestWithParam<LineCase>
{
};

TEST_P(CommandLineTest, HandsOverOptionsAndOperands)
{
    const LineCase &c = GetParam();
    // Every string is added before any pointer into one is taken, because growing storage could
    // move the strings and invalidate argv's pointers. "tool" stands in argv[0].
    std::vector<std::string> storage = {"tool"};
    for (const char *arg : c.args)
        storage.emplace_back(arg);
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    std::string taken;
    std::vector<const char *> operands;
    // The callback records each option it is handed. The ValueRefused case expects a refused value
    // to turn the whole line into COMMAND_LINE_ERROR.
    const CommandLineResult result = ReadCommandLine(
        "tool", "help\n", OPTIONS, int(argv.size()), argv.data(),
        [&taken](int id, const char *value)
        {
            // "--seconds bad" is refused as a tool would refuse it.
            if (value != nullptr && std::string(value) == "bad")
                return UsageError("tool", "bad value");
            // Entries are separated by single spaces, with none before the first.
            if (!taken.empty())
                taken += ' ';
            taken += std::to_string(id);
            // The value is null for switches and for an optional value left out, so those entries
            // show as a bare id, such as "1" or "4".
            if (value != nullptr)
                taken.append("=").append(value);
            return true;
        },
        operands);
    EXPECT_EQ(result, c.result);
    // After an error, help or version, nothing handed over before reading stopped is checked.
    if (c.result != COMMAND_LINE_RUN)
        return;
    // Operands are joined with single spaces; with no operands the result is the empty string.
    std::string joined;
    for (const char *o : operands)
        joined.append(joined.empty() ? "" : " ").append(o);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(joined, c.operands);
}

// "-s5" attaches a value to a short option, and options may sit among operands. "-" alone is an
// operand, and after "--" even "--loop" is one. --help gives COMMAND_LINE_DONE even with an
// unknown option after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    testing::Values(
        LineCase{
            "ShortWithValue", {"-o", "a.wav", "m.xm"},
             COMMAND_LINE_RUN, "0=a.wav", "m.xm"
},
        LineCase{"LongWithEquals", {"--output=a.wav", "m.xm"}, COMMAND_LINE_RUN, "0=a.wav", "m.xm"},
        LineCase{
            "LongWithSpace", {"--output", "a.wav", "m.xm"}, COMMAND_LINE_RUN, "0=a.wav", "m.xm"},
        LineCase{"OptionsAmongOperands",
                 {"m.xm", "--loop", "n.xm", "-s5"},
                 COMMAND_LINE_RUN,
                 "1 2=5",
                 "m.xm n.xm"},
        LineCase{"DashIsAnOperand", {"-", "--loop"}, COMMAND_LINE_RUN, "1", "-"},
        LineCase{"DoubleDashEndsOptions",
                 {"--loop", "--", "-x.xm", "--loop"},
                 COMMAND_LINE_RUN,
                 "1",
                 "-x.xm --loop"},
        LineCase{"Abbreviation", {"--out=a", "--sec", "2"}, COMMAND_LINE_RUN, "0=a 2=2", ""},
        LineCase{"Ambiguous", {"--se=3"}, COMMAND_LINE_ERROR, "", ""},
        LineCase{"SwitchGivenAValue", {"--loop=yes"}, COMMAND_LINE_ERROR, "", ""},
        LineCase{"MissingValue", {"m.xm", "-o"}, COMMAND_LINE_ERROR, "", ""},
        LineCase{"MissingLongValue", {"--seconds"}, COMMAND_LINE_ERROR, "", ""},
        LineCase{"UnknownLong", {"--bogus"}, COMMAND_LINE_ERROR, "", ""},
        LineCase{"UnknownShort", {"-x"}, COMMAND_LINE_ERROR, "", ""},
        LineCase{"ValueRefused", {"--seconds=bad"}, COMMAND_LINE_ERROR, "", ""},
        LineCase{"OptionalValueLeftOut", {"--normalize", "m.xm"}, COMMAND_LINE_RUN, "4", "m.xm"},
        LineCase{"OptionalValueGiven", {"--normalize=-23"}, COMMAND_LINE_RUN, "4=-23", ""},
        LineCase{"Help", {"m.xm", "--help", "--bogus"}, COMMAND_LINE_DONE, "", ""},
        LineCase{"Version", {"-V"}, COMMAND_LINE_DONE, "", ""}),
    [](const testing::TestParamInfo<LineCase> &info) { return info.param.name; });

// by_time picks between the two readings: time_ms for a time, otherwise order and row.
struct StartCase
{
    const char *text;
    bool valid;
    bool by_time;
    int32_t time_ms;
    int order, row;
};

class StartTest : public testing::TestWithParam<StartCase>
{
};

TEST_P(StartTest, ReadsTimesAndPositions)
{
    const StartCase &c = GetParam();
    StartPoint start{};
    // "1:30" and "90s" both give 90000 ms. "0C/20" reads as hexadecimal order 12 and row 32. A
    // lone "12" is order 0x12 at row 0, and "100" is refused because 0x100 is past 0xFF.
    ASSERT_EQ(ParseStart(c.text, start), c.valid) << c.text;
    if (!c.valid)
        return;
    EXPECT_TRUE(start.given);
    EXPECT_EQ(start.by_time, c.by_time);
    // Only the fields of the chosen kind are compared; the others are compared as 0, so their
    // contents do not matter.
    EXPECT_EQ(start.by_time ? start.time_ms : 0, c.time_ms);
    EXPECT_EQ(start.by_time ? 0 : start.order, c.order);
    EXPECT_EQ(start.by_time ? 0 : start.row, c.row);
}

// Order positions and rows are hexadecimal, as the tools show them.
INSTANTIATE_TEST_SUITE_P(
    Starts, StartTest,
    testing::Values(
        StartCase{"1:30", true, true, 90000, 0, 0}, StartCase{"0:01.250", true, true, 1250, 0, 0},
        StartCase{"90s", true, true, 90000, 0, 0}, StartCase{"2.5s", true, true, 2500, 0, 0},
        StartCase{"12", true, false, 0, 0x12, 0}, StartCase{"0C/20", true, false, 0, 12, 32},
        StartCase{"ff/3f", true, false, 0, 255, 63}, StartCase{"", false, false, 0, 0, 0},
        StartCase{"1:5", false, false, 0, 0, 0}, StartCase{"1:75", false, false, 0, 0, 0},
        StartCase{"1:30s", false, false, 0, 0, 0}, StartCase{"-1", false, false, 0, 0, 0},
        StartCase{"100", false, false, 0, 0, 0}, StartCase{"12/", false, false, 0, 0, 0},
        StartCase{"0x1", false, false, 0, 0, 0}, StartCase{"1.5", false, false, 0, 0, 0},
        StartCase{"G", false, false, 0, 0, 0}, StartCase{"s", false, false, 0, 0, 0},
        StartCase{"infs", false, false, 0, 0, 0}),
    [](const testing::TestParamInfo<StartCase> &info)
    {
        // "12/32" as Case5_12_32: the text, with what gtest allows in a name.
        std::string name = "Case" + std::to_string(info.index) + "_";
        // Each byte that is not alphanumeric becomes '_'. The cast to unsigned char keeps isalnum
        // defined for bytes above 127. The index prefix keeps names apart and gives "" a usable
        // name.
        for (const char *c = info.param.text; *c != 0; c++)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

struct ChannelsCase
{
    const char *text;
    bool valid;
    // Channel n is bit n-1.
    uint32_t mask;
};

TEST(ChannelList, ReadsChannelsAndRangesFromOne)
{
    // "1,3-5" sets bits 0, 2, 3 and 4: 1 + 4 + 8 + 16 = 0x1D. "32" is bit 31 alone. Repeated and
    // overlapping channels, as in "2,2,1-2", merge to 0x3.
    const ChannelsCase cases[] = {
        {"1",       true,  0x1       },
        {"1,3-5",   true,  0x1D      },
        {"32",      true,  0x80000000},
        {"1-32",    true,  0xFFFFFFFF},
        {"2,2,1-2", true,  0x3       },
        {"0",       false, 0         },
        {"33",      false, 0         },
        {"5-3",     false, 0         },
        {"",        false, 0         },
        {"1,",      false, 0         },
        {",1",      false, 0         },
        {"1-",      false, 0         },
        {"a",       false, 0         },
    };
    for (const ChannelsCase &c : cases)
    {
        // With the mask starting at 0 and 0 expected for invalid text, a refused list is checked
        // to leave no bits set.
        uint32_t mask = 0;
        EXPECT_EQ(ParseChannelList(c.text, mask), c.valid) << c.text;
        EXPECT_EQ(mask, c.mask) << c.text;
    }
}

}  // namespace
