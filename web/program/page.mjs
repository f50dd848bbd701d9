// Starts the program (program.mjs, the shell built for the web) on the click that lets the
// page make sound: first the AudioContext at the program's 44,100 Hz with the worklet that
// plays the blocks of the program's sound device, then the program itself, whose clock starts
// with its sound. When the program ends (Esc, Close or the 150 s) the page says so.
import startTolvarinesk from './program.mjs';

const $ = (id) => document.getElementById(id);
const PROGRAM_RATE = 44100;
let closeAsked = false;

async function start() {
  $('start').disabled = true;
  $('state').textContent = 'starting';
  const context = new AudioContext({ sampleRate: PROGRAM_RATE, latencyHint: 'interactive' });
  await context.audioWorklet.addModule(new URL('../lib/worklet.mjs', import.meta.url));
  const node = new AudioWorkletNode(context, 'tolvarinesk', {
    numberOfInputs: 0, outputChannelCount: [2], processorOptions: { playing: true },
  });
  node.connect(context.destination);
  await context.resume();
  $('start-panel').hidden = true;
  $('close').disabled = false;
  $('state').textContent = 'playing';
  const canvas = $('window');
  await startTolvarinesk({
    canvas,
    tolvarineskAudio: node,
    tolvarineskClose: () => closeAsked,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onExit: (status) => {
      if (context.state !== 'closed') context.close();
      ended(status);
    },
  });
}

function ended(status) {
  if (document.documentElement.dataset.ended) return;
  $('window').hidden = true;
  $('close').disabled = true;
  $('end-panel').hidden = false;
  $('end-message').textContent = `Tolvarinesk has ended (exit status ${status}).`;
  $('state').textContent = 'ended';
  document.documentElement.dataset.ended = 'true';
  $('again').focus();
}

$('start').addEventListener('click', () => {
  start().catch((error) => {
    $('state').textContent = `cannot start: ${error.message}`;
    $('start').disabled = false;
  });
});
$('close').addEventListener('click', () => { closeAsked = true; });
$('again').addEventListener('click', () => location.reload());
$('start').focus();
