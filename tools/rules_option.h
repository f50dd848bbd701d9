// The rule names as the tools take them (ft2, native), as start flags of the control interface
// (player/player.h), for a program that renders through that interface by the tools' rules:
// the Windows build's render test (tests/wine/render_raw.cpp). The tools themselves read them
// for the C interface in tools/player_setup.cpp.
#pragma once

#include "player/player.h"

#include <cstring>

// Lines for --help, each ending in a newline.
constexpr const char *RULES_HELP =
    "  --rules R     ft2 (the default): play by FastTracker 2's own rules, as the tracker\n"
    "                the XM format comes from plays a module; native: by the player's own,\n"
    "                simpler rules, as the Tolvarinesk program plays its song\n";

// The start flag of a rule set's name (tolv::RULES_FT2 or 0); false for an unknown name.
inline bool ParseRules(const char *name, uint32_t &flag)
{
    if (std::strcmp(name, "ft2") == 0)
        flag = tolv::RULES_FT2;
    else if (std::strcmp(name, "native") == 0)
        flag = 0;
    else
        return false;
    return true;
}

// The name of the rule set a start flag chooses.
inline const char *RulesName(uint32_t flags)
{
    return (flags & tolv::RULES_FT2) ? "ft2" : "native";
}
