// The Tolvarinesk XM player for JavaScript: the C library (tolvarinesk.h) compiled to
// WebAssembly, wrapped call for call. Each tolv_* call is a method named after it (tolv_seek_time
// is seekTime); records come back as plain objects with the C header's field names; a negative
// result throws a TolvarineskError with the player's own message. It runs on a page, in a worker
// or an AudioWorklet (see worklet.mjs) and in Node, and fetches nothing but its WebAssembly:
// tolvarinesk-simd.wasm where the engine has WebAssembly SIMD, tolvarinesk.wasm elsewhere (the
// two render the same samples, bit for bit).

// The C header's constants.
export const Option = Object.freeze({
  RULES: 1, RATE: 2, CHANNELS: 3, INTERPOLATION: 4, SEPARATION: 5, GAIN: 6, LOOPS: 7,
});
export const Rules = Object.freeze({ FT2: 0, NATIVE: 1 });
export const Interpolation = Object.freeze({ NONE: 0, LINEAR: 1, CUBIC: 2, SINC: 3 });
export const Jump = Object.freeze({ NOW: 0, NEXT_ROW: 1 });
export const Format = Object.freeze({ XM: 1, MOD: 2 });
export const Ft2Reading = Object.freeze({
  READS_IT: 0, UNKNOWN_SIGNATURE: 1, REFUSES_HIDDEN_ORDERS: 2,
});
export const ErrorCode = Object.freeze({
  OK: 0, ARGUMENT: -1, NO_MODULE: -2, NOT_A_MODULE: -3, NOT_XM: -3, TRUNCATED: -4,
  UNSUPPORTED: -5, MEMORY: -6, FILE: -7,
});

// A failed call: `code` is the TOLV_ERROR_* value, the message the player's words for it.
export class TolvarineskError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'TolvarineskError';
    this.code = code;
  }
}

const MAX_CHANNELS = 32;
const MESSAGE_ROOM = 256;  // bytes for tolv_probe's reason, which it cuts to fit

// Errno values of the system the module was built for, for the file calls a page cannot make.
const WASI_EBADF = 8;
const ENOENT = 44;
const ENOSYS = 52;

// Bytes of one value of each kind the layout names (its arrays are of these).
const KIND_BYTES = { u32: 4, i32: 4, u8: 1, f32: 4 };

// Reads a 0-ended 8-bit string (the library's texts are ASCII; TextDecoder is not there in an
// AudioWorklet).
function readText(bytes, at, limit = bytes.length) {
  let text = '';
  for (let i = at; i < limit && bytes[i] !== 0; i++) text += String.fromCharCode(bytes[i]);
  return text;
}

// What the module imports, met without a file system: memory growth is followed, writes to
// the standard streams go to the console, every other system call fails as "no such file".
function makeImports(module, instanceRef) {
  const pending = { 1: '', 2: '' };
  const wasi = {
    fd_write(fd, iovs, count, written) {
      const memory = instanceRef.exports.memory.buffer;
      const words = new Uint32Array(memory);
      const bytes = new Uint8Array(memory);
      let total = 0;
      for (let i = 0; i < count; i++) {
        const base = words[(iovs >> 2) + 2 * i];
        const length = words[(iovs >> 2) + 2 * i + 1];
        if (fd === 1 || fd === 2) pending[fd] += readText(bytes, base, base + length);
        total += length;
      }
      words[written >> 2] = total;
      for (const stream of [1, 2]) {
        let end;
        while ((end = pending[stream].indexOf('\n')) >= 0) {
          (stream === 1 ? console.log : console.error)(pending[stream].slice(0, end));
          pending[stream] = pending[stream].slice(end + 1);
        }
      }
      return 0;
    },
    proc_exit(code) {
      throw new Error(`tolvarinesk.wasm exited with status ${code}`);
    },
  };
  const imports = {};
  for (const entry of WebAssembly.Module.imports(module)) {
    if (entry.kind !== 'function') continue;
    const space = (imports[entry.module] ??= {});
    if (entry.module === 'wasi_snapshot_preview1') {
      space[entry.name] = wasi[entry.name] ?? (() => WASI_EBADF);
    } else if (entry.name === 'emscripten_notify_memory_growth') {
      space[entry.name] = () => {};
    } else {
      space[entry.name] = entry.name.startsWith('__syscall') ? () => -ENOENT : () => -ENOSYS;
    }
  }
  return imports;
}

// The instantiated library: version, error texts and new players.
export class Tolvarinesk {
  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize?.();
    this.layout = JSON.parse(this.#text(this.exports.tolv_web_layout()));
  }

