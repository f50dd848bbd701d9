// Loads arbitrary bytes as a module through the memory source, and plays a few dozen ticks
// of whatever loads (sequencer, channel update, mixer), under the sanitizers, once by each
// rule set: the native rules and FastTracker 2's, which load a few things differently. The
// loader must be safe on any byte sequence; playing on catches loaded records that break what
// the sequencer and mixer rely on.
#include "fuzz/inputs.h"

#include "player/loader.h"
#include "player/mixer.h"
#include "player/player.h"
#include "player/player_record.h"
#include "player/song.h"

using namespace tolv;

namespace
{

void PlayModule(const uint8_t *data, size_t size, uint32_t flags)
{
    static Player *player = CreatePlayer();
    Player &p = *player;
    if (!LoadModuleFrom(p, data, uint32_t(size), flags))
        return;
    InitSongState(p, flags);
    p.write_block = 0;
    uint32_t first = 0;
    for (int tick = 0; tick < 48; tick++)
    {
        if (!AdvanceTick(p))
            break;
        // A short span per tick: enough to cross loop ends and sample ends.
        const uint32_t count = p.song.frames_to_tick < 200 ? p.song.frames_to_tick : 200;
        if (count == 0)
            continue;
        if (first + count > BLOCK_FRAMES)
        {
            first = 0;
            p.write_block = (p.write_block + 1) % RING_BLOCKS;
        }
        MixSpan(p, first, count);
        first += count;
    }
    ReleaseModule(p);
}

}  // namespace

int FuzzLoadModule(const uint8_t *data, size_t size)
{
    const uint32_t flags = SOURCE_MEMORY | (size & 1 ? NO_LOOP : 0);
    PlayModule(data, size, flags);
    PlayModule(data, size, flags | RULES_FT2);
    return 0;
}
