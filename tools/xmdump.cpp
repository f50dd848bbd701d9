// xmdump FILE: loads an XM or MOD module through the player's own loader and prints it as
// text, the loader's view of every header, pattern and sample (a MOD's in its own units), for finding out why a module plays as it
// does. Exit status 0 when the module loads, 1 when the player refuses it, 2 for a wrong
// command line.
#include "player/live/player.h"
#include "tools/options.h"
#include "tools/player_setup.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace tolv;

namespace
{

const char HELP[] =
    "Usage: xmdump FILE\n"
    "Prints an XM (FastTracker 2 extended module) or MOD file as the Tolvarinesk player's\n"
    "loader reads it: the header, the order table, every pattern's cells, every instrument\n"
    "with its envelopes and every sample's settings (a MOD's signature and samples 1..31 with\n"
    "lengths and loops in words and the stored finetune). A FILE '-' is read from standard\n"
    "input.\n"
    "\n"
    "      --rules=R    ft2 (the default): load as FastTracker 2 does, as the other tools\n"
    "                   play; native: by the player's own, simpler rules\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the player library's version and exit\n"
    "\n"
    "Exit status: 0 when the module loads, 1 when the player refuses it, 2 for a wrong command\n"
    "line.\n";

}  // namespace

int main(int argc, char **argv)
{
    std::vector<const char *> files;
    PlayerSettings settings;
    StartPoint start{};
    const CommandLineResult read = ReadCommandLine(
        "xmdump", HELP,
        {
            {"rules", 0, true, PLAYER_OPTION_RULES}
    },
        argc, argv,
        [&](int id, const char *value)
        { return TakePlayerOption("xmdump", id, value, settings, start); },
        files);
    if (read != COMMAND_LINE_RUN)
        return read == COMMAND_LINE_DONE ? 0 : 2;
    if (files.size() != 1)
    {
        UsageError("xmdump", files.empty() ? "no file given" : "one file at a time");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadModuleBytes(files[0], bytes, error))
    {
        std::fprintf(stderr, "xmdump: %s\n", error.c_str());
        return 1;
    }
    const std::string text =
        DescribeModule(bytes.data(), uint32_t(bytes.size()),
                       SOURCE_MEMORY | (settings.rules == TOLV_RULES_FT2 ? RULES_FT2 : 0));
    if (text.empty())
    {
        // The dump says nothing of a module it refuses; the C interface says why.
        tolv_player *player = tolv_create();
        if (player == nullptr || LoadModule(player, settings, bytes, files[0], StartPoint{}, error))
            error = ModuleName(files[0]) + " is not a module the player loads";
        std::fprintf(stderr, "xmdump: %s\n", error.c_str());
        tolv_free(player);
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
