// The program's one live player, inside the library: the control interface of player.h plays
// it, the offline renderer and the module checks use it, and the tests read its records.
#pragma once

namespace tolv
{

struct Player;

// The player the control interface plays: a static instance, zero at program start.
Player &LivePlayer();

}  // namespace tolv
