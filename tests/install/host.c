/* A C99 host of the installed library, built through pkg-config and through a C-only CMake
 * project: loads a module from memory, renders it, seeks, reads the position and the channels.
 * Prints what it found; exit status 0 when every call did what the header says.
 *   host MODULE.xm */
#include <tolvarinesk.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int Check(int ok, const char *what)
{
    if (!ok)
        fprintf(stderr, "host: %s\n", what);
    return ok;
}

int main(int argc, char **argv)
{
    FILE *file = argc == 2 ? fopen(argv[1], "rb") : NULL;
    static unsigned char bytes[1 << 20];
    size_t size;
    tolv_player *player;
    int16_t pcm[2 * 4096];
    long frames = 0, peak = 0;
    int got, i, ok = 1;
    tolv_position position = TOLV_INIT(tolv_position);
    tolv_channel_state channels[32] = {TOLV_INIT(tolv_channel_state)};
    tolv_module_info info = TOLV_INIT(tolv_module_info);

    if (file == NULL)
        return 2;
    size = fread(bytes, 1, sizeof bytes, file);
    fclose(file);

    /* The header's version is the library's: both come from the one number of the build. */
    ok &= Check(tolv_version_number() == TOLV_VERSION, "the library's number is not the header's");
    ok &= Check(strcmp(tolv_version(), TOLV_VERSION_STRING) == 0,
                "the library's version is not the header's");
    player = tolv_create();
    ok &= Check(player != NULL, "no player");
    ok &= Check(tolv_load_memory(player, bytes, size) == TOLV_OK, tolv_error_message(player));
    ok &= Check(tolv_get_module_info(player, &info) == TOLV_OK, "no module info");
    while ((got = tolv_render_int16(player, pcm, 4096)) > 0)
    {
        for (i = 0; i < 2 * got; i++)
            if (labs(pcm[i]) > peak)
                peak = labs(pcm[i]);
        frames += got;
    }
    ok &= Check(got == 0 && frames > 0 && peak > 0, "no sound");
    ok &= Check(tolv_seek_time(player, info.duration_ms / 2) == TOLV_OK, "no seek");
    ok &= Check(tolv_render_int16(player, pcm, 100) == 100, "nothing after the seek");
    ok &= Check(tolv_get_position(player, &position) == TOLV_OK, "no position");
    ok &= Check(tolv_get_channels(player, channels, 32) == info.channels, "no channels");
    printf("%s: %s, %d channels, %ld frames, peak %ld, at %d ms order %d row %d\n", tolv_version(),
           info.title, info.channels, frames, peak, (int)position.time_ms, position.order,
           position.row);
    ok &= Check(tolv_load_memory(player, bytes, 10) == TOLV_ERROR_NOT_XM ||
                    tolv_load_memory(player, bytes, 10) == TOLV_ERROR_TRUNCATED,
                "a cut module loads");
    tolv_free(player);
    return ok ? 0 : 1;
}
