// The browser's side of platform/web/, written in JavaScript (library_platform.js) and linked
// into the program by Emscripten: the canvas and its WebGL context, the page's keys, the frame
// wait, the clock, text drawn by a 2D canvas and the AudioWorklet the program's sound plays
// through. C names, as the linker sees JavaScript functions.
#pragma once

#include <cstdint>

extern "C"
{
    // [SECTION] Sound: the processor the page made, fed with blocks of the ring
    // 1 when the page made the processor for the program (it does so on the click that starts
    // the program); the device then belongs to the caller.
    int tolv_web_audio_open(void);
    // Starts posting the 65,536-byte ring of 16-bit stereo at `ring`, from its first block.
    int tolv_web_audio_play(const int16_t *ring);
    // Bytes copied out of the ring and posted since play, wrapping at 2^32.
    uint32_t tolv_web_audio_bytes_taken(void);
    // 1: the processor stops playing and no block is posted; 0: both go on.
    void tolv_web_audio_pause(int pause);
    // Posting stops, the processor drops what it holds, the ring is forgotten.
    void tolv_web_audio_stop(void);

    // [SECTION] The canvas and its context
    // Sizes the page's canvas to `width` × `height` pixels, shows it and sends it the page's
    // keys; with a width of 0 only says whether there is one. 0 when the page has no canvas for
    // the program.
    int tolv_web_canvas_open(int width, int height);
    // Hides the canvas: the program's window is gone.
    void tolv_web_canvas_close(void);
    // A WebGL context on the canvas with the fixed-function emulation over it, made current;
    // 0 when the browser gives none. `depth_bits` 0 for no depth buffer, `alpha` 0 for none.
    int tolv_web_gl_create(int depth_bits, int alpha);
    // Makes the context current (0: none).
    void tolv_web_gl_make_current(int context);
    void tolv_web_gl_delete(int context);
    // Waits for the browser's next frame (the page is drawn and shown meanwhile); the page's
    // events are handled during the wait.
    void tolv_web_wait_frame(void);

    // [SECTION] Keys: the page's key presses, kept in order until taken
    // Takes the oldest key press: 1 with its `key` code (ASCII for Esc 27, Enter 13, Tab 9,
    // Backspace 8, the letters and digits; 0 for others) and the `character` it types (0 for
    // none), 0 when none is waiting.
    int tolv_web_next_key(int *key, int *character);
    // 1 once the page has asked the program to end (its "stop" control, or the page closing).
    int tolv_web_close_requested(void);

    // [SECTION] Time and text
    // Milliseconds of the page's monotonic clock.
    double tolv_web_now_ms(void);
    // Draws `text` in `face` with a cell (ascent plus descent) of `cell_height` pixels, weight
    // 100..900, italic or not, its
    // reference point at (x, y) pixels from the top-left corner aligned as `align` says
    // (TEXT_ALIGN_* of text_raster.h), white on black into a `width` × `height` canvas, and
    // writes its coverage, bottom row first, into `coverage`. 0 when the page cannot draw text.
    int tolv_web_draw_text(const char *face, int cell_height, int weight, int italic, int x, int y,
                           uint32_t align, const char *text, uint8_t *coverage, int width,
                           int height);
}
