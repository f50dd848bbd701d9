/* A plugin-like shared object built on the installed library, as an audio plugin or a language
 * extension is: its one call gives the peak of a module's first frames. Linked with the static
 * library it carries the player inside it, which therefore has to be position-independent; its
 * tolv_* calls stay public, so the ctypes host uses them through the plugin too. */
#include <tolvarinesk.h>

#include <stdlib.h>

int plugin_peak(const char *path, int frames);

int plugin_peak(const char *path, int frames)
{
    tolv_player *player = tolv_create();
    int16_t pcm[2 * 1024];
    int peak = -1, done = 0, got = 0, i;
    if (player != NULL && tolv_load_file(player, path) == TOLV_OK)
        for (peak = 0; done < frames; done += got)
        {
            got = tolv_render_int16(player, pcm, frames - done < 1024 ? frames - done : 1024);
            if (got <= 0)
                break;
            for (i = 0; i < 2 * got; i++)
                if (abs(pcm[i]) > peak)
                    peak = abs(pcm[i]);
        }
    tolv_free(player);
    return peak;
}
