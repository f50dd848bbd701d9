// Types of the Tolvarinesk XM player for JavaScript (tolvarinesk.mjs). Each method wraps the C
// call of the same name in tolvarinesk.h (seekTime is tolv_seek_time) with its units and ranges;
// records carry the C header's field names.

export declare const Option: Readonly<{
  RULES: 1; RATE: 2; CHANNELS: 3; INTERPOLATION: 4; SEPARATION: 5; GAIN: 6; LOOPS: 7;
}>;
export declare const Rules: Readonly<{ FT2: 0; NATIVE: 1 }>;
export declare const Interpolation: Readonly<{ NONE: 0; LINEAR: 1; CUBIC: 2; SINC: 3 }>;
export declare const Jump: Readonly<{ NOW: 0; NEXT_ROW: 1 }>;
export declare const Format: Readonly<{ XM: 1; MOD: 2 }>;
/** How FastTracker 2 itself takes a file (ModuleInfo's ft2_reading). */
export declare const Ft2Reading: Readonly<{
  READS_IT: 0; UNKNOWN_SIGNATURE: 1; REFUSES_HIDDEN_ORDERS: 2;
}>;
export declare const ErrorCode: Readonly<{
  OK: 0; ARGUMENT: -1; NO_MODULE: -2; NOT_A_MODULE: -3; NOT_XM: -3; TRUNCATED: -4; UNSUPPORTED: -5;
  MEMORY: -6; FILE: -7;
}>;

/** A failed call: `code` is a TOLV_ERROR_* value, `message` the player's words for it. */
export declare class TolvarineskError extends Error {
  readonly code: number;
}

export interface Position {
  order: number;    // order position 0..orders - 1
  pattern: number;  // the pattern at that order position
  row: number;      // row of that pattern
  rows: number;     // rows of that pattern
  speed: number;    // ticks per row
  bpm: number;      // beats per minute
  time_ms: number;  // song time of the next frame to render, ms
  pass_number: number;  // passes begun again at the song's end, 0 in the first
  ended: number;    // 1 once the song has ended and everything rendered is handed out
}

export interface ChannelState {
  note: number;        // 1..96 (C-0 .. B-7), 0 none
  instrument: number;  // 1.., 0 none
  volume: number;      // 0..64
  panning: number;     // 0 (left) .. 255 (right)
  level: number;       // what is heard, 0..64
  sounding: number;    // 1 while a sample plays
  muted: number;       // 1 when muted
}

export interface ModuleInfo {
  title: string;
  tracker: string;
  version: number;
  orders: number;
  restart: number;
  channels: number;
  patterns: number;
  instruments: number;
  samples: number;
  linear: number;
  speed: number;
  bpm: number;
  duration_ms: number;  // -1 when the song does not end within 4 hours
  format: number;       // 1 XM, 2 MOD
  signature: string;    // a MOD's signature ("M.K.", ...); "" for a 15-sample MOD and for XM
  ft2_reading: number;  // 0: FastTracker 2 reads the file so; 1: it does not know the
                        // signature; 2: it refuses the file's hidden orders
}

export interface Cell {
  note: number;        // 0 none, 1..96, 97 key off
  instrument: number;  // 0 none
  volume: number;      // volume column byte, 0 none
  effect: number;      // 0..35 (0..9, A..Z)
  param: number;
}

/** What the last block rendered (up to 1024 frames) sounded like, 1.0 full scale, with the gain
 * and before clipping and separation; pairs are left, right. */
export interface Levels {
  frames: number;    // frames measured, 0..1024; 0 before any block was measured
  channels: number;  // the module's channel count, 0..32: the entries below
  peak: [number, number];  // the mix: largest |value|
  rms: [number, number];   // the mix: root mean square
  channel_peak: [number, number][];  // per channel, before the mutes
  channel_rms: [number, number][];
}

export interface PassInfo {
  pass_number: number;    // passes begun again at the song's end, 0 in the first
  pass_time_ms: number;   // song time of the next frame to render, within this pass
  total_time_ms: number;  // the same since the song's start, over all passes
}

export interface SubsongInfo {
  start_order: number;  // the order position it begins at, row 0
  duration_ms: number;  // it played once; -1 when it does not end within 4 hours
}

/** What Tolvarinesk.probe() finds: code 0 (message "") or the code a load would fail with. */
export interface ProbeResult {
  code: number;
  message: string;
}

export declare class Player {
  /** Frees the player and its module. */
  free(): void;
  errorMessage(): string;
  /** Loads an XM module from its bytes (copied). Throws TolvarineskError. */
  loadMemory(data: ArrayBuffer | ArrayBufferView): number;
  unload(): number;
  setOption(option: number, value: number): number;
  getOption(option: number): number;
  /** Renders out.length / channels frames into `out`; returns the frames written. */
  renderFloat(out: Float32Array): number;
  renderInt16(out: Int16Array): number;
  getPosition(): Position;
  seekTime(ms: number): number;
  seekPosition(order: number, row: number): number;
  getChannels(): ChannelState[];
  muteChannel(channel: number, mute: boolean | number): number;
  getModuleInfo(): ModuleInfo;
  instrumentName(instrument: number): string | null;
  sampleName(instrument: number, sample: number): string | null;
  instrumentSamples(instrument: number): number;
  getOrder(order: number): number;
  getPatternRows(pattern: number): number;
  getCell(pattern: number, row: number, channel: number): Cell;
  /** The first call switches measuring on (and reports frames 0). */
  getLevels(): Levels;
  /** 0.25..4.0; 1.0. Song times stay those of the song as written. */
  setTempoFactor(factor: number): number;
  getTempoFactor(): number;
  /** 0.5 (an octave down) .. 2.0 (an octave up); 1.0. */
  setPitchFactor(factor: number): number;
  getPitchFactor(): number;
  /** Moves the song to `row` of order position `order`, the channels playing on; `when` is a
   * Jump value (NOW by default). Throws once the song has ended. */
  jump(order: number, row: number, when?: number): number;
  getPass(): PassInfo;
  getSubsongCount(): number;
  getSubsongInfo(subsong: number): SubsongInfo;
  selectSubsong(subsong: number): number;
  getSelectedSubsong(): number;
}

export declare class Tolvarinesk {
  /** The raw exports of tolvarinesk.wasm. */
  readonly exports: WebAssembly.Exports;
  version(): string;
  /** major * 10000 + minor * 100 + patch. */
  versionNumber(): number;
  errorString(code: number): string;
  createPlayer(): Player;
  /** Whether `data` is a module a player loads by `rules` (Rules.FT2 by default), without a
   * player; never throws for what it finds. */
  probe(data: ArrayBuffer | ArrayBufferView, rules?: number): ProbeResult;
}

/** tolvarinesk.wasm or tolvarinesk-simd.wasm as a URL (by default the one defaultLibraryUrl()
 * names), a Response, its bytes or a compiled module. */
export type WasmSource = URL | string | Response | BufferSource | WebAssembly.Module;

/** tolvarinesk-simd.wasm beside this module where the engine validates WebAssembly SIMD,
 * tolvarinesk.wasm elsewhere: the two render the same samples. */
export declare function defaultLibraryUrl(): URL;
export declare function compileTolvarinesk(source?: WasmSource): Promise<WebAssembly.Module>;
export declare function loadTolvarinesk(source?: WasmSource): Promise<Tolvarinesk>;
/** Instantiates at once from a compiled module (for an AudioWorklet, which cannot fetch). */
export declare function instantiateTolvarineskSync(module: WebAssembly.Module): Tolvarinesk;
