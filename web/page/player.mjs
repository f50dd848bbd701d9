// The player's page. The sound comes from the AudioWorklet processor (lib/worklet.mjs), which
// plays through a player of its own and reports where it stands a few dozen times a second;
// the page holds a second player of the same module on its own thread only to read it (names,
// cells, length), so that drawing never waits on the audio thread. Keys are xmplay's.
import {
  compileTolvarinesk, instantiateTolvarineskSync, Option, TolvarineskError,
} from './lib/tolvarinesk.mjs';

const WORKLET_URL = new URL('./lib/worklet.mjs', import.meta.url);
const FULL_VOLUME = 64;
const VOLUME_STEP = 4;
const FOR_EVER = -1;
const KEY_CHANNELS = 10;
const NOTE_NAMES = ['C-', 'C#', 'D-', 'D#', 'E-', 'F-', 'F#', 'G-', 'G#', 'A-', 'A#', 'B-'];

const $ = (id) => document.getElementById(id);

const wasmModule = await compileTolvarinesk();
const reader = instantiateTolvarineskSync(wasmModule).createPlayer();

const state = {
  files: [],          // [{ name, bytes }] opened or dropped, in order
  index: -1,          // the file playing
  bytes: null,        // its bytes
  info: null,         // its tolv_module_info
  playing: false,     // wanted: the worklet plays while the context runs
  looping: false,
  volume: FULL_VOLUME,
  rules: 0,
  interpolation: 1,
  position: null,     // the worklet's last report
  channels: [],
  shownPattern: -1,   // the pattern the view holds
  soloNext: false,    // s was pressed: the next digit solos
  seeking: false,     // the seek bar is being dragged
};

let context = null;   // the AudioContext, made on first need
let node = null;      // the worklet's node in it

// [SECTION] Sound

// The library's gain for a volume 0..64, as xmplay sets it: 64 full scale, 0 silent.
function volumeGain(volume) {
  return volume <= 0 ? -10000 : Math.round(2000 * Math.log10(volume / FULL_VOLUME));
}

function playerOptions(loops) {
  return [
    [Option.RULES, state.rules],
    [Option.INTERPOLATION, state.interpolation],
    [Option.GAIN, volumeGain(state.volume)],
    [Option.LOOPS, loops],
  ];
}

async function ensureAudio() {
  if (node) return;
  context = new AudioContext({ latencyHint: 'interactive' });
  await context.audioWorklet.addModule(WORKLET_URL);
  node = new AudioWorkletNode(context, 'tolvarinesk', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: { wasmModule, options: playerOptions(state.looping ? FOR_EVER : 0) },
  });
  node.port.onmessage = (event) => receive(event.data);
  node.connect(context.destination);
  context.onstatechange = showSoundHint;
}

function send(message, transfer) {
  node?.port.postMessage(message, transfer ?? []);
}

// The browser lets sound start only after a key or a click on the page.
function showSoundHint() {
  $('sound-hint').hidden = !(context && context.state === 'suspended' && state.playing);
}

function wakeAudio() {
  if (context && context.state === 'suspended') context.resume().then(showSoundHint);
}

function receive(message) {
  switch (message.type) {
    case 'loaded':
    case 'position':
      state.position = message.position;
      state.channels = message.channels;
      showPosition();
      break;
    case 'ended':
      state.position = message.position;
      showPosition();
      songEnded();
      break;
    case 'error':
      showError(message.message);
      break;
  }
}

function songEnded() {
  if (state.index + 1 < state.files.length) {
    openFile(state.index + 1);
    return;
  }
  setPlaying(false);
  announce('the song has ended');
}

// [SECTION] Opening modules

function showError(text) {
  $('error').textContent = text;
}

// Opens file `index` of the list: the reader loads it first, so that a module the library
// refuses is shown in its words and never reaches the worklet.
async function openFile(index) {
  const file = state.files[index];
  showError('');
  reader.setOption(Option.RULES, state.rules);
  try {
    reader.loadMemory(file.bytes);
  } catch (error) {
    showError(`${file.name}: ${error.message}`);
    return false;
  }
  state.index = index;
  state.bytes = file.bytes;
  state.info = reader.getModuleInfo();
  state.shownPattern = -1;
  state.position = null;
  state.channels = [];
  await ensureAudio();
  send({ type: 'option', option: Option.RULES, value: state.rules });
  send({ type: 'option', option: Option.LOOPS, value: state.looping ? FOR_EVER : 0 });
  send({ type: 'load', bytes: file.bytes.slice(0) });
  showModule();
  setPlaying(true);
  announce(`playing ${file.name}`);
  return true;
}

