// Note activity per channel and per instrument, from the note grid and the elapsed time:
// 1.0 when a channel strikes a note, falling linearly to 0. The caller derives the musical
// position from its own clock; the player is never asked where it is.
#pragma once

#include <cstdint>

struct NoteGrid;

// One update per frame. `now_ms`: the caller's clock in ms; `row`: 0..63; `order_position`:
// index into the grid's order table, 0..255. The notes of `row` strike only when `row`
// differs from the previous update's row; the order position is not compared.
void UpdateActivity(NoteGrid *grid, int32_t now_ms, int32_t row, int32_t order_position);
