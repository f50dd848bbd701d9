/* The Tolvarinesk XM player as a C library: FastTracker 2 Extended Modules (.xm), and the MOD
 * modules FastTracker 2 loads (.mod), played as FastTracker 2 plays them, rendered into the
 * caller's buffers at the caller's rate.
 *
 * The host pulls sound: it creates a player, loads a module, sets what it wants and calls a
 * render function whenever it needs more frames. The library owns no thread, no device and no
 * global state that changes; it allocates only when a player is created and when a module is
 * loaded, never while rendering.
 *
 * Threads: a player is used by one thread at a time (calls on one player must not overlap).
 * Different players may be used on different threads at the same time, freely.
 *
 * Errors: every call that can fail returns an int, TOLV_OK or a count (0 or more) on success
 * and a negative TOLV_ERROR_* code on failure (a name call: null); tolv_error_message() says
 * what went wrong in words. Every call on a player that fails sets its message, and every call
 * that succeeds clears it. A failed call leaves the player as it was, usable: a load that
 * fails leaves the module loaded before playing where it was. A null player is always
 * TOLV_ERROR_ARGUMENT, never a crash.
 *
 * Records: every record the library fills or reads begins with `size` (see [Records]).
 *
 * Units: a frame is one sample per output channel (left, right for stereo). Times are in
 * milliseconds of song time. Order positions, rows, channels and patterns count from 0;
 * instruments and samples count from 1, as trackers show them.
 *
 * C99 and C++; link with -ltolvarinesk (pkg-config tolvarinesk, or the CMake package
 * Tolvarinesk and its target Tolvarinesk::player). A program that links the static library on
 * Windows defines TOLV_STATIC before including this header (the CMake package's static target
 * and pkg-config --static do it). */
#ifndef TOLVARINESK_H
#define TOLVARINESK_H

/* A C header, laid out as C headers are. */
/* clang-format off */

#include <stddef.h>
#include <stdint.h>

#include "tolvarinesk_version.h"

/* What the library exports: the calls below and nothing else. The DLL's import library serves
 * a Windows program that does not define TOLV_STATIC; elsewhere the library's other names are
 * hidden, and these keep the default visibility. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(TOLV_BUILDING_LIBRARY)
#    define TOLV_API __declspec(dllexport)
#  elif defined(TOLV_STATIC)
#    define TOLV_API
#  else
#    define TOLV_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#  define TOLV_API __attribute__((visibility("default")))
#else
#  define TOLV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* [Version]
 * TOLV_VERSION_MAJOR, _MINOR, _PATCH and TOLV_VERSION_STRING (tolvarinesk_version.h, written
 * by the build) are the version of this header; tolv_version() and tolv_version_number() that
 * of the library the program runs with, which may be a later one of the same major version. */

/* The version as one number: major * 10000 + minor * 100 + patch. */
#define TOLV_VERSION (TOLV_VERSION_MAJOR * 10000 + TOLV_VERSION_MINOR * 100 + TOLV_VERSION_PATCH)

/* The library's version as text, "major.minor.patch". */
TOLV_API const char *tolv_version(void);
/* The library's version as one number, as TOLV_VERSION counts it (10203 for 1.2.3). */
TOLV_API int tolv_version_number(void);

/* [Records]
 * Every record the library fills or reads begins with `uint32_t size`, which the caller sets
 * to sizeof the record as its header knows it; TOLV_INIT does so:
 *
 *     tolv_position position = TOLV_INIT(tolv_position);
 *
 * Why: a later version adds fields at the end of a record, and the size says which version of
 * the record the caller holds. The library reads and writes only the fields within that size,
 * so a program built against this header keeps working with a later library, which never
 * writes past the record the program allocated; a program built against a later header works
 * with this library, which fills the fields it knows and leaves the later ones as the program
 * set them (tolv_version_number() tells which library runs). The records stay plain C structs
 * that a host puts where it likes (the stack, an array, a binding's own struct), with no call
 * to make or free them. The library never changes `size`. A size below the record's first
 * version (a record left unset, size 0) is TOLV_ERROR_ARGUMENT.
 *
 * A record added later begins with `size` too; a field added later goes at the end, past the
 * record's size in every earlier version (not into its padding), so that no old caller's
 * padding is ever read as a field. */