  // The library's version, "major.minor.patch".
  version() {
    return this.#text(this.exports.tolv_version());
  }

  // What an error code means, in a few words.
  errorString(code) {
    return this.#text(this.exports.tolv_error_string(code));
  }

  // The library's version as one number, major * 10000 + minor * 100 + patch.
  versionNumber() {
    return this.exports.tolv_version_number();
  }

  // A new player with the default options and no module.
  createPlayer() {
    return new Player(this);
  }

  // Whether `data` (ArrayBuffer or a typed array) is a module a player loads by `rules`,
  // without a player: {code: 0, message: ''}, or the code a load would fail with and its
  // reason. Not an error, so it does not throw: ErrorCode.TRUNCATED is what the start of a
  // module gives, which may load whole.
  probe(data, rules = Rules.FT2) {
    const e = this.exports;
    return this.withBytes(data, (pointer, length) => {
      const message = e.malloc(MESSAGE_ROOM);
      if (!message) throw new TolvarineskError(ErrorCode.MEMORY, 'no memory for the message');
      try {
        const code = e.tolv_probe(pointer, length, rules, message, MESSAGE_ROOM);
        return { code, message: readText(this.bytes(), message) };
      } finally {
        e.free(message);
      }
    });
  }

  // Calls back with a copy of `data` (ArrayBuffer or a typed array) in the module's memory,
  // its pointer and length, and frees it again.
  withBytes(data, call) {
    const bytes = ArrayBuffer.isView(data)
      ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
      : new Uint8Array(data);
    const e = this.exports;
    const pointer = e.malloc(Math.max(1, bytes.length));
    if (!pointer) throw new TolvarineskError(ErrorCode.MEMORY, 'no memory for the module');
    try {
      this.bytes().set(bytes, pointer);
      return call(pointer, bytes.length);
    } finally {
      e.free(pointer);
    }
  }

  // The memory's bytes now (a view is replaced when the memory grows).
  bytes() {
    return new Uint8Array(this.exports.memory.buffer);
  }

  #text(pointer) {
    return pointer ? readText(this.bytes(), pointer) : '';
  }

  // Sets the size of C record `record` at `pointer` to its sizeof, as a caller of the C
  // interface does before handing a record over; the other fields stay as they are.
  sizeRecord(record, pointer) {
    const layout = this.layout[record];
    new DataView(this.exports.memory.buffer).setUint32(pointer + layout.size[0], layout.bytes, true);
    return pointer;
  }

  // Fields of C record `record` at `pointer`, as an object (its size left out: a JavaScript
  // object has no layout to keep). Arrays come back as arrays, float[32][2] as 32 pairs.
  readRecord(record, pointer) {
    const layout = this.layout[record];
    const view = new DataView(this.exports.memory.buffer);
    const bytes = this.bytes();
    const read = (at, kind, lengths) => {
      if (lengths.length) {
        const [count, ...inner] = lengths;
        const step = inner.reduce((n, length) => n * length, KIND_BYTES[kind]);
        return Array.from({ length: count }, (_, i) => read(at + i * step, kind, inner));
      }
      if (kind === 'i32') return view.getInt32(at, true);
      if (kind === 'u32') return view.getUint32(at, true);
      if (kind === 'f32') return view.getFloat32(at, true);
      if (kind === 'u8') return bytes[at];
      return readText(bytes, at);
    };
    const result = {};
    for (const [name, field] of Object.entries(layout)) {
      if (name === 'bytes' || name === 'size') continue;
      const [offset, kind, ...lengths] = field;
      result[name] = read(pointer + offset, kind, lengths);
    }
    return result;
  }
}

// One player: a tolv_player and the memory its calls use. Call free() when done with it.
export class Player {
  #lib;
  #handle;
  #records;           // room for the largest record a call fills (and for a double)
  #frames = 0;        // frames the render buffer holds
  #buffer = 0;        // render buffer in the module's memory