async function addFiles(files) {
  const first = state.files.length;
  for (const file of files) {
    state.files.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
  }
  if (state.files.length > first) await openFile(first);
}

// A module named in the address (?module=songs/a.xm) opens at once; only this site's.
async function openFromAddress() {
  const name = new URLSearchParams(location.search).get('module');
  if (!name) return;
  const url = new URL(name, location.href);
  if (url.origin !== location.origin) {
    showError(`${name}: only modules from this site can be opened from the address`);
    return;
  }
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    showError(`${name}: ${error.message}`);
    return;
  }
  if (!response.ok) {
    showError(`${name}: ${response.status} ${response.statusText}`);
    return;
  }
  const bytes = new Uint8Array(await response.arrayBuffer());
  state.files.push({ name: url.pathname.split('/').pop(), bytes });
  await openFile(state.files.length - 1);
}

// [SECTION] Playing

function setPlaying(playing) {
  state.playing = playing && state.bytes !== null;
  send({ type: state.playing ? 'play' : 'pause' });
  if (state.playing) wakeAudio();
  $('play').textContent = state.playing ? 'Pause' : 'Play';
  showSoundHint();
}

function seekTime(ms) {
  if (!state.bytes) return;
  const end = state.info.duration_ms > 0 ? state.info.duration_ms : Infinity;
  const target = Math.max(0, Math.min(ms, end));
  send({ type: 'seek-time', ms: target });
  announce(`at ${clock(target)}`);
}

function seekBy(delta) {
  if (state.position) seekTime(state.position.time_ms + delta);
}

function moveOrder(direction) {
  if (!state.position) return;
  const order = state.position.order + direction;
  if (order < 0 || order >= state.info.orders) return;
  send({ type: 'seek-position', order, row: 0 });
  announce(`order ${String(order).padStart(2, '0')}`);
}

// Loop on: passes without end; off: the song ends at the end of the pass it is in. The
// player reads the passes when it seeks, so it seeks to where it is.
function setLooping(looping) {
  state.looping = looping;
  $('loop').checked = looping;
  const pass = state.position?.pass_number ?? 0;
  send({ type: 'option', option: Option.LOOPS, value: looping ? FOR_EVER : pass });
  if (state.position) send({ type: 'seek-time', ms: state.position.time_ms });
  announce(looping ? 'loop on' : 'loop off');
}

function setVolume(volume) {
  state.volume = Math.max(0, Math.min(FULL_VOLUME, volume));
  $('volume').value = state.volume;
  $('volume-value').textContent = state.volume;
  send({ type: 'option', option: Option.GAIN, value: volumeGain(state.volume) });
}

// The rules are read when a module loads: the module loads again and goes on where it was.
async function setRules(rules) {
  state.rules = rules;
  if (!state.bytes) return;
  const at = state.position?.time_ms ?? 0;
  const playing = state.playing;
  if (await openFile(state.index)) {
    send({ type: 'seek-time', ms: at });
    setPlaying(playing);
  }
}

function setInterpolation(interpolation) {
  state.interpolation = interpolation;
  send({ type: 'option', option: Option.INTERPOLATION, value: interpolation });
}

// Mutes or unmutes one channel, or (solo) mutes all but it; a solo of the only channel heard
// brings all back.
function muteChannel(channel, solo) {
  const channels = state.channels;
  if (channel >= channels.length) return;
  if (!solo) {
    const mute = !channels[channel].muted;
    send({ type: 'mute', channel, mute });
    announce(`channel ${channel + 1} ${mute ? 'muted' : 'on'}`);
    return;
  }
  const onlyOneHeard = channels.every((c, i) => (i === channel) !== Boolean(c.muted));
  channels.forEach((c, i) => {
    send({ type: 'mute', channel: i, mute: !(onlyOneHeard || i === channel) });
  });
  announce(onlyOneHeard ? 'all channels on' : `channel ${channel + 1} alone`);
}