/* A record initialised for this header: its size set, every field zero. In C it is an
 * initializer (designated, so that -Wextra finds no field missing); in C++ a value. */
#ifdef __cplusplus
#define TOLV_INIT(record)                                                                         \
    ([] {                                                                                         \
        record initialised{};                                                                     \
        initialised.size = (uint32_t)sizeof(record);                                              \
        return initialised;                                                                       \
    }())
#else
#define TOLV_INIT(record) {.size = (uint32_t)sizeof(record)}
#endif

/* [Errors] */

#define TOLV_OK                0
#define TOLV_ERROR_ARGUMENT    (-1) /* a null player or pointer, or a value out of its range */
#define TOLV_ERROR_NO_MODULE   (-2) /* the call needs a loaded module and there is none */
#define TOLV_ERROR_NOT_A_MODULE (-3) /* the data is neither an XM module nor a MOD module */
#define TOLV_ERROR_NOT_XM      TOLV_ERROR_NOT_A_MODULE /* its earlier name */
#define TOLV_ERROR_TRUNCATED   (-4) /* the data ends before what its headers say is there */
#define TOLV_ERROR_UNSUPPORTED (-5) /* a count the player cannot play (channels, song length) */
#define TOLV_ERROR_MEMORY      (-6) /* no memory, or more than the module could ever need */
#define TOLV_ERROR_FILE        (-7) /* the file cannot be opened or read */

/* What an error code means, in a few words; "unknown error" for codes not listed above. The
 * text is static. */
TOLV_API const char *tolv_error_string(int code);

/* [Players] */

typedef struct tolv_player tolv_player;

/* A new player with the default options and no module; null when there is no memory. A
 * player takes about 3 MB of address space, of which it touches what it uses. */
TOLV_API tolv_player *tolv_create(void);
/* Frees the player and its module. Null does nothing. */
TOLV_API void tolv_free(tolv_player *player);

/* What the last failed call on this player went wrong with, in words (for a failed load:
 * "truncated at byte 1234: pattern 3's data runs to byte 2000", "not a module: no XM or MOD
 * signature, and as a 15-sample MOD its song has 0 orders", ...); "" when the last call succeeded. The text belongs to
 * the player and stays valid until its next call. For a null player a static text. */
TOLV_API const char *tolv_error_message(const tolv_player *player);

/* [Loading] */

/* Loads the module in `size` bytes at `data`, replacing any module the player held, and puts
 * the song at its start. The bytes are copied: the caller may free them at once. On failure,
 * whatever the reason, the player keeps the module it held, playing where it was: the next
 * frames rendered are those it would have rendered without the call. The rules option is read
 * here (see TOLV_OPTION_RULES). The song's length is measured when tolv_get_module_info first
 * asks for it, not here. */
TOLV_API int tolv_load_memory(tolv_player *player, const void *data, size_t size);
/* The same from a file, read whole (so a pipe loads too). TOLV_ERROR_FILE when it cannot be
 * opened or read, with the system's reason in the message. */
TOLV_API int tolv_load_file(tolv_player *player, const char *path);
/* Whether the `size` bytes at `data` are a module that a player loads by `rules`
 * (TOLV_RULES_*), without a player: TOLV_OK, or the code a load of them would fail with and,
 * when `message` is not null, the reason in words in its `message_size` bytes (cut to fit, ""
 * for TOLV_OK). TOLV_ERROR_TRUNCATED means the bytes begin such a module and end before it
 * does: what a host that passes only the start of a file gets for a module that may load whole.
 * It reads the bytes as a load does, in memory of its own that it frees again, and touches no
 * player, so it may run on any thread at any time. */
TOLV_API int tolv_probe(const void *data, size_t size, int rules, char *message,
                        size_t message_size);
/* Frees the module; the player holds none and keeps its options. */
TOLV_API int tolv_unload(tolv_player *player);

/* [Options]
 * Kept across loads. Each takes effect at once unless it says otherwise. */

/* Which replayer rules the next load plays by: FastTracker 2's own (the default), or the
 * player's simpler native ones. */
