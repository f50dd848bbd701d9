// The command line of xmplay, xmrender and xmdump, read by one parser over getopt_long: long
// options as --name VALUE or --name=VALUE (or an unambiguous abbreviation), short ones as -n
// VALUE, "--" before operands that begin with '-', "-" as an operand, and -h/--help and
// -V/--version answered here; the parsers of the values the tools share; and how all three
// write a number that names an order position, a pattern, a row or an instrument.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolv
{

// One option a tool takes.
struct ToolOption
{
    const char *name;       // the long name, without its dashes
    char letter;            // the short name, 0 for none
    bool takes_value;       // --name VALUE / --name=VALUE, or a switch
    int id;                 // handed to the tool's handler, 0 or above
    bool optional = false;  // with takes_value: only --name=VALUE gives one; --name alone none
};

// How reading a command line ended.
enum CommandLineResult
{
    COMMAND_LINE_RUN,    // options taken, operands collected: run the tool
    COMMAND_LINE_DONE,   // --help or --version answered: exit with status 0
    COMMAND_LINE_ERROR,  // a usage error, already reported: exit with status 2
};

// Takes option `id` with its value (null for a switch, or an optional value left out). Returns false for a value it refuses,
// after reporting why with UsageError.
using TakeOption = std::function<bool(int id, const char *value)>;

// Reads argv by `options` in order, handing each option to `take` and collecting the operands
// (files, "-" included) in their order. --help prints `help` to standard output; --version
// prints the program's name and the player library's version.
CommandLineResult ReadCommandLine(const char *program, const char *help,
                                  const std::vector<ToolOption> &options, int argc, char **argv,
                                  const TakeOption &take, std::vector<const char *> &operands);

// Prints "PROGRAM: MESSAGE" and the hint to --help on standard error; returns false, so that a
// handler can end with `return UsageError(...)`.
bool UsageError(const char *program, const char *format, ...) __attribute__((format(printf, 2, 3)));

// An integer from `lowest` to `highest`, the whole text being the number.
bool ParseInteger(const char *text, long lowest, long highest, long &value);
// A decimal number from `lowest` to `highest`.
bool ParseDecimal(const char *text, double lowest, double highest, double &value);

// A list of channels counted from 1, as "1,3-5,32"; bit n of `mask` for channel n + 1.
bool ParseChannelList(const char *text, uint32_t &mask);

// An order position, a pattern, a row or an instrument as trackers write it and the tools
// show it: two hexadecimal digits, "0C".
std::string HexNumber(int value);
// A song time as m:ss.mmm, as the tools write a song's length.
std::string ClockText(int32_t ms);

// Where a song starts: at a song time, or at an order position and row.
struct StartPoint
{
    bool given;       // false: at the song's start
    bool by_time;     // true: at `time_ms`; false: at `order` and `row`
    int32_t time_ms;  // song time, 0 ..
    int order;        // order position, 0 ..
    int row;          // row of the pattern there, 0 ..
};

// A start as the tools take it: a time as M:SS, M:SS.fff or S.fffs ("1:30", "90s", "2.5s"), or
// an order position as ORDER or ORDER/ROW in hexadecimal ("0C", "0C/20"), counted from 0 as
// trackers and the tools show them.
bool ParseStart(const char *text, StartPoint &start);

}  // namespace tolv
