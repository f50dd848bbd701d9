/* The web build's one call of its own beside the C interface: where the fields of the
 * interface's records lie, for the ES module that reads them (web/lib/tolvarinesk.mjs). */
#ifndef TOLVARINESK_WEB_LAYOUT_H
#define TOLVARINESK_WEB_LAYOUT_H

/* A C header, laid out as C headers are. */
/* clang-format off */

#ifdef __cplusplus
extern "C" {
#endif

/* {"record": {"bytes": n, "field": [offset, "kind", lengths...], ...}, ...} as static text;
 * kinds "u32", "i32", "u8", "f32" and "text" (a 0-ended char array); an array field lists its
 * lengths, outermost first ([offset, "f32", 32, 2] for float[32][2]). */
const char *tolv_web_layout(void);

#ifdef __cplusplus
}
#endif

/* clang-format on */

#endif /* TOLVARINESK_WEB_LAYOUT_H */
