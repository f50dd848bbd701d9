/* Where the fields of the C interface's records lie in memory, for the ES module that reads
 * them out of the WebAssembly memory: the compiler's own offsets and sizes as one JSON text, so
 * that the module follows the header when a record changes instead of repeating its layout.
 * Each record's "bytes" is its sizeof, which the module writes into its `size` field; an array
 * field gives its lengths after its kind, outermost first. */
#include "web/layout.h"

#include "player/tolvarinesk.h"

#include <stddef.h>
#include <stdio.h>

typedef struct LayoutField
{
    const char *record; /* the C record's name */
    const char *name;   /* the field's name, as in the header; "" for the record's sizeof */
    const char *kind;   /* "u32", "i32", "u8", "f32", or "text" for a 0-ended char array */
    size_t offset;      /* bytes from the record's start; the sizeof for "" */
    size_t rows;        /* an array's length, 0 for a single value (and for "text") */
    size_t columns;     /* the length of each of its rows for a 2-D array, else 0 */
} LayoutField;

#define FIELD(record, name, kind)                                                                  \
    {                                                                                              \
#record, #name, kind, offsetof(record, name), 0, 0                                         \
    }
/* Arrays take their lengths from the header too. */
#define MEMBER(record, name) (((const record *)0)->name)
#define LENGTH(array)        (sizeof(array) / sizeof((array)[0]))
#define ARRAY(record, name, kind)                                                                  \
    {                                                                                              \
#record, #name, kind, offsetof(record, name), LENGTH(MEMBER(record, name)), 0              \
    }
#define ARRAY2(record, name, kind)                                                                 \
    {                                                                                              \
#record, #name, kind, offsetof(record, name), LENGTH(MEMBER(record, name)),                \
            LENGTH(MEMBER(record, name)[0])                                                        \
    }
#define SIZE(record)                                                                               \
    {                                                                                              \
#record, "", "bytes", sizeof(record), 0, 0                                                 \
    }

static const LayoutField FIELDS[] = {
    SIZE(tolv_position),
    FIELD(tolv_position, size, "u32"),
    FIELD(tolv_position, order, "i32"),
    FIELD(tolv_position, pattern, "i32"),
    FIELD(tolv_position, row, "i32"),
    FIELD(tolv_position, rows, "i32"),
    FIELD(tolv_position, speed, "i32"),
    FIELD(tolv_position, bpm, "i32"),
    FIELD(tolv_position, time_ms, "i32"),
    FIELD(tolv_position, pass_number, "i32"),
    FIELD(tolv_position, ended, "i32"),
    SIZE(tolv_channel_state),
    FIELD(tolv_channel_state, size, "u32"),
    FIELD(tolv_channel_state, note, "i32"),
    FIELD(tolv_channel_state, instrument, "i32"),
    FIELD(tolv_channel_state, volume, "i32"),
    FIELD(tolv_channel_state, panning, "i32"),
    FIELD(tolv_channel_state, level, "i32"),
    FIELD(tolv_channel_state, sounding, "i32"),
    FIELD(tolv_channel_state, muted, "i32"),
    SIZE(tolv_module_info),
    FIELD(tolv_module_info, size, "u32"),
    FIELD(tolv_module_info, title, "text"),
    FIELD(tolv_module_info, tracker, "text"),
    FIELD(tolv_module_info, version, "i32"),
    FIELD(tolv_module_info, orders, "i32"),
    FIELD(tolv_module_info, restart, "i32"),
    FIELD(tolv_module_info, channels, "i32"),
    FIELD(tolv_module_info, patterns, "i32"),
    FIELD(tolv_module_info, instruments, "i32"),
    FIELD(tolv_module_info, samples, "i32"),
    FIELD(tolv_module_info, linear, "i32"),
    FIELD(tolv_module_info, speed, "i32"),
    FIELD(tolv_module_info, bpm, "i32"),
    FIELD(tolv_module_info, duration_ms, "i32"),
    FIELD(tolv_module_info, format, "i32"),
    FIELD(tolv_module_info, signature, "text"),
    FIELD(tolv_module_info, ft2_reading, "i32"),
    SIZE(tolv_cell),
    FIELD(tolv_cell, size, "u32"),
    FIELD(tolv_cell, note, "u8"),
    FIELD(tolv_cell, instrument, "u8"),
    FIELD(tolv_cell, volume, "u8"),
    FIELD(tolv_cell, effect, "u8"),
    FIELD(tolv_cell, param, "u8"),
    SIZE(tolv_levels),
    FIELD(tolv_levels, size, "u32"),
    FIELD(tolv_levels, frames, "i32"),
    FIELD(tolv_levels, channels, "i32"),
    ARRAY(tolv_levels, peak, "f32"),
    ARRAY(tolv_levels, rms, "f32"),
    ARRAY2(tolv_levels, channel_peak, "f32"),
    ARRAY2(tolv_levels, channel_rms, "f32"),
    SIZE(tolv_pass_info),
    FIELD(tolv_pass_info, size, "u32"),
    FIELD(tolv_pass_info, pass_number, "i32"),
    FIELD(tolv_pass_info, pass_time_ms, "i32"),
    FIELD(tolv_pass_info, total_time_ms, "i32"),
    SIZE(tolv_subsong_info),
    FIELD(tolv_subsong_info, size, "u32"),
    FIELD(tolv_subsong_info, start_order, "i32"),
    FIELD(tolv_subsong_info, duration_ms, "i32"),
};

const char *tolv_web_layout(void)
{
    static char text[4096];
    if (text[0])
        return text;
    size_t used = 0;
    for (size_t i = 0; i < sizeof FIELDS / sizeof FIELDS[0]; i++)
    {
        const LayoutField *f = &FIELDS[i];
        const int first = f->name[0] == 0;
        if (first)
            used += (size_t)snprintf(text + used, sizeof text - used, "%s\"%s\":{\"bytes\":%zu",
                                     i ? "}," : "{", f->record, f->offset);
        else
        {
            used += (size_t)snprintf(text + used, sizeof text - used, ",\"%s\":[%zu,\"%s\"",
                                     f->name, f->offset, f->kind);
            if (f->rows)
                used += (size_t)snprintf(text + used, sizeof text - used, ",%zu", f->rows);
            if (f->columns)
                used += (size_t)snprintf(text + used, sizeof text - used, ",%zu", f->columns);
            used += (size_t)snprintf(text + used, sizeof text - used, "]");
        }
    }
    snprintf(text + used, sizeof text - used, "}}");
    return text;
}
