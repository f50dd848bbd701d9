// The command line of xmplay, xmrender and xmdump, read by one parser over getopt_long: long
// options as --name VALUE or --name=VALUE (or an unambiguous abbreviation), short ones as -n
// VALUE, "--" before operands that begin with '-', "-" as an operand, and -h/--help and
// -V/--version answered here; and the parsers of the values the tools share.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tolv
{

// One option a tool takes.
struct ToolOption
{
    const char *name;  // the long name, without its dashes
    char letter;       // the short name, 0 for none
    bool takes_value;  // --name VALUE / --name=VALUE, or a switch
    int id;            // handed to the tool's handler, 0 or above
};

// How reading a command line ended.
enum CommandLineResult
{
    COMMAND_LINE_RUN,    // options taken, operands collected: run the tool
    COMMAND_LINE_DONE,   // --help or --version answered: exit with status 0
    COMMAND_LINE_ERROR,  // a usage error, already reported: exit with status 2
};

// Takes option `id` with its value (null for a switch). Returns false for a value it refuses,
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
// an order position as ORDER or ORDER/ROW ("12", "12/32"), counted from 0 as trackers show them.
bool ParseStart(const char *text, StartPoint &start);

}  // namespace tolv