#define TOLV_OPTION_RULES 1
#define TOLV_RULES_FT2    0
#define TOLV_RULES_NATIVE 1
/* Output frames per second, 8000..192000; 44100. A song playing goes on at the new rate: the
 * notes keep their pitch and the song its time. What the player had rendered of its current
 * block (at most 1023 frames) is handed out as it was rendered. */
#define TOLV_OPTION_RATE 2
/* Output channels: 1 (mono, the mean of left and right) or 2 (stereo, the default). */
#define TOLV_OPTION_CHANNELS 3
/* How samples are read between their values: the value at or before the position; straight
 * lines between values (the default, as FastTracker 2 plays); a cubic curve through four values
 * (Catmull-Rom), smoother at low pitches; or band-limited, a windowed sinc of eight values
 * whose cut-off falls with the pitch, so that high notes alias far less. The pitch and the
 * level of a note are the same in every mode. */
#define TOLV_OPTION_INTERPOLATION 4
#define TOLV_INTERPOLATION_NONE   0
#define TOLV_INTERPOLATION_LINEAR 1
#define TOLV_INTERPOLATION_CUBIC  2
#define TOLV_INTERPOLATION_SINC   3
/* Stereo separation in percent, 0 (mono) .. 200; 100. */
#define TOLV_OPTION_SEPARATION 5
/* Output gain in millibels (hundredths of a dB), -10000..+2400; 0. FastTracker 2's rules play at
 * FT2's own level, well below full scale, so that many channels add up without clipping: 7 to
 * 10 dB below libopenmpt's level on the same modules (RMS over the whole song: 7.1 dB on the
 * program's song, 9.7 dB on another real module, 6.7 to 7.5 dB on modules of 1 to 32 busy
 * channels; bench/ft2_level measures any module). A gain of 800 (+8 dB) plays them about as
 * loud as libopenmpt does; the 16-bit output then clips where the louder mix passes full
 * scale, the float output does not. */
#define TOLV_OPTION_GAIN 6
/* Passes after the song's end: -1 for ever, 0 none (the default: the song plays once), n: n
 * more, counted from the song's start (the passes already played count). */
#define TOLV_OPTION_LOOPS 7

/* Sets option `option` to `value`: TOLV_ERROR_ARGUMENT for an unknown option or a value out of
 * its range. */
TOLV_API int tolv_set_option(tolv_player *player, int option, int32_t value);
/* The option's value in `*value`. */
TOLV_API int tolv_get_option(const tolv_player *player, int option, int32_t *value);

/* [Rendering] */

/* Renders up to `frames` frames of the song into `buffer` (frames x channels values,
 * interleaved left, right for stereo): 16-bit signed integers, clipped, or 32-bit floats
 * with full scale at -1.0 .. 1.0, not clipped. Returns the frames written: `frames`, or fewer
 * once the song has ended (then 0 on every later call), or a negative error. The PCM does not
 * depend on how the calls cut it. */
TOLV_API int tolv_render_int16(tolv_player *player, int16_t *buffer, int frames);
TOLV_API int tolv_render_float(tolv_player *player, float *buffer, int frames);

/* [Position and seeking] */

typedef struct tolv_position
{
    uint32_t size;   /* sizeof(tolv_position), set by the caller (see [Records]) */
    int order;       /* order position 0..orders - 1 */
    int pattern;     /* the pattern at that order position */
    int row;         /* row of that pattern */
    int rows;        /* rows of that pattern */
    int speed;       /* ticks per row */
    int bpm;         /* beats per minute: a tick lasts 2.5 / bpm seconds */
    int32_t time_ms; /* song time of the next frame to render, to the nearest ms */
    int pass_number; /* passes begun again at the song's end, 0 in the first */
    int ended;       /* 1 once the song has ended and everything rendered is handed out */
} tolv_position;

/* Where the song stands. Order, row, speed and BPM are the sequencer's, at most one block
 * (1024 frames) ahead of what has been handed out; the time is that of the next frame. */
TOLV_API int tolv_get_position(const tolv_player *player, tolv_position *position);
/* Plays the song from its start to `ms` without sound, so that everything (voices, envelopes,
 * effects) stands as if the song had played there; the next frame rendered is the one at that
 * time. Past the song's end it ends the song. */
