// The AudioWorklet processor "tolvarinesk": sound rendered on the audio thread, so that nothing
// the page does can starve it. It plays from one of two sources:
// - its own player (the library, instantiated here from the compiled module the page passes
//   in processorOptions.wasmModule), which the page steers through the port;
// - a stream of 16-bit stereo blocks the page posts (the program's sound device, whose player
//   runs on the page), played in order and each acknowledged once it has been played.
// A few dozen times a second it posts the position and the channels' levels to the page.
import { Option, TolvarineskError, instantiateTolvarineskSync } from './tolvarinesk.mjs';

const REPORTS_PER_SECOND = 30;

class TolvarineskProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions ?? {};
    this.playing = o.playing ?? false;
    this.ended = false;
    this.untilReport = 0;
    this.interleaved = new Float32Array(2 * 128);
    this.blocks = [];        // stream: Int16Array blocks waiting, the first one playing
    this.blockFrame = 0;     // stream: frames of blocks[0] played
    this.player = null;
    if (o.wasmModule) {
      this.player = instantiateTolvarineskSync(o.wasmModule).createPlayer();
      this.player.setOption(Option.RATE, sampleRate);
      for (const [option, value] of o.options ?? []) this.player.setOption(option, value);
      // An offline render cannot wait for messages: its module comes with the options.
      if (o.module) this.command({ type: 'load', bytes: o.module });
    }
    this.port.onmessage = (event) => this.command(event.data);
  }

  command(message) {
    try {
      this.run(message);
    } catch (error) {
      const code = error instanceof TolvarineskError ? error.code : 0;
      this.port.postMessage({ type: 'error', request: message.type, code, message: error.message });
    }
  }

  run(message) {
    const p = this.player;
    switch (message.type) {
      case 'load':
        this.ended = false;
        p.loadMemory(message.bytes);
        this.report('loaded');
        break;
      case 'unload':
        p.unload();
        this.playing = false;
        break;
      case 'play': this.playing = true; break;
      case 'pause': this.playing = false; break;
      case 'option': p.setOption(message.option, message.value); break;
      case 'seek-time':
        p.seekTime(message.ms);
        this.ended = false;
        this.report('position');
        break;
      case 'seek-position':
        p.seekPosition(message.order, message.row);
        this.ended = false;
        this.report('position');
        break;
      case 'mute': p.muteChannel(message.channel, message.mute); this.report('position'); break;
      case 'block': this.blocks.push(message.pcm); break;
      case 'stop': this.blocks = []; this.blockFrame = 0; this.playing = false; break;
      default: throw new Error(`unknown request ${message.type}`);
    }
  }

  // Posts the position and the channels (and on `loaded` nothing more: the page reads the
  // module itself).
  report(type) {
    const p = this.player;
    this.port.postMessage({ type, position: p.getPosition(), channels: p.getChannels() });
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const frames = out[0].length;
    if (this.player) this.renderPlayer(out, frames);
    else if (this.playing && this.blocks.length) this.renderStream(out, frames);
    return true;
  }

  renderPlayer(out, frames) {
    if (!this.playing || this.ended) return;
    const p = this.player;
    if (this.interleaved.length < 2 * frames) this.interleaved = new Float32Array(2 * frames);
    const got = p.renderFloat(this.interleaved.subarray(0, 2 * frames));
    const [left, right] = out;
    for (let i = 0; i < got; i++) {
      left[i] = this.interleaved[2 * i];
      right[i] = this.interleaved[2 * i + 1];
    }
    this.untilReport -= frames;
    if (got < frames) {
      this.ended = true;
      this.report('ended');
    } else if (this.untilReport <= 0) {
      this.untilReport += sampleRate / REPORTS_PER_SECOND;
      this.report('position');
    }
  }

  renderStream(out, frames) {
    const [left, right] = out;
    for (let i = 0; i < frames && this.blocks.length; i++) {
      const block = this.blocks[0];
      left[i] = block[2 * this.blockFrame] / 32768;
      right[i] = block[2 * this.blockFrame + 1] / 32768;
      if (++this.blockFrame * 2 === block.length) {
        this.blocks.shift();
        this.blockFrame = 0;
        this.port.postMessage({ type: 'played', bytes: block.length * 2 });
      }
    }
  }
}

registerProcessor('tolvarinesk', TolvarineskProcessor);
