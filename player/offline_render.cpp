// Rendering without a device: whole blocks come from RenderBlock and are handed out in pieces
// of any size, so the PCM does not depend on how the caller cuts its buffer.
#include "player/control.h"
#include "player/output.h"
#include "player/sequencer.h"

#include <algorithm>
#include <cstring>

namespace
{

uint32_t block;      // ring block handed out now
uint32_t available;  // frames of that block rendered
uint32_t used;       // frames of it already handed out
bool loaded;         // a module is open for rendering
bool ended;          // a NO_LOOP song has passed its end

}  // namespace

int OpenRender(const void *source, uint32_t size_or_module, uint32_t flags)
{
    CloseRender();
    if (!ClaimPlayer(source, size_or_module, flags, true))
        return 0;
    if (volume_divisor == 0)
        volume_divisor = 16;
    InitSongState(flags);
    write_block = 0;
    stop_request = 0;
    block = available = used = 0;
    loaded = true;
    ended = false;
    return 1;
}

uint32_t RenderFrames(int16_t *out, uint32_t frames)
{
    uint32_t written = 0;
    while (written < frames && loaded)
    {
        if (used == available)
        {
            if (ended)
                break;
            block = write_block;
            available = RenderBlock();
            used = 0;
            if (available < BLOCK_FRAMES)
            {
                ended = true;
                ReleaseClaim();
            }
            continue;
        }
        uint32_t n = std::min(frames - written, available - used);
        std::memcpy(out + size_t(written) * 2,
                    output_ring + (size_t(block) * BLOCK_FRAMES + used) * 2,
                    size_t(n) * 2 * sizeof(int16_t));
        used += n;
        written += n;
    }
    return written;
}

int RenderEnded()
{
    return ended ? 1 : 0;
}

void CloseRender()
{
    if (!loaded)
        return;
    if (!ended)
        ReleaseClaim();
    loaded = false;
    ended = false;
    block = available = used = 0;
    write_block = 0;
}
