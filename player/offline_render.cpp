// Rendering without a device, through the live player when it is idle: whole blocks come from
// RenderBlock and are handed out in pieces of any size, so the PCM does not depend on how the
// caller cuts its buffer.
#include "player/control.h"
#include "player/player.h"
#include "player/player_record.h"
#include "player/song.h"

#include <algorithm>
#include <cstring>

namespace tolv
{

int OpenRender(const void *source, uint32_t size_or_module, uint32_t flags)
{
    CloseRender();
    if (!ClaimPlayer(source, size_or_module, flags, true))
        return 0;
    Player &p = LivePlayer();
    if (p.volume_divisor == 0)
        p.volume_divisor = 16;
    InitSongState(p, flags);
    StartRenderCursor(p);
    return 1;
}

uint32_t RenderFrames(int16_t *out, uint32_t frames)
{
    Player &p = LivePlayer();
    RenderCursor &r = p.render;
    uint32_t written = 0;
    while (written < frames && r.loaded)
    {
        const bool was_ended = r.ended;
        const uint32_t ready = FramesReady(p);
        // The module goes as soon as its last block is rendered; the ring keeps the sound.
        if (r.ended && !was_ended)
            ReleaseClaim();
        if (ready == 0)
            break;
        const uint32_t n = std::min(frames - written, ready);
        std::memcpy(out + size_t(written) * 2,
                    p.output_ring + (size_t(r.block) * BLOCK_FRAMES + r.used) * 2,
                    size_t(n) * 2 * sizeof(int16_t));
        r.used += n;
        written += n;
    }
    return written;
}

int RenderEnded()
{
    return LivePlayer().render.ended ? 1 : 0;
}

void CloseRender()
{
    Player &p = LivePlayer();
    if (!p.render.loaded)
        return;
    if (!p.render.ended)
        ReleaseClaim();
    p.render = RenderCursor{};
    p.write_block = 0;
}

}  // namespace tolv
