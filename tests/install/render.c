/* A C host that renders a module file once through, 16-bit stereo at 44.1 kHz, into a raw
 * file, by FastTracker 2's rules or the native ones: built for Linux on the library and for
 * Windows on the installed DLL, its two renders are compared byte for byte.
 *   render MODULE.xm OUT.raw ft2|native */
#include <tolvarinesk.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    tolv_player *player;
    FILE *out;
    int16_t pcm[2 * 4096];
    long frames = 0;
    int got, rules;

    if (argc != 4 || (strcmp(argv[3], "ft2") != 0 && strcmp(argv[3], "native") != 0))
    {
        fprintf(stderr, "usage: render MODULE.xm OUT.raw ft2|native\n");
        return 2;
    }
    rules = strcmp(argv[3], "ft2") == 0 ? TOLV_RULES_FT2 : TOLV_RULES_NATIVE;
    player = tolv_create();
    if (player == NULL || tolv_set_option(player, TOLV_OPTION_RULES, rules) != TOLV_OK ||
        tolv_load_file(player, argv[1]) != TOLV_OK)
    {
        fprintf(stderr, "render: %s\n", tolv_error_message(player));
        tolv_free(player);
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (out == NULL)
    {
        fprintf(stderr, "render: cannot write %s\n", argv[2]);
        tolv_free(player);
        return 1;
    }
    while ((got = tolv_render_int16(player, pcm, 4096)) > 0)
    {
        fwrite(pcm, 4, (size_t)got, out);
        frames += got;
    }
    tolv_free(player);
    if (fclose(out) != 0 || got < 0)
    {
        fprintf(stderr, "render: the render or its file failed\n");
        return 1;
    }
    printf("tolvarinesk %s: %ld frames\n", tolv_version(), frames);
    return 0;
}