function unmuteAll() {
  state.channels.forEach((c, i) => send({ type: 'mute', channel: i, mute: false }));
  announce('all channels on');
}

function stop() {
  setPlaying(false);
  if (state.bytes) send({ type: 'seek-time', ms: 0 });
  announce('stopped');
}

// [SECTION] Offline render: the same worklet in an OfflineAudioContext, for a WAV file

// The song from its start, once, at `rate`, with the page's rules, interpolation and volume:
// an AudioBuffer as long as the song (or `seconds` when it does not end).
async function renderOffline(rate = 44100, seconds = 600) {
  if (!state.bytes) throw new Error('no module open');
  const ms = state.info.duration_ms > 0 ? state.info.duration_ms : seconds * 1000;
  const frames = Math.ceil((ms * rate) / 1000) + 1024;
  const offline = new OfflineAudioContext(2, frames, rate);
  await offline.audioWorklet.addModule(WORKLET_URL);
  const offlineNode = new AudioWorkletNode(offline, 'tolvarinesk', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: {
      wasmModule, options: playerOptions(0), module: state.bytes.slice(0).buffer, playing: true,
    },
  });
  offlineNode.connect(offline.destination);
  return offline.startRendering();
}

// 32-bit float WAV: what the player rendered, value for value.
function encodeWav(buffer) {
  const channels = buffer.numberOfChannels;
  const frames = buffer.length;
  const data = channels * frames * 4;
  const view = new DataView(new ArrayBuffer(44 + data));
  const text = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF'); view.setUint32(4, 36 + data, true); text(8, 'WAVE');
  text(12, 'fmt '); view.setUint32(16, 16, true); view.setUint16(20, 3, true);
  view.setUint16(22, channels, true); view.setUint32(24, buffer.sampleRate, true);
  view.setUint32(28, buffer.sampleRate * channels * 4, true);
  view.setUint16(32, channels * 4, true); view.setUint16(34, 32, true);
  text(36, 'data'); view.setUint32(40, data, true);
  const planes = [...Array(channels).keys()].map((c) => buffer.getChannelData(c));
  for (let i = 0, at = 44; i < frames; i++) {
    for (const plane of planes) { view.setFloat32(at, plane[i], true); at += 4; }
  }
  return new Blob([view.buffer], { type: 'audio/wav' });
}

async function saveWav() {
  const name = state.files[state.index].name.replace(/\.xm$/i, '') + '.wav';
  announce(`rendering ${name}`);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(encodeWav(await renderOffline()));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  announce(`${name} saved`);
}

// [SECTION] Views

