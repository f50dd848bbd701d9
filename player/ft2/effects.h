// FastTracker 2's effect column and volume column: for each command a row action (the row's
// first tick) and a tick action (the later ticks, and the first tick of each pattern delay
// repeat), dispatched by number through tables of functions, with sub-tables for Exy and the
// volume column's high nibble.
#pragma once

#include "player/ft2/records.h"

#include <cstdint>

namespace tolv::ft2
{

// [SECTION] Pure arithmetic

// Which note an arpeggio plays on the tick whose down-counter (ticks left in the row,
// `speed - tick`) is `counter`: 0 the base note, 1 the x semitones above, 2 the y above.
// FT2 reads a 16-entry table of 0, 1, 2, ... by the counter, and past its end (speeds above
// 15) bytes that pick the base once and y for the rest.
int32_t Ft2ArpeggioNote(int32_t counter);

// [SECTION] Actions

// The row tick's volume column action. Returns the column byte as FT2 leaves it after the
// action (a set volume leaves the volume, a fine slide the slid volume, Ax the speed, Cx the
// panning): where that is 0, Rxy steps its counter on the row tick too.
uint8_t RunFt2ColumnRow(Ft2Play &p, Ft2Channel *channel);
// The row tick's effect action; `column_left` is what RunFt2ColumnRow returned.
void RunFt2EffectRow(Ft2Play &p, Ft2Channel *channel, uint8_t column_left);
// A later tick's actions, the volume column's and then the effect's, at song.tick 0..speed - 1
// of the row (0 on a pattern delay's repeat).
void RunFt2ColumnTick(Ft2Play &p, Ft2Channel *channel);
void RunFt2EffectTick(Ft2Play &p, Ft2Channel *channel);

}  // namespace tolv::ft2
