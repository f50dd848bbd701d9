// The main sequence and the frame loop: window, font, two blank frames, the content of the
// title card and the music, then frames until a close request or the run-time limit. The
// loop takes its musical position from the clock alone, never from the player.
#pragma once

#include <cstdint>

constexpr long double ROW_DURATION_MS = 78.125L;  // milliseconds per row of the visual clock
constexpr int32_t ROWS_PER_PATTERN = 64;          // rows per order position of the visual clock
constexpr int32_t RUN_TIME_LIMIT_MS = 150000;     // the loop ends after the first frame past it
constexpr int TEXT_BUFFER_SIZE = 20480;           // bytes of the overlay text buffer
constexpr const char *OVERLAY_FORMAT = "time:%d    ";
constexpr float ACTIVITY_DURATION_MS = 500.0f;  // fall time of the note activity, 1.0 to 0

// A millisecond clock: the real one, or one a test drives.
using MillisecondClock = uint32_t (*)();

// Musical position of the visual clock.
struct RowClock
{
    int32_t row_counter;     // whole rows since the music started
    int32_t row;             // row_counter mod 64, 0 to 63
    int32_t order_position;  // row_counter / 64, truncated toward zero
};

// State of the main sequence, alive until the process ends.
struct MainSequenceState
{
    char *text_buffer;   // TEXT_BUFFER_SIZE bytes, allocated once, never freed
    uint32_t start_ms;   // clock reading right after the music started
    int32_t elapsed_ms;  // clock minus start_ms of the current frame, modulo 2^32
    RowClock clock;      // visual row clock of the current frame
    bool done;           // the frame loop ends when set
};

extern MainSequenceState main_sequence;

// The module the music plays: written by SetMusicSource, read by StartMusic.
struct MusicSource
{
    const uint8_t *music_data;  // module image in memory
    int32_t music_size;         // its length in bytes; 0: no song embedded
};

extern MusicSource music_source;

// Stores the module image the music will play.
void SetMusicSource(const uint8_t *data, uint32_t size);
// Starts the player on the music source through the default sound device. The result is not
// looked at: where no sound device can be opened the program runs on without sound.
void StartMusic();

// Nearest integer to value - 0.5, ties to even: floor(value) except that an odd whole
// number n gives n - 1. Values outside the 32-bit range give INT32_MIN.
int32_t RoundDown(float value);
// The visual row clock of a frame, 78.125 ms a row, 64 rows an order position.
RowClock ComputeRowClock(int32_t elapsed_ms);

// Steps up to the blank frames: text buffer, window and context, font texture, two blank
// frames. Zero when the window cannot be had.
int OpenProgramWindow();
// Parses the module image into the note grid and sets the activity's fall time; an image
// that is empty (no song embedded) or malformed leaves the grid blank where it does not fit.
void PrepareNoteGrid(const uint8_t *module, uint32_t size);
// The whole main sequence up to the frame loop: the window, then the title card's content
// and the music. Zero when the window cannot be had.
int PrepareMainSequence();
// Reads start_ms from `clock` and runs frames until done.
void RunFrameLoop(MillisecondClock clock);
// One frame at the clock reading `now_ms`.
void RunFrame(uint32_t now_ms);
// The whole program after start-up; every end of it ends the process with status 1.
[[noreturn]] void RunMainSequence();
