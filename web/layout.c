/* Where the fields of the C interface's records lie in memory, for the ES module that reads
 * them out of the WebAssembly memory: the compiler's own offsets and sizes as one JSON text, so
 * that the module follows the header when a record changes instead of repeating its layout.
 * Each record's "bytes" is its sizeof, which the module writes into its `size` field. */
#include "web/layout.h"

#include "player/tolvarinesk.h"

#include <stddef.h>
#include <stdio.h>

typedef struct LayoutField
{
    const char *record; /* the C record's name */
    const char *name;   /* the field's name, as in the header; "" for the record's sizeof */
    const char *kind;   /* "u32", "i32", "u8", or "text" for a 0-ended char array */
    size_t offset;      /* bytes from the record's start; the sizeof for "" */
} LayoutField;

#define FIELD(record, name, kind)                                                                  \
    {                                                                                              \
#record, #name, kind, offsetof(record, name)                                               \
    }
#define SIZE(record)                                                                               \
    {                                                                                              \
#record, "", "bytes", sizeof(record)                                                       \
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
            used += (size_t)snprintf(text + used, sizeof text - used, ",\"%s\":[%zu,\"%s\"]",
                                     f->name, f->offset, f->kind);
    }
    snprintf(text + used, sizeof text - used, "}}");
    return text;
}
