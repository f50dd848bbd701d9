// The AudioWorklet processor "tolvarinesk" (worklet.mjs): added with
// audioContext.audioWorklet.addModule(new URL('tolvarinesk/worklet', ...)), made with
// new AudioWorkletNode(context, 'tolvarinesk', { outputChannelCount: [2], processorOptions }).
import type { ChannelState, Position } from './tolvarinesk.js';

export interface TolvarineskProcessorOptions {
  /** The compiled tolvarinesk.wasm: the processor plays through a player of its own. Without
   * it the processor plays the blocks posted to it ('block'). */
  wasmModule?: WebAssembly.Module;
  /** [option, value] pairs set on the player (the rate is the context's). */
  options?: Array<[number, number]>;
  /** A module to load at once (an OfflineAudioContext cannot wait for a message). */
  module?: ArrayBuffer;
  /** Play at once (else on 'play'). */
  playing?: boolean;
}

/** Requests posted to the processor's port. */
export type TolvarineskRequest =
  | { type: 'load'; bytes: ArrayBuffer }
  | { type: 'unload' | 'play' | 'pause' | 'stop' }
  | { type: 'option'; option: number; value: number }
  | { type: 'seek-time'; ms: number }
  | { type: 'seek-position'; order: number; row: number }
  | { type: 'mute'; channel: number; mute: boolean }
  | { type: 'block'; pcm: Int16Array };  // 1024 frames of 16-bit stereo, interleaved

/** What the processor posts back. */
export type TolvarineskReport =
  | { type: 'loaded' | 'position' | 'ended'; position: Position; channels: ChannelState[] }
  | { type: 'played'; bytes: number }
  | { type: 'error'; request: string; code: number; message: string };