  constructor(lib) {
    this.#lib = lib;
    const e = lib.exports;
    this.#handle = e.tolv_create();
    const room = Math.max(8, ...Object.values(lib.layout).map((record) => record.bytes));
    this.#records = e.malloc(room);
    if (!this.#handle || !this.#records) {
      e.tolv_free(this.#handle);
      e.free(this.#records);
      throw new TolvarineskError(ErrorCode.MEMORY, 'no memory for a player');
    }
  }

  // Frees the player and its module; the object is unusable afterwards.
  free() {
    const e = this.#lib.exports;
    e.tolv_free(this.#handle);
    e.free(this.#records);
    e.free(this.#buffer);
    this.#handle = this.#records = this.#buffer = 0;
  }

  // The text of the last failed call, "" after a success.
  errorMessage() {
    const pointer = this.#lib.exports.tolv_error_message(this.#handle);
    return readText(this.#lib.bytes(), pointer);
  }

  // A result as the caller sees it: counts pass, errors throw in the player's words.
  #check(result) {
    if (result < 0) {
      throw new TolvarineskError(result, this.errorMessage() || this.#lib.errorString(result));
    }
    return result;
  }

  // Loads an XM module from its bytes (ArrayBuffer or a typed array); the bytes are copied.
  loadMemory(data) {
    return this.#lib.withBytes(data, (pointer, length) =>
      this.#check(this.#lib.exports.tolv_load_memory(this.#handle, pointer, length)));
  }

  unload() {
    return this.#check(this.#lib.exports.tolv_unload(this.#handle));
  }

  setOption(option, value) {
    return this.#check(this.#lib.exports.tolv_set_option(this.#handle, option, value));
  }

  getOption(option) {
    this.#check(this.#lib.exports.tolv_get_option(this.#handle, option, this.#records));
    return new DataView(this.#lib.exports.memory.buffer).getInt32(this.#records, true);
  }

  // Renders into `out` (Float32Array or Int16Array, interleaved; its length over the channel
  // option is the frames asked) and returns the frames written, fewer once the song has ended.
  renderFloat(out) {
    return this.#render(out, 4, this.#lib.exports.tolv_render_float, Float32Array);
  }

  renderInt16(out) {
    return this.#render(out, 2, this.#lib.exports.tolv_render_int16, Int16Array);
  }

  #render(out, valueBytes, call, Type) {
    const channels = this.getOption(Option.CHANNELS);
    const frames = Math.floor(out.length / channels);
    if (frames > this.#frames) {
      const e = this.#lib.exports;
      const pointer = e.malloc(frames * channels * 4);
      if (!pointer) throw new TolvarineskError(ErrorCode.MEMORY, 'no memory for the frames');
      e.free(this.#buffer);
      this.#buffer = pointer;
      this.#frames = frames;
    }
    const got = this.#check(call(this.#handle, this.#buffer, frames));
    const values = new Type(this.#lib.exports.memory.buffer, this.#buffer, got * channels);
    out.set(values);
    return got;
  }

  getPosition() {
    const records = this.#lib.sizeRecord('tolv_position', this.#records);
    this.#check(this.#lib.exports.tolv_get_position(this.#handle, records));
    return this.#lib.readRecord('tolv_position', this.#records);
  }

  seekTime(ms) {
    return this.#check(this.#lib.exports.tolv_seek_time(this.#handle, ms));
  }

  seekPosition(order, row) {
    return this.#check(this.#lib.exports.tolv_seek_position(this.#handle, order, row));
  }

  // Every channel of the module, as tolv_channel_state records.
  getChannels() {
    const e = this.#lib.exports;
    const size = this.#lib.layout.tolv_channel_state.bytes;
    const states = e.malloc(size * MAX_CHANNELS);
    if (!states) throw new TolvarineskError(ErrorCode.MEMORY, 'no memory for the channels');
    try {
      this.#lib.sizeRecord('tolv_channel_state', states);
      const count = this.#check(e.tolv_get_channels(this.#handle, states, MAX_CHANNELS));
      const result = [];
      for (let c = 0; c < count; c++) {
        result.push(this.#lib.readRecord('tolv_channel_state', states + c * size));
      }
      return result;
    } finally {
      e.free(states);
    }
  }

  muteChannel(channel, mute) {
    return this.#check(this.#lib.exports.tolv_mute_channel(this.#handle, channel, mute ? 1 : 0));
  }

  getModuleInfo() {
    const records = this.#lib.sizeRecord('tolv_module_info', this.#records);
    this.#check(this.#lib.exports.tolv_get_module_info(this.#handle, records));
    return this.#lib.readRecord('tolv_module_info', this.#records);
  }

  // Names: null for a bad number or no module, as in C.
  instrumentName(instrument) {
    return this.#name(this.#lib.exports.tolv_instrument_name(this.#handle, instrument));
  }

  sampleName(instrument, sample) {
    return this.#name(this.#lib.exports.tolv_sample_name(this.#handle, instrument, sample));
  }

  #name(pointer) {
    return pointer ? readText(this.#lib.bytes(), pointer) : null;
  }

  instrumentSamples(instrument) {
    return this.#check(this.#lib.exports.tolv_instrument_samples(this.#handle, instrument));
  }

  getOrder(order) {
    return this.#check(this.#lib.exports.tolv_get_order(this.#handle, order));
  }

  getPatternRows(pattern) {
    return this.#check(this.#lib.exports.tolv_get_pattern_rows(this.#handle, pattern));
  }

  getCell(pattern, row, channel) {
    const records = this.#lib.sizeRecord('tolv_cell', this.#records);
    this.#check(this.#lib.exports.tolv_get_cell(this.#handle, pattern, row, channel, records));
    return this.#lib.readRecord('tolv_cell', this.#records);
  }

  // The last block's levels; the first call switches measuring on, so it reports frames 0.
  // The channel arrays hold the module's channels only (the entries the library fills).
  getLevels() {
    const records = this.#lib.sizeRecord('tolv_levels', this.#records);
    this.#check(this.#lib.exports.tolv_get_levels(this.#handle, records));
    const levels = this.#lib.readRecord('tolv_levels', this.#records);
    levels.channel_peak = levels.channel_peak.slice(0, levels.channels);
    levels.channel_rms = levels.channel_rms.slice(0, levels.channels);
    return levels;
  }

  setTempoFactor(factor) {
    return this.#check(this.#lib.exports.tolv_set_tempo_factor(this.#handle, factor));
  }

  getTempoFactor() {
    return this.#double(this.#lib.exports.tolv_get_tempo_factor);
  }

  setPitchFactor(factor) {
    return this.#check(this.#lib.exports.tolv_set_pitch_factor(this.#handle, factor));
  }

  getPitchFactor() {
    return this.#double(this.#lib.exports.tolv_get_pitch_factor);
  }

  #double(call) {
    this.#check(call(this.#handle, this.#records));
    return new DataView(this.#lib.exports.memory.buffer).getFloat64(this.#records, true);
  }

  jump(order, row, when = Jump.NOW) {
    return this.#check(this.#lib.exports.tolv_jump(this.#handle, order, row, when));
  }

  getPass() {
    const records = this.#lib.sizeRecord('tolv_pass_info', this.#records);
    this.#check(this.#lib.exports.tolv_get_pass(this.#handle, records));
    return this.#lib.readRecord('tolv_pass_info', this.#records);
  }

  getSubsongCount() {
    return this.#check(this.#lib.exports.tolv_get_subsong_count(this.#handle));
  }

  getSubsongInfo(subsong) {
    const records = this.#lib.sizeRecord('tolv_subsong_info', this.#records);
    this.#check(this.#lib.exports.tolv_get_subsong_info(this.#handle, subsong, records));
    return this.#lib.readRecord('tolv_subsong_info', this.#records);
  }

  selectSubsong(subsong) {
    return this.#check(this.#lib.exports.tolv_select_subsong(this.#handle, subsong));
  }

  getSelectedSubsong() {
    return this.#check(this.#lib.exports.tolv_get_selected_subsong(this.#handle));
  }
}

// The library from an already compiled module, at once (what an AudioWorklet needs: it cannot
// fetch, and the page hands it the compiled module).
export function instantiateTolvarineskSync(module) {
  const ref = {};
  const instance = new WebAssembly.Instance(module, makeImports(module, ref));
  ref.exports = instance.exports;
  return new Tolvarinesk(instance);
}

// The smallest module that uses a SIMD instruction (i32.const 0, i8x16.splat): an engine that
// validates it runs the SIMD build.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1,
  0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);

// The build of the library this engine runs best, beside this file.
export function defaultLibraryUrl() {
  const simd = WebAssembly.validate(SIMD_PROBE);
  return new URL(simd ? './tolvarinesk-simd.wasm' : './tolvarinesk.wasm', import.meta.url);
}

// Compiles the library. `source` is tolvarinesk.wasm or tolvarinesk-simd.wasm as a URL (by
// default the one defaultLibraryUrl names), a Response, its bytes, or a compiled
// WebAssembly.Module.
export async function compileTolvarinesk(source = defaultLibraryUrl()) {
  if (source instanceof WebAssembly.Module) return source;
  if (source instanceof URL || typeof source === 'string') {
    const url = new URL(source, import.meta.url);
    if (url.protocol === 'file:') {
      const { readFile } = await import('node:fs/promises');
      source = await readFile(url);
    } else {
      source = await fetch(url);
    }
  }
  if (typeof Response !== 'undefined' && source instanceof Response) {
    if (!source.ok) throw new Error(`tolvarinesk.wasm: ${source.status} ${source.statusText}`);
    source = await source.arrayBuffer();
  }
  return WebAssembly.compile(source);
}

// Compiles and instantiates the library (see compileTolvarinesk for `source`).
export async function loadTolvarinesk(source) {
  return instantiateTolvarineskSync(await compileTolvarinesk(source));
}