TOLV_API int tolv_seek_time(tolv_player *player, int32_t ms);
/* Seeks to the first time the song reaches row `row` of order position `order`, as
 * tolv_seek_time does; a position the song never reaches is jumped to directly, the channels
 * playing on as they were. */
TOLV_API int tolv_seek_position(tolv_player *player, int order, int row);

/* [Channels] */

typedef struct tolv_channel_state
{
    uint32_t size;  /* sizeof(tolv_channel_state), set by the caller (see [Records]) */
    int note;       /* 1..96 the note playing (C-0 .. B-7), 0 none */
    int instrument; /* 1.. the instrument playing, 0 none */
    int volume;     /* the channel's volume 0..64, as the volume column and effects set it */
    int panning;    /* 0 (left) .. 255 (right), with the panning envelope */
    int level;      /* what is heard 0..64: volume with envelope, fade-out and global volume */
    int sounding;   /* 1 while a sample plays on the channel */
    int muted;      /* 1 when tolv_mute_channel muted it */
} tolv_channel_state;

/* The state of the module's first `count` channels (at most its channel count) into
 * `states`; returns the module's channel count (1..32). The records lie states[0].size bytes
 * apart: the caller sets the size of the first, and the library fills each within it. */
TOLV_API int tolv_get_channels(const tolv_player *player, tolv_channel_state *states, int count);
/* Mutes (1) or unmutes (0) channel `channel` (0..31): a muted channel plays on unheard. Kept
 * across loads. */
TOLV_API int tolv_mute_channel(tolv_player *player, int channel, int mute);

/* [The module] */

typedef struct tolv_module_info
{
    uint32_t size;       /* sizeof(tolv_module_info), set by the caller (see [Records]) */
    char title[21];      /* the module's name, printable ASCII */
    char tracker[21];    /* the tracker that wrote it, as the file says */
    int version;         /* the file's format version, 0x0104 for most */
    int orders;          /* order positions of the song, 1..256 */
    int restart;         /* the order position the song goes on at after its end */
    int channels;        /* 1..32 */
    int patterns;        /* pattern slots, the empty ones the order table names included */
    int instruments;     /* 0..255 */
    int samples;         /* over all instruments */
    int linear;          /* 1: linear frequency table; 0: Amiga periods */
    int speed;           /* ticks per row at the start */
    int bpm;             /* beats per minute at the start */
    int32_t duration_ms; /* the song played once, to its end; -1 when it does not end in 4 h */
    int format;          /* TOLV_FORMAT_XM or TOLV_FORMAT_MOD */
    char signature[5];   /* a MOD's signature ("M.K.", "6CHN", ...); "" for a 15-sample MOD
                          * and for XM */
    int ft2_reading;     /* TOLV_FT2_*: how FastTracker 2 itself takes the file */
} tolv_module_info;

#define TOLV_FORMAT_XM  1
#define TOLV_FORMAT_MOD 2
/* Files other players read as modules and FastTracker 2 does not: the player reads them as
 * they do. */
#define TOLV_FT2_READS_IT             0 /* as the player does (every XM module) */
#define TOLV_FT2_UNKNOWN_SIGNATURE    1 /* it misreads the file as a 15-sample module */
#define TOLV_FT2_REFUSES_HIDDEN_ORDERS 2 /* order entries past the song's end name patterns the
                                          * file lacks */

/* The module's header values and the song's length. The first call after a load (or a change
 * of rate) measures the length by playing the song through apart from the song playing, which
 * it leaves as it is; later calls read what it found. */
TOLV_API int tolv_get_module_info(const tolv_player *player, tolv_module_info *info);
/* Names as printable ASCII, trailing spaces cut; "" for none. Null with a bad number or no
 * module. The text belongs to the player and stays valid until it loads or frees. */
TOLV_API const char *tolv_instrument_name(const tolv_player *player, int instrument);
TOLV_API const char *tolv_sample_name(const tolv_player *player, int instrument, int sample);
/* Samples of an instrument, 0..16. */
TOLV_API int tolv_instrument_samples(const tolv_player *player, int instrument);

