/* The web build's one call of its own beside the C interface: where the fields of the
 * interface's records lie, for the ES module that reads them (web/lib/tolvarinesk.mjs). */
#ifndef TOLVARINESK_WEB_LAYOUT_H
#define TOLVARINESK_WEB_LAYOUT_H

/* A C header, laid out as C headers are. */
/* clang-format off */

#ifdef __cplusplus
extern "C" {
#endif

/* {"record": {"size": n, "field": [offset, "kind"], ...}, ...} as static text; kinds "i32",
 * "u8" and "text" (a 0-ended char array). */
const char *tolv_web_layout(void);

#ifdef __cplusplus
}
#endif

/* clang-format on */

#endif /* TOLVARINESK_WEB_LAYOUT_H */
