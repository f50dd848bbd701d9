/* A library with a few calls of the C interface over the records as a header declares them,
 * for the deliberate-change test of the ABI check (deliberate_change.sh): built once from the
 * real header and once from each changed copy of it. */
#include "tolvarinesk.h"

int tolv_get_position(const tolv_player *player, tolv_position *position)
{
    (void)player;
    return position->order + position->time_ms;
}

int tolv_get_cell(const tolv_player *player, int pattern, int row, int channel, tolv_cell *cell)
{
    (void)player;
    return pattern + row + channel + cell->note;
}

#ifndef STUB_WITHOUT_SEEK
int tolv_seek_time(tolv_player *player, int32_t ms)
{
    (void)player;
    return ms;
}
#endif

#ifdef STUB_LATER_CALL
TOLV_API int tolv_later_call(int value);
int tolv_later_call(int value)
{
    return value;
}
#endif