/* The pattern at order position `order`. */
TOLV_API int tolv_get_order(const tolv_player *player, int order);
/* Rows of pattern `pattern`. */
TOLV_API int tolv_get_pattern_rows(const tolv_player *player, int pattern);

typedef struct tolv_cell
{
    uint32_t size;      /* sizeof(tolv_cell), set by the caller (see [Records]) */
    uint8_t note;       /* 0 none, 1..96 C-0 .. B-7, 97 key off */
    uint8_t instrument; /* 0 none, else the instrument number */
    uint8_t volume;     /* volume column byte, 0 none */
    uint8_t effect;     /* effect 0..35 (0..9, A..Z) */
    uint8_t param;      /* effect parameter */
} tolv_cell;

/* One cell of a pattern, as the file has it. */
TOLV_API int tolv_get_cell(const tolv_player *player, int pattern, int row, int channel,
                           tolv_cell *cell);

/* [Measured levels] */

/* What the last block rendered sounded like (a block is up to 1024 frames, mixed at most that
 * far ahead of the frames handed out): peak and RMS, left and right, of the mix and of each
 * channel, 1.0 full scale, with the gain (TOLV_OPTION_GAIN) and before clipping and
 * separation. A channel's levels are those of its sound before the mutes: a muted channel
 * reports what it would sound. */
typedef struct tolv_levels
{
    uint32_t size;               /* set by the caller: sizeof(tolv_levels) */
    int32_t frames;              /* frames measured, 0..1024; 0 before any block was measured */
    int32_t channels;            /* the module's channel count: entries filled below, 0..32 */
    float peak[2];               /* the mix: largest |value|, left and right */
    float rms[2];                /* the mix: root mean square, left and right */
    float channel_peak[32][2];   /* channel c: largest |value|, left and right */
    float channel_rms[32][2];    /* channel c: root mean square, left and right */
} tolv_levels;

/* Fills `levels` up to levels->size (each field that lies wholly within it; a size below the
 * end of `frames` is TOLV_ERROR_ARGUMENT). The first call switches measuring on for the
 * player, from the next block rendered on; until a host asks, nothing is measured, and
 * measuring costs a little render time from then on. */
TOLV_API int tolv_get_levels(tolv_player *player, tolv_levels *levels);

/* [Tempo and pitch]
 * Factors on how fast and how high the song plays, kept across loads and taking effect at once,
 * without a click: the tempo through the length of every tick, the pitch through every voice's
 * step. At 1.0 the song plays exactly as without them. Song times (tolv_position's, seeks,
 * durations) stay times of the song as written: at tempo 2.0 a second of output plays two of
 * the song. */

/* Tempo factor 0.25..4.0; 1.0. Held to 1/65536. */
TOLV_API int tolv_set_tempo_factor(tolv_player *player, double factor);
TOLV_API int tolv_get_tempo_factor(const tolv_player *player, double *factor);
/* Pitch factor 0.5 (an octave down) .. 2.0 (an octave up); 1.0. Held to 1/65536 (about 0.03
 * cent). A shift in cents c is the factor 2^(c / 1200). */
TOLV_API int tolv_set_pitch_factor(tolv_player *player, double factor);
TOLV_API int tolv_get_pitch_factor(const tolv_player *player, double *factor);

/* [Jumps]
 * A jump moves the song the way game music needs: to another part at once or at the end of
 * the row, the channels playing on into it (notes, envelopes and effects carry over), the
 * song time running on. tolv_seek_position, by contrast, lands where playing from the start
 * would be. */

#define TOLV_JUMP_NOW      0 /* at the next tick */
#define TOLV_JUMP_NEXT_ROW 1 /* when the row playing has run all its ticks (and row delays) */

/* Moves the song to row `row` of order position `order` at the time `when` says. What the
 * player had rendered ahead (at most 1023 frames) is handed out first; a later jump before it
 * is taken replaces this one. The rows played before count as not played, so a song that ends
 * at its end plays on from there to its end. Once the song has ended (tolv_position's ended)
 * there is nothing to jump in: TOLV_ERROR_ARGUMENT; a seek starts it again. */
TOLV_API int tolv_jump(tolv_player *player, int order, int row, int when);

