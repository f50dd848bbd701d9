// One command-line parser for the tools, over getopt_long: it builds getopt's tables from the
// tool's option list, words its complaints itself (getopt's own name neither the option nor
// the fix) and leaves the operands in their order.
#include "tools/options.h"

#include "player/tolvarinesk.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>

namespace tolv
{

namespace
{

constexpr int HELP_ID = -1;
constexpr int VERSION_ID = -2;
// getopt_long returns an option's letter, or for an option without one this plus its index.
constexpr int NO_LETTER_BASE = 256;

// The option a getopt result stands for; null for none.
const ToolOption *OptionOf(const std::vector<ToolOption> &options, int result)
{
    for (size_t i = 0; i < options.size(); i++)
        if ((options[i].letter != 0 && result == options[i].letter) ||
            (options[i].letter == 0 && result == NO_LETTER_BASE + int(i)))
            return &options[i];
    return nullptr;
}

// The option as the user wrote it, without any "=value".
std::string AsWritten(const char *arg)
{
    const char *equals = std::strchr(arg, '=');
    return equals != nullptr && arg[0] == '-' && arg[1] == '-' ? std::string(arg, equals) : arg;
}

// getopt_long takes an abbreviation that fits one long name; for one that fits several it
// says only that something is wrong. The names it could be, for the message.
std::string NamesStartingWith(const std::vector<ToolOption> &options, const std::string &prefix)
{
    std::string names;
    for (const ToolOption &option : options)
        if (std::strncmp(option.name, prefix.c_str(), prefix.size()) == 0)
            names += std::string(names.empty() ? "" : ", ") + "--" + option.name;
    return names;
}

}  // namespace

bool UsageError(const char *program, const char *format, ...)
{
    std::fprintf(stderr, "%s: ", program);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\nTry '%s --help' for more information.\n", program);
    return false;
}

CommandLineResult ReadCommandLine(const char *program, const char *help,
                                  const std::vector<ToolOption> &tool_options, int argc,
                                  char **argv, const TakeOption &take,
                                  std::vector<const char *> &operands)
{
    std::vector<ToolOption> options = tool_options;
    options.push_back({"help", 'h', false, HELP_ID});
    options.push_back({"version", 'V', false, VERSION_ID});

    // '-' first: operands come back in their place among the options (as option 1), also
    // where POSIXLY_CORRECT would stop at the first; then ':', so that a missing value is told
    // apart from an unknown option.
    std::string letters = "-:";
    std::vector<option> table;
    for (size_t i = 0; i < options.size(); i++)
    {
        const ToolOption &o = options[i];
        const int result = o.letter != 0 ? o.letter : NO_LETTER_BASE + int(i);
        const int value = !o.takes_value ? no_argument
                          : o.optional   ? optional_argument
                                         : required_argument;
        table.push_back({o.name, value, nullptr, result});
        if (o.letter != 0)
            letters += std::string(1, o.letter) + (o.takes_value ? ":" : "");
    }
    table.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;
    optind = 0;  // 0, not 1: getopt starts afresh, also on a second command line
    int result;
    while ((result = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1)
    {
        if (result == 1)
        {
            operands.push_back(optarg);
            continue;
        }
        const std::string written = AsWritten(argv[optind - 1]);
        if (result == ':')
        {
            const ToolOption *o = OptionOf(options, optopt);
            std::string name = written;
            if (o != nullptr && written[1] == '-')
                name = std::string("--").append(o->name);
            else if (o != nullptr)
                name = std::string("-").append(1, o->letter);
            UsageError(program, "option '%s' needs a value", name.c_str());
            return COMMAND_LINE_ERROR;
        }
        if (result == '?')
        {
            const ToolOption *o = optopt != 0 ? OptionOf(options, optopt) : nullptr;
            if (o != nullptr && !o->takes_value && written[1] == '-')
                UsageError(program, "option '--%s' takes no value", o->name);
            else if (optopt != 0 && optopt < NO_LETTER_BASE)
                UsageError(program, "unknown option '-%c'", char(optopt));
            else if (written.size() > 2 &&
                     NamesStartingWith(options, written.substr(2)).find(',') != std::string::npos)
                UsageError(program, "option '%s' is ambiguous: %s", written.c_str(),
                           NamesStartingWith(options, written.substr(2)).c_str());
            else
                UsageError(program, "unknown option '%s'", written.c_str());
            return COMMAND_LINE_ERROR;
        }
        const ToolOption *o = OptionOf(options, result);
        if (o->id == HELP_ID)
        {
            std::fputs(help, stdout);
            return COMMAND_LINE_DONE;
        }
        if (o->id == VERSION_ID)
        {
            std::printf("%s (Tolvarinesk) %s\n", program, tolv_version());
            return COMMAND_LINE_DONE;
        }
        if (!take(o->id, o->takes_value ? optarg : nullptr))
            return COMMAND_LINE_ERROR;
    }
    // What follows "--".
    for (int i = optind; i < argc; i++)
        operands.push_back(argv[i]);
    return COMMAND_LINE_RUN;
}

bool ParseInteger(const char *text, long lowest, long highest, long &value)
{
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || v < lowest || v > highest)
        return false;
    value = v;
    return true;
}

bool ParseDecimal(const char *text, double lowest, double highest, double &value)
{
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    // strtod also reads "inf", "nan" and hexadecimal: a command line means none of them.
    if (errno != 0 || end == text || *end != 0 || !std::isfinite(v) || v < lowest || v > highest ||
        std::strpbrk(text, "xXnN") != nullptr)
        return false;
    value = v;
    return true;
}

namespace
{

// A whole number in hexadecimal digits only (no sign, no "0x") from 0 to `highest`.
bool ParseHex(const std::string &text, long highest, long &value)
{
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    value = std::strtol(text.c_str(), nullptr, 16);
    return value <= highest;
}

}  // namespace

bool ParseChannelList(const char *text, uint32_t &mask)
{
    constexpr long MOST_CHANNELS = 32;
    uint32_t parsed = 0;
    std::string rest = text;
    while (true)
    {
        const size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        const size_t dash = item.find('-');
        long first = 0, last = 0;
        if (!ParseInteger(item.substr(0, dash).c_str(), 1, MOST_CHANNELS, first))
            return false;
        last = first;
        if (dash != std::string::npos &&
            !ParseInteger(item.c_str() + dash + 1, first, MOST_CHANNELS, last))
            return false;
        for (long c = first; c <= last; c++)
            parsed |= 1u << (c - 1);
        if (comma == std::string::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    mask = parsed;
    return true;
}

std::string HexNumber(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

std::string ClockText(int32_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

bool ParseStart(const char *text, StartPoint &start)
{
    constexpr double MOST_SECONDS = 24 * 3600;
    const std::string s = text;
    StartPoint parsed{true, true, 0, 0, 0};
    if (const size_t colon = s.find(':'); colon != std::string::npos)
    {
        long minutes = 0;
        double seconds = 0;
        if (!ParseInteger(s.substr(0, colon).c_str(), 0, long(MOST_SECONDS / 60), minutes) ||
            s.size() - colon < 3 || s[colon + 1] < '0' || s[colon + 1] > '9' ||
            !ParseDecimal(s.c_str() + colon + 1, 0, 59.9995, seconds))
            return false;
        parsed.time_ms = int32_t(std::lround((double(minutes) * 60 + seconds) * 1000));
    }
    else if (!s.empty() && s.back() == 's')
    {
        double seconds = 0;
        if (!ParseDecimal(s.substr(0, s.size() - 1).c_str(), 0, MOST_SECONDS, seconds))
            return false;
        parsed.time_ms = int32_t(std::lround(seconds * 1000));
    }
    else
    {
        const size_t slash = s.find('/');
        long order = 0, row = 0;
        if (!ParseHex(s.substr(0, slash), 255, order) ||
            (slash != std::string::npos && !ParseHex(s.substr(slash + 1), 255, row)))
            return false;
        parsed.by_time = false;
        parsed.order = int(order);
        parsed.row = int(row);
    }
    start = parsed;
    return true;
}

}  // namespace tolv
