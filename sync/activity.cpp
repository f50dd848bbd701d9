// Channel and instrument activity: a linear fall at a rate set by the grid's duration, raised
// to 1.0 by the notes of each new row of the caller's clock. Main thread only.

#include "sync/activity.h"

#include "sync/note_grid.h"

namespace
{

// Notes 1..95 strike; 0 is no note, 96 and 97 are key-offs.
bool IsStruckNote(uint8_t note)
{
    return note > 0 && note < 96;
}

// Activity never goes below 0; a NaN from the subtraction also becomes 0.
float FallActivity(float activity, float step)
{
    const float fallen = activity - step;
    return fallen >= 0.0f ? fallen : 0.0f;
}

}  // namespace

void UpdateActivity(NoteGrid *grid, int32_t now_ms, int32_t row, int32_t order_position)
{
    // The quotient is formed at extended precision and held as a float. A clock that went
    // back, or a duration of 0 with no time passed, gives a negative or NaN step: the values
    // then stand still rather than rise. A duration of 0 with time passed drops them to 0.
    const long double elapsed = static_cast<long double>(int64_t(now_ms) - grid->last_time);
    float step = static_cast<float>(elapsed / grid->activity_duration);
    if (!(step >= 0.0f))
        step = 0.0f;

    for (float &activity : grid->channel_activity)
        activity = FallActivity(activity, step);
    for (float &activity : grid->instrument_activity)
        activity = FallActivity(activity, 4.0f * step);

    if (row != grid->last_row && row >= 0 && row < GRID_ROWS && order_position >= 0 &&
        order_position < GRID_ORDERS)
    {
        // An order entry naming a pattern the grid cannot hold strikes nothing.
        const int pattern = grid->order_table[order_position];
        if (pattern < GRID_PATTERNS)
        {
            const PatternBlock &block = grid->patterns[pattern];
            for (int c = 0; c < GRID_CHANNELS; ++c)
            {
                const uint8_t note = block.note[c][row];
                if (!IsStruckNote(note))
                    continue;
                grid->channel_activity[c] = 1.0f;
                grid->last_note[c] = note;
                grid->last_instrument[c] = block.instrument[c][row];
            }
        }
    }

    // Every instrument that an active channel names is rebuilt from its channels; the others
    // keep their faster fall.
    for (int c = 0; c < GRID_CHANNELS; ++c)
        if (grid->channel_activity[c] > 0.0f)
            grid->instrument_activity[grid->last_instrument[c]] = 0.0f;
    for (int c = 0; c < GRID_CHANNELS; ++c)
        if (grid->channel_activity[c] > 0.0f)
            grid->instrument_activity[grid->last_instrument[c]] += grid->channel_activity[c];

    grid->last_time = now_ms;
    grid->last_row = row;
}
