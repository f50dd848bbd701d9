// The browser's side of platform/web/ (web_calls.h says what each call does), given to
// Emscripten's linker with the program. The page that starts the program passes, in the module
// object: `canvas` (the program's window), `tolvarineskAudio` (the AudioWorkletNode of
// worklet.mjs the page made at 44,100 Hz, or nothing for a program without sound) and
// `tolvarineskClose` (a function that says whether the page asked the program to end).

mergeInto(LibraryManager.library, {
  // [SECTION] Sound

  $TolvarineskAudio: {
    node: null,
    ring: 0,        // the ring's address in the memory, 0 while none plays
    taken: 0,       // bytes copied out of the ring and posted
    played: 0,      // bytes the processor reports played
    paused: false,
    AHEAD: 4 * 4096,  // posted and not yet played: enough for a frame or two of the page
    BLOCK: 4096,
    RING: 65536,
    // Posts the ring's next blocks while the processor holds fewer than AHEAD bytes. Runs when
    // the processor reports a block played, also while the program waits for a frame.
    feed: function() {
      const a = TolvarineskAudio;
      while (a.ring && !a.paused && a.taken - a.played < a.AHEAD) {
        const first = (a.ring >> 1) + ((a.taken % a.RING) >> 1);
        const pcm = HEAP16.slice(first, first + (a.BLOCK >> 1));
        a.node.port.postMessage({ type: 'block', pcm }, [pcm.buffer]);
        a.taken += a.BLOCK;
      }
    },
  },

  tolv_web_audio_open__deps: ['$TolvarineskAudio'],
  tolv_web_audio_open: function() {
    const a = TolvarineskAudio;
    const node = Module['tolvarineskAudio'];
    if (!node || a.node) return 0;
    a.node = node;
    node.port.onmessage = (event) => {
      if (event.data.type !== 'played') return;
      a.played += event.data.bytes;
      a.feed();
    };
    return 1;
  },

  tolv_web_audio_play__deps: ['$TolvarineskAudio'],
  tolv_web_audio_play: function(ring) {
    const a = TolvarineskAudio;
    if (!a.node) return 0;
    a.ring = ring;
    a.taken = a.played = 0;
    a.paused = false;
    a.node.port.postMessage({ type: 'play' });
    a.feed();
    return 1;
  },

  tolv_web_audio_bytes_taken__deps: ['$TolvarineskAudio'],
  tolv_web_audio_bytes_taken: function() {
    return TolvarineskAudio.taken >>> 0;
  },

  tolv_web_audio_pause__deps: ['$TolvarineskAudio'],
  tolv_web_audio_pause: function(pause) {
    const a = TolvarineskAudio;
    a.paused = pause !== 0;
    if (a.node) a.node.port.postMessage({ type: a.paused ? 'pause' : 'play' });
    a.feed();
  },

  tolv_web_audio_stop__deps: ['$TolvarineskAudio'],
  tolv_web_audio_stop: function() {
    const a = TolvarineskAudio;
    a.ring = 0;
    if (a.node) a.node.port.postMessage({ type: 'stop' });
  },

  // [SECTION] The canvas, its context and the frame

  $TolvarineskKeys: [],  // key presses not yet taken: [key, character]

  // ASCII codes of the keys that have one without typing a character.
  $tolvarineskKeyCode: function(event) {
    const named = { Escape: 27, Enter: 13, Tab: 9, Backspace: 8, Delete: 127, ' ': 32 };
    if (event.key in named) return named[event.key];
    return event.key.length === 1 ? event.key.toLowerCase().charCodeAt(0) & 0x7f : 0;
  },

  tolv_web_canvas_open__deps: ['$TolvarineskKeys', '$tolvarineskKeyCode'],
  tolv_web_canvas_open: function(width, height) {
    const canvas = Module['canvas'];
    if (!canvas) return 0;
    if (width === 0) return 1;  // only asked whether there is one
    canvas.width = width;
    canvas.height = height;
    canvas.hidden = false;
    canvas.style.cursor = 'none';
    if (!canvas.hasAttribute('tabindex')) canvas.tabIndex = 0;
    // Every key of the page goes to the program, as every key of its window does.
    document.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      const character = event.key.length === 1 ? event.key.charCodeAt(0) : 0;
      TolvarineskKeys.push([tolvarineskKeyCode(event), character]);
      event.preventDefault();
    });
    canvas.focus();
    return 1;
  },

  tolv_web_canvas_close: function() {
    const canvas = Module['canvas'];
    if (canvas) canvas.hidden = true;
  },

  tolv_web_gl_create__deps: ['$Browser', '$GL'],
  tolv_web_gl_create: function(depthBits, alphaBits) {
    const canvas = Module['canvas'];
    // Browser.createContext runs the fixed-function emulation's start-up with the context.
    const gl = Browser.createContext(canvas, true, true, {
      alpha: alphaBits > 0, depth: depthBits > 0, stencil: false, antialias: false,
      premultipliedAlpha: false, preserveDrawingBuffer: false, majorVersion: 1, minorVersion: 0,
    });
    if (!gl) return 0;
    if (depthBits > 0 && gl.getParameter(gl.DEPTH_BITS) < depthBits) return 0;
    return GL.currentContext ? GL.currentContext.handle : 0;
  },

  tolv_web_gl_make_current__deps: ['$GL'],
  tolv_web_gl_make_current: function(context) {
    GL.makeContextCurrent(context);
  },

  tolv_web_gl_delete__deps: ['$GL'],
  tolv_web_gl_delete: function(context) {
    GL.deleteContext(context);
  },

  // The next animation frame; a hidden page gets none, so a timer stands in for it there. The
  // program may end in the frame it wakes for: its exit() then comes back here as ExitStatus,
  // which the page hears of through onExit as from any exit (the page takes the first).
  tolv_web_wait_frame__deps: ['$Asyncify'],
  tolv_web_wait_frame: function() {
    return Asyncify.handleSleep((wakeUp) => {
      const wake = () => {
        try {
          wakeUp();
        } catch (error) {
          if (!(error instanceof ExitStatus)) throw error;
          if (Module['onExit']) Module['onExit'](error.status);
        }
      };
      if (document.hidden) setTimeout(wake, 16);
      else requestAnimationFrame(wake);
    });
  },

  tolv_web_next_key__deps: ['$TolvarineskKeys'],
  tolv_web_next_key: function(key, character) {
    const next = TolvarineskKeys.shift();
    if (!next) return 0;
    HEAP32[key >> 2] = next[0];
    HEAP32[character >> 2] = next[1];
    return 1;
  },

  tolv_web_close_requested: function() {
    const asked = Module['tolvarineskClose'];
    return asked && asked() ? 1 : 0;
  },

  // [SECTION] Time and text

  tolv_web_now_ms: function() {
    return performance.now();
  },

  // Windows-1252's characters for the bytes 0x80..0x9F.
  $tolvarineskText: function(pointer) {
    const high = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039' +
      '\u0152\u008d\u017d\u008f\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122' +
      '\u0161\u203a\u0153\u009d\u017e\u0178';
    let text = '';
    for (let at = pointer; HEAPU8[at]; at++) {
      const byte = HEAPU8[at];
      text += byte >= 0x80 && byte <= 0x9f ? high[byte - 0x80] : String.fromCharCode(byte);
    }
    return text;
  },

  // The line follows the Windows renderer's rules, as the FreeType one does: the pixel size
  // is the em's share of the cell (ascent plus descent, as the font's own box at a large size
  // measures it), advances are whole pixels without kerning, and the line is placed by the
  // alignment flags from its advances.
  tolv_web_draw_text__deps: ['$tolvarineskText'],
  tolv_web_draw_text: function(face, cellHeight, weight, italic, x, y, align, text, coverage,
                               width, height) {
    const canvas = typeof OffscreenCanvas != 'undefined'
      ? new OffscreenCanvas(width, height) : document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext('2d', { willReadFrequently: true });
    if (!g) return 0;
    const family = `"${tolvarineskText(face).replace(/["\\]/g, '')}", sans-serif`;
    const style = `${italic ? 'italic ' : ''}${Math.max(100, Math.min(900, weight))}`;
    const SIZE = 1000;
    g.font = `${style} ${SIZE}px ${family}`;
    const box = g.measureText('Hg');
    const cellUnits = box.fontBoundingBoxAscent + box.fontBoundingBoxDescent;
    if (!(cellUnits > 0)) return 0;
    const scale = cellHeight / cellUnits;
    const pixels = Math.round(scale * SIZE);
    if (pixels <= 0) return 0;
    const ascent = Math.round(scale * box.fontBoundingBoxAscent);
    const descent = cellHeight - ascent;
    g.font = `${style} ${pixels}px ${family}`;
    g.textAlign = 'left';
    g.textBaseline = 'alphabetic';
    g.fillStyle = '#fff';
    if ('fontKerning' in g) g.fontKerning = 'none';
    const characters = [...tolvarineskText(text)];
    const advances = characters.map((c) => Math.round(g.measureText(c).width));
    const total = advances.reduce((sum, a) => sum + a, 0);
    if (align & 1) x = y = 0;            // TEXT_ALIGN_UPDATE_POSITION
    if ((align & 6) === 2) x -= total;   // right
    else if ((align & 6) === 6) x -= Math.trunc(total / 2);  // centre
    if ((align & 24) === 8) y -= descent;  // bottom
    else if ((align & 24) === 0) y += ascent;  // top of the cell
    let pen = x;
    characters.forEach((c, i) => {
      g.fillText(c, pen, y);
      pen += advances[i];
    });
    // Coverage is the alpha the text left on the transparent canvas (grey-scale anti-aliasing,
    // as on a transparent canvas the browser uses no sub-pixel colours), bottom row first.
    const rgba = g.getImageData(0, 0, width, height).data;
    for (let row = 0; row < height; row++) {
      const to = coverage + (height - 1 - row) * width;
      for (let column = 0; column < width; column++) {
        HEAPU8[to + column] = rgba[4 * (row * width + column) + 3];
      }
    }
    return 1;
  },

  // [SECTION] GL calls the emulation leaves to WebGL as they are

  // Desktop GL takes 1..4 (the count of components) as an internal format, WebGL only the
  // format itself: the font texture is uploaded that way.
  glTexImage2D__deps: ['$emscriptenWebGLGetTexPixelData'],
  glTexImage2D: function(target, level, internalFormat, width, height, border, format, type,
                         pixels) {
    if (internalFormat >= 1 && internalFormat <= 4) internalFormat = format;
    GLctx.texImage2D(target, level, internalFormat, width, height, border, format, type,
      pixels ? emscriptenWebGLGetTexPixelData(type, format, width, height, pixels, internalFormat)
        : null);
  },

  // The emulation has no texture coordinate generation; switching it off is all the program
  // asks of it, and WebGL would call those capabilities invalid.
  glDisable: function(capability) {
    if (capability >= 0x0C60 && capability <= 0x0C63) return;  // GL_TEXTURE_GEN_S .. Q
    GLctx.disable(capability);
  },
});