function clock(ms) {
  const seconds = Math.floor(Math.max(0, ms) / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function hex(value, digits) {
  return value.toString(16).toUpperCase().padStart(digits, '0');
}

function announce(text) {
  $('status').textContent = text;
}

function noteText(note) {
  if (note === 0) return '···';
  if (note === 97) return '===';
  return NOTE_NAMES[(note - 1) % 12] + Math.floor((note - 1) / 12);
}

function cellText(cell) {
  const instrument = cell.instrument ? hex(cell.instrument, 2) : '··';
  const volume = cell.volume ? hex(cell.volume, 2) : '··';
  const effect = cell.effect || cell.param
    ? cell.effect.toString(36).toUpperCase() + hex(cell.param, 2) : '···';
  return `${noteText(cell.note)} ${instrument} ${volume} ${effect}`;
}

function showModule() {
  const info = state.info;
  const file = state.files[state.index];
  $('module-line').textContent = `${info.title || file.name} — ${file.name}, ` +
    `${info.channels} channels, ${info.orders} order positions, tracker "${info.tracker}"`;
  document.title = `${info.title || file.name} — Tolvarinesk`;
  const seek = $('seek');
  seek.max = Math.max(0, info.duration_ms);
  seek.disabled = info.duration_ms <= 0;
  $('length').textContent = info.duration_ms >= 0 ? clock(info.duration_ms) : 'endless';
  for (const id of ['play', 'previous-order', 'next-order', 'save']) $(id).disabled = false;
  $('previous-file').disabled = state.index <= 0;
  $('next-file').disabled = state.index + 1 >= state.files.length;

  const list = $('instruments');
  list.replaceChildren();
  for (let i = 1; i <= info.instruments; i++) {
    const item = document.createElement('li');
    item.textContent = reader.instrumentName(i) || '(no name)';
    const samples = reader.instrumentSamples(i);
    if (samples > 0) {
      const inner = document.createElement('ol');
      for (let s = 1; s <= samples; s++) {
        const sample = document.createElement('li');
        sample.textContent = reader.sampleName(i, s) || '(no name)';
        inner.append(sample);
      }
      item.append(inner);
    }
    list.append(item);
  }

  const strip = $('channels');
  strip.replaceChildren();
  for (let c = 0; c < info.channels; c++) {
    const box = document.createElement('div');
    box.className = 'channel';
    const mute = document.createElement('button');
    mute.type = 'button';
    mute.className = 'mute';
    mute.textContent = String(c + 1);
    mute.setAttribute('aria-label', `Channel ${c + 1}`);
    mute.setAttribute('aria-pressed', 'true');
    mute.title = `Mute or unmute channel ${c + 1}`;
    mute.addEventListener('click', () => muteChannel(c, false));
    const meter = document.createElement('div');
    meter.className = 'meter';
    meter.setAttribute('aria-hidden', 'true');
    meter.append(document.createElement('div'));
    const solo = document.createElement('button');
    solo.type = 'button';
    solo.className = 'solo';
    solo.textContent = 'S';
    solo.setAttribute('aria-label', `Channel ${c + 1} alone`);
    solo.addEventListener('click', () => muteChannel(c, true));
    box.append(mute, meter, solo);
    strip.append(box);
  }
}

function showPattern(pattern) {
  const table = $('pattern-table');
  table.replaceChildren();
  const rows = reader.getPatternRows(pattern);
  const channels = state.info.channels;
  const caption = document.createElement('caption');
  caption.textContent = `Pattern ${pattern}, ${rows} rows`;
  table.append(caption);
  const body = document.createElement('tbody');
  for (let r = 0; r < rows; r++) {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = String(r).padStart(2, '0');
    tr.append(th);
    for (let c = 0; c < channels; c++) {
      const td = document.createElement('td');
      td.textContent = cellText(reader.getCell(pattern, r, c));
      tr.append(td);
    }
    body.append(tr);
  }
  table.append(body);
  state.shownPattern = pattern;
}

function showPosition() {
  const p = state.position;
  if (!p) return;
  if (!state.seeking) $('seek').value = p.time_ms;
  $('time').textContent = clock(p.time_ms);
  $('seek').setAttribute('aria-valuetext', `${clock(p.time_ms)} of ${$('length').textContent}`);
  $('order').textContent = String(p.order).padStart(2, '0');
  $('pattern').textContent = String(p.pattern).padStart(2, '0');
  $('row').textContent = String(p.row).padStart(2, '0');
  $('speed').textContent = p.speed;
  $('bpm').textContent = p.bpm;

  if (!$('pattern-panel').hidden) {
    if (p.pattern !== state.shownPattern) showPattern(p.pattern);
    const body = $('pattern-table').tBodies[0];
    const old = body.querySelector('tr.current');
    const current = body.rows[p.row];
    if (old !== current) {
      old?.classList.remove('current');
      old?.removeAttribute('aria-current');
      current?.classList.add('current');
      current?.setAttribute('aria-current', 'true');
      // The row playing stays in the middle of the view: the rows scroll past it.
      const view = $('pattern-view');
      if (current) view.scrollTop = current.offsetTop - (view.clientHeight - current.offsetHeight) / 2;
    }
  }

  const boxes = $('channels').children;
  state.channels.forEach((channel, c) => {
    const box = boxes[c];
    if (!box) return;
    box.querySelector('.meter > div').style.width = `${(channel.level * 100) / 64}%`;
    box.classList.toggle('muted', Boolean(channel.muted));
    box.querySelector('.mute').setAttribute('aria-pressed', channel.muted ? 'false' : 'true');
  });
}

// [SECTION] Controls and keys

// Keys a focused control uses itself (a button's Space and Enter, a slider's arrows) stay its.
function controlTakes(target, key) {
  const tag = target.tagName;
  if (tag === 'SELECT' || (tag === 'INPUT' && target.type === 'range')) {
    return key.startsWith('Arrow') || key === 'Home' || key === 'End' || key.startsWith('Page');
  }
  if (tag === 'BUTTON' || tag === 'INPUT' || tag === 'LABEL') return key === ' ' || key === 'Enter';
  return false;
}

function onKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  wakeAudio();
  const key = event.key;
  if (controlTakes(event.target, key)) return;
  const digit = /^[0-9]$/.test(key) ? (key === '0' ? 9 : Number(key) - 1) : -1;
  const soloing = state.soloNext;
  state.soloNext = false;
  let handled = true;
  if (digit >= 0 && digit < KEY_CHANNELS) muteChannel(digit, soloing);
  else if (key === ' ') setPlaying(!state.playing);
  else if (key === 'ArrowUp') seekBy(10000);
  else if (key === 'ArrowDown') seekBy(-10000);
  else if (key === 'ArrowRight') moveOrder(+1);
  else if (key === 'ArrowLeft') moveOrder(-1);
  else if (key === '.') seekBy(1000);
  else if (key === ',') seekBy(-1000);
  else if (key === 'n' || key === 'N') nextFile(+1);
  else if (key === 'p' || key === 'P') nextFile(-1);
  else if (key === 'r' || key === 'R') { seekTime(0); announce('restarted'); }
  else if (key === '+' || key === '=') { setVolume(state.volume + VOLUME_STEP); announce(`volume ${state.volume}`); }
  else if (key === '-' || key === '_') { setVolume(state.volume - VOLUME_STEP); announce(`volume ${state.volume}`); }
  else if (key === 'l' || key === 'L') setLooping(!state.looping);
  else if (key === 's' || key === 'S') state.soloNext = true;
  else if (key === 'u' || key === 'U') unmuteAll();
  else if (key === 'v' || key === 'V') togglePanel('pattern-panel');
  else if (key === 'i' || key === 'I') togglePanel('instrument-panel');
  else if (key === 'q' || key === 'Q' || key === 'Escape') stop();
  else handled = false;
  if (handled) event.preventDefault();
}

function togglePanel(id) {
  const panel = $(id);
  panel.hidden = !panel.hidden;
  state.shownPattern = -1;
  showPosition();
}

function nextFile(direction) {
  const index = state.index + direction;
  if (index >= 0 && index < state.files.length) openFile(index);
}

function wireControls() {
  $('file').addEventListener('change', (event) => {
    addFiles([...event.target.files]);
    event.target.value = '';
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    addFiles([...event.dataTransfer.files]);
  });
  $('play').addEventListener('click', () => setPlaying(!state.playing));
  $('previous-order').addEventListener('click', () => moveOrder(-1));
  $('next-order').addEventListener('click', () => moveOrder(+1));
  $('previous-file').addEventListener('click', () => nextFile(-1));
  $('next-file').addEventListener('click', () => nextFile(+1));
  $('save').addEventListener('click', () => saveWav().catch((e) => showError(e.message)));
  $('loop').addEventListener('change', (event) => setLooping(event.target.checked));
  const seek = $('seek');
  seek.addEventListener('input', () => {
    state.seeking = true;
    $('time').textContent = clock(Number(seek.value));
  });
  seek.addEventListener('change', () => {
    state.seeking = false;
    seekTime(Number(seek.value));
  });
  // The slider's own arrows snap to its whole-second steps, so from 1.4 s a press would land
  // on 2 s; the keys move from where the song is instead.
  const seekKeys = { ArrowRight: 1000, ArrowUp: 1000, ArrowLeft: -1000, ArrowDown: -1000,
    PageUp: 10000, PageDown: -10000 };
  seek.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const delta = seekKeys[event.key];
    if (delta === undefined) return;
    event.preventDefault();
    event.stopPropagation();
    seekBy(delta);
  });
  $('volume').addEventListener('input', (event) => setVolume(Number(event.target.value)));
  $('rules').addEventListener('change', (event) => setRules(Number(event.target.value)));
  $('interpolation').addEventListener('change',
    (event) => setInterpolation(Number(event.target.value)));
  document.addEventListener('keydown', onKey);
  document.addEventListener('pointerdown', wakeAudio);
}

wireControls();
// For scripts that drive the page (the browser tests): the offline render and the state.
window.tolvarineskPage = { renderOffline, state };
openFromAddress().catch((error) => {
  showError(error instanceof TolvarineskError ? error.message : String(error.message ?? error));
});
document.documentElement.dataset.ready = 'true';
