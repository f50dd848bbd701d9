// Figures of the web build, printed: the player's render speed in headless Chromium beside the
// native build on the same modules in one run, the sizes of what a page loads (gzipped), the
// time from a page's load to its first sound, and the program's frame rate in the browser.
// Run through bench/web.sh, which builds what it needs and gives the paths:
//   node bench/web_bench.mjs NATIVE_RENDER SECONDS MODULE.xm...
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { basename, join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { SITE, launchBrowser, openPage, startServer } from '../tests/web/harness.mjs';
import { loadTolvarinesk, Option, Rules } from '../build/web/package/tolvarinesk.mjs';

const [nativeRender, secondsText, ...modules] = process.argv.slice(2);
const seconds = Number(secondsText);
const LOADS = 5;
const TRIES = 3;  // the best of these: a shared machine slows a run, never speeds it up

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Seconds of audio per second of rendering through the C interface, natively (CPU time).
function nativeSpeed(module, rules) {
  const text = execFileSync(nativeRender, [module, String(seconds), 'float', rules]).toString();
  return Number(text.trim().split('\n').pop().match(/[\d.]+/)[0]);
}

const benchDir = join(SITE, 'bench-modules');
mkdirSync(benchDir, { recursive: true });
for (const module of modules) copyFileSync(module, join(benchDir, basename(module)));
const server = await startServer();
const browser = await launchBrowser();
try {
  // [SECTION] Render speed: the library on the page's own thread, float stereo at 44.1 kHz,
  // looping, as c_interface_render renders, after a render that lets the engine compile it
  // fully. The page has only wall time; the same .wasm in Node (the same engine) is timed by
  // CPU time, as the native figure is.
  const page = await openPage(browser, server.url);
  await page.waitForSelector('html[data-ready="true"]');
  const builds = ['tolvarinesk.wasm', 'tolvarinesk-simd.wasm'];
  const libs = [];
  for (const build of builds) libs.push(await loadTolvarinesk(join(SITE, 'lib', build)));
  console.log(`render speed, seconds of audio a second (${seconds} s of each, float, linear;` +
    ` best of ${TRIES}; WebAssembly without and with SIMD):`);
  console.log('module                 rules    native  Chromium (wall)  Node (CPU)   of native' +
    ' (Chromium, Node)');
  console.log('                                        scalar    SIMD  scalar  SIMD  scalar      SIMD');
  for (const module of modules) {
    for (const rules of ['ft2', 'native']) {
      const webTries = builds.map(() => []);
      const nodeTries = builds.map(() => []);
      const nativeTries = [];
      for (let t = 0; t < TRIES; t++) {
        for (const [b, build] of builds.entries()) {
          webTries[b].push(await page.evaluate(async (name, rulesName, s, wasm) => {
            const { loadTolvarinesk: load, Option: O, Rules: R } = await import('./lib/tolvarinesk.mjs');
            const l = await load(new URL(`./lib/${wasm}`, location.href));
            const player = l.createPlayer();
            player.setOption(O.LOOPS, -1);
            player.setOption(O.RULES, rulesName === 'native' ? R.NATIVE : R.FT2);
            player.loadMemory(await (await fetch(`bench-modules/${name}`)).arrayBuffer());
            const frames = new Float32Array(2 * 4096);
            for (let warm = 0; warm < 50; warm++) player.renderFloat(frames);
            let left = s * 44100;
            const start = performance.now();
            while (left > 0) left -= player.renderFloat(frames);
            const took = (performance.now() - start) / 1000;
            player.free();
            return s / took;
          }, basename(module), rules, seconds, build));
          const player = libs[b].createPlayer();
          player.setOption(Option.LOOPS, -1);
          player.setOption(Option.RULES, rules === 'native' ? Rules.NATIVE : Rules.FT2);
          player.loadMemory(readFileSync(module));
          const frames = new Float32Array(2 * 4096);
          for (let warm = 0; warm < 50; warm++) player.renderFloat(frames);
          let left = seconds * 44100;
          const cpu = process.cpuUsage();
          while (left > 0) left -= player.renderFloat(frames);
          const used = process.cpuUsage(cpu);
          nodeTries[b].push(seconds / ((used.user + used.system) / 1e6));
          player.free();
        }
        nativeTries.push(nativeSpeed(module, rules));
      }
      const best = (v) => Math.max(...v);
      const native = best(nativeTries);
      const web = webTries.map(best);
      const node = nodeTries.map(best);
      const figure = (v, width) => v.toFixed(0).padStart(width);
      const ratios = builds.map((_, b) => `${(web[b] / native).toFixed(2)} ${(node[b] / native).toFixed(2)}`);
      console.log(`${basename(module).padEnd(22)} ${rules.padEnd(8)} ${figure(native, 6)}` +
        `  ${figure(web[0], 6)}  ${figure(web[1], 6)}  ${figure(node[0], 6)} ${figure(node[1], 5)}` +
        `  ${ratios.join('  ')}`);
    }
  }
  await page.close();

  // [SECTION] Sizes
  console.log('\nsizes, bytes (gzip -9):');
  for (const file of ['lib/tolvarinesk.wasm', 'lib/tolvarinesk-simd.wasm', 'lib/tolvarinesk.mjs',
    'lib/worklet.mjs', 'player.mjs', 'index.html', 'player.css', 'program/program.wasm', 'program/program.mjs',
    'program/page.mjs']) {
    const bytes = readFileSync(join(SITE, file));
    console.log(`  ${file.padEnd(24)} ${String(bytes.length).padStart(8)} ${String(gzipSync(bytes, { level: 9 }).length).padStart(8)}`);
  }

  // [SECTION] From the page's load to its sound: a module named in the address, until the
  // worklet reports song time rendered.
  const loads = [];
  for (let i = 0; i < LOADS; i++) {
    const p = await openPage(browser, `${server.url}?module=bench-modules/${basename(modules[0])}`);
    await p.waitForFunction(() => window.tolvarineskPage?.state.position?.time_ms > 0,
      { timeout: 20000 });
    // The report carries the song time rendered: its sound began that long before it came.
    loads.push(await p.evaluate(() => performance.now() -
      window.tolvarineskPage.state.position.time_ms));
    await p.close();
  }
  console.log(`\npage load to sound (${basename(modules[0])}, median of ${LOADS}): ` +
    `${median(loads).toFixed(0)} ms (${loads.map((v) => v.toFixed(0)).join(', ')})`);

  // [SECTION] The program's frame rate in headless Chromium (software WebGL)
  const program = await openPage(browser, `${server.url}program/`, () => {
    window.frames_ = 0;
    const frame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => { window.frames_++; return frame(callback); };
  });
  await program.click('#start');
  await program.waitForFunction(() => !document.getElementById('window').hidden);
  await new Promise((r) => setTimeout(r, 2000));
  const [f0, t0] = await program.evaluate(() => [window.frames_, performance.now()]);
  await new Promise((r) => setTimeout(r, 5000));
  const [f1, t1] = await program.evaluate(() => [window.frames_, performance.now()]);
  console.log(`\nprogram in headless Chromium: ${(((f1 - f0) * 1000) / (t1 - t0)).toFixed(1)} frames a second`);
  await program.keyboard.press('Escape');
  await program.close();
} finally {
  await browser.close();
  server.stop();
  rmSync(benchDir, { recursive: true, force: true });
}