/* [Passes]
 * How a host tells that the song has just looped: the pass number goes up by one at the moment
 * the song goes on again at its restart position (TOLV_OPTION_LOOPS), and the time within the
 * pass starts again from 0 there. Read it after each render call; there is no callback, as
 * one called from inside a render could not safely call back into the player. */

typedef struct tolv_pass_info
{
    uint32_t size;         /* sizeof(tolv_pass_info), set by the caller: the library fills only
                              the fields that lie within it */
    int32_t pass_number;   /* passes begun again at the song's end, 0 in the first */
    int32_t pass_time_ms;  /* song time of the next frame to render, within this pass */
    int32_t total_time_ms; /* the same since the song's start, over all passes (as
                              tolv_position's time_ms) */
} tolv_pass_info;

/* The pass the next frame to hand out belongs to, and the times. TOLV_ERROR_ARGUMENT when
 * `info` is null or its size does not hold the size field. */
TOLV_API int tolv_get_pass(const tolv_player *player, tolv_pass_info *info);

/* [Subsongs]
 * An order table may hold several songs: parts the first song never reaches, between jumps or
 * stops (the songs of a game, a jingle after the main tune). The first song starts at order
 * position 0; each further one at the first order position that none of the songs before it
 * played a row of, and ends where it comes to a row one of them, or it itself, played. A load
 * selects song 0. Found by playing the songs through apart from the one playing, when first
 * asked for. */

typedef struct tolv_subsong_info
{
    uint32_t size;        /* sizeof(tolv_subsong_info), set by the caller: the library fills
                             only the fields that lie within it */
    int32_t start_order;  /* the order position it begins at, row 0 */
    int32_t duration_ms;  /* it played once, to its end; -1 when it does not end in 4 h */
} tolv_subsong_info;

/* The number of songs, 1 or more. */
TOLV_API int tolv_get_subsong_count(const tolv_player *player);
/* Where song `subsong` (0 .. count - 1) begins and how long it lasts. */
TOLV_API int tolv_get_subsong_info(const tolv_player *player, int subsong,
                                   tolv_subsong_info *info);
/* Plays song `subsong` from its start: seeks and song times count from there, the loops
 * option takes it round its own end. */
TOLV_API int tolv_select_subsong(tolv_player *player, int subsong);
/* The song selected, 0 .. count - 1. */
TOLV_API int tolv_get_selected_subsong(const tolv_player *player);

/* [Loading through callbacks]
 * A module read from wherever the host keeps it (an archive, a network buffer, a game's pack
 * file), through callbacks as libopenmpt's stream callbacks work. `stream` is the host's own,
 * handed to each callback. */

/* Copies up to `bytes` bytes into `destination`; returns how many, 0 at the end (or on an
 * error). Fewer than asked is no end: the library asks again. */
typedef size_t (*tolv_stream_read_func)(void *stream, void *destination, size_t bytes);
/* Moves to `offset` from the start (whence 0), the position (1) or the end (2), as fseek
 * does; 0 on success. */
typedef int (*tolv_stream_seek_func)(void *stream, int64_t offset, int whence);
/* The position from the start; negative on an error. */
typedef int64_t (*tolv_stream_tell_func)(void *stream);

typedef struct tolv_stream_callbacks
{
    uint32_t size;              /* sizeof(tolv_stream_callbacks), set by the caller: the
                                   library reads only the fields that lie within it */
    tolv_stream_read_func read; /* required */
    tolv_stream_seek_func seek; /* optional, with tell: the size is found ahead, so the bytes
                                   are read into one allocation */
    tolv_stream_tell_func tell; /* optional */
} tolv_stream_callbacks;

/* Loads the module the stream holds from its position to its end, as tolv_load_memory loads
 * bytes. A stream that does not hold a module the player can play (a read that ends early
 * included) fails with the reason, and the module the player held before stays loaded and
 * plays on where it was. */
TOLV_API int tolv_load_callbacks(tolv_player *player, const tolv_stream_callbacks *callbacks,
                                 void *stream);

#ifdef __cplusplus
}
#endif

/* clang-format on */

#endif /* TOLVARINESK_H */
