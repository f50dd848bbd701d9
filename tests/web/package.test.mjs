// The npm package as `npm pack` made it, installed into an empty project without the network:
// its exports resolve by name, and a Node program renders through it what the native build
// renders, with the SIMD build it takes by itself and with the plain one named (Node runs it as
// pages and worklets do: the module reads its WebAssembly itself); the calls beside rendering
// reach the library with their records and doubles intact.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { SITE, runFixture } from './harness.mjs';

const BUILD = dirname(SITE);
let work;
let tarball;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'tolv-package-'));
  tarball = readdirSync(BUILD).find((name) => /^tolvarinesk-.*\.tgz$/.test(name));
  assert.ok(tarball, 'npm pack made the tarball');
  writeFileSync(join(work, 'package.json'), '{ "name": "host", "private": true, "type": "module" }');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error',
    join(BUILD, tarball)], { cwd: work });
  await runFixture('module', join(work, 'fixture.xm'));
});

after(() => rmSync(work, { recursive: true, force: true }));

test('the packed package installs and renders as the native build does', async () => {
  const listing = execFileSync('tar', ['tzf', join(BUILD, tarball)]).toString().split('\n');
  for (const file of ['package.json', 'tolvarinesk.mjs', 'tolvarinesk.d.ts', 'tolvarinesk.wasm',
    'tolvarinesk-simd.wasm', 'worklet.mjs', 'worklet.d.ts']) {
    assert.ok(listing.includes(`package/${file}`), `${file} is in the package`);
  }
  const native = await runFixture('render', join(work, 'fixture.xm'), join(work, 'native.f32'),
    'ft2', 'linear', '44100');
  assert.equal(native.code, 0, native.errors);
  writeFileSync(join(work, 'host.mjs'), `
    import { defaultLibraryUrl, loadTolvarinesk, Option, TolvarineskError } from 'tolvarinesk';
    import { readFileSync, writeFileSync } from 'node:fs';
    const render = (player, file) => {
      const out = [];
      const frames = new Float32Array(2 * 1000);
      for (let got; (got = player.renderFloat(frames)) > 0;) out.push(frames.slice(0, 2 * got));
      const all = new Float32Array(out.reduce((n, a) => n + a.length, 0));
      out.reduce((at, a) => { all.set(a, at); return at + a.length; }, 0);
      writeFileSync(file, all);
    };
    console.log('library ' + defaultLibraryUrl().pathname.split('/').pop());
    const lib = await loadTolvarinesk();
    const player = lib.createPlayer();
    try { player.loadMemory(new Uint8Array(10)); } catch (error) {
      if (!(error instanceof TolvarineskError)) throw error;
      console.log(error.code + ' ' + error.message);
    }
    player.loadMemory(readFileSync('fixture.xm'));
    const info = player.getModuleInfo();
    render(player, 'web.f32');
    console.log(lib.version() + ' ' + info.title + ' ' + info.channels + ' ' + player.instrumentName(1));
    player.free();
    // The build without SIMD, named: the same samples.
    const scalar = (await loadTolvarinesk('./tolvarinesk.wasm')).createPlayer();
    scalar.loadMemory(readFileSync('fixture.xm'));
    render(scalar, 'scalar.f32');
    scalar.free();
  `);
  const printed = execFileSync(process.execPath, ['host.mjs'], { cwd: work }).toString();
  assert.match(printed, /^-3 not a module: /m);
  assert.match(printed, /^1\.0\.0 WEB FIXTURE 4 pad sine$/m);
  assert.match(printed, /^library tolvarinesk-simd\.wasm$/m, 'Node runs the SIMD build');
  assert.deepEqual(readFileSync(join(work, 'web.f32')), readFileSync(join(work, 'native.f32')));
  assert.deepEqual(readFileSync(join(work, 'scalar.f32')), readFileSync(join(work, 'native.f32')));
});

test('probe, levels, tempo and pitch, jumps, passes and subsongs through the package', () => {
  writeFileSync(join(work, 'api.mjs'), `
    import { loadTolvarinesk, Jump, Option, Rules } from 'tolvarinesk';
    import { readFileSync } from 'node:fs';
    const lib = await loadTolvarinesk();
    const bytes = readFileSync('fixture.xm');
    const frames = new Float32Array(2 * 1000);
    const render = (player, most = Infinity) => {
      let total = 0;
      for (let got; total < most && (got = player.renderFloat(frames)) > 0;) total += got;
      return total;
    };
    const thrown = (call) => { try { call(); return 'no error'; } catch (error) { return error.code; } };
    const player = lib.createPlayer();
    player.loadMemory(bytes);
    const out = {
      versionNumber: lib.versionNumber(),
      version: lib.version(),
      probes: [lib.probe(bytes), lib.probe(bytes.subarray(0, 400)),
        lib.probe(new Uint8Array(10), Rules.NATIVE)],
      subsongs: [player.getSubsongCount(), player.getSelectedSubsong(), player.getSubsongInfo(0),
        thrown(() => player.getSubsongInfo(1)), player.selectSubsong(0)],
      duration: player.getModuleInfo().duration_ms,
      levelsFirst: player.getLevels(),
    };
    render(player, 1000);
    out.levels = player.getLevels();
    player.seekTime(0);
    out.plain = render(player);
    out.plainEnd = player.getPosition().time_ms;
    player.setTempoFactor(2);
    player.setPitchFactor(0.5);
    out.factors = [player.getTempoFactor(), player.getPitchFactor(),
      thrown(() => player.setTempoFactor(4.5)), thrown(() => player.setPitchFactor(2.5))];
    player.seekTime(0);
    out.fast = render(player);
    out.fastEnd = player.getPosition().time_ms;
    out.jumpAfterEnd = thrown(() => player.jump(0, 0));
    player.setTempoFactor(1);
    player.seekTime(0);
    player.jump(3, 4, Jump.NEXT_ROW);
    render(player, 2000);
    out.jumped = player.getPosition();
    player.setOption(Option.LOOPS, 1);
    player.seekTime(0);
    render(player, out.plain + 44100);
    out.pass = player.getPass();
    out.position = player.getPosition();
    console.log(JSON.stringify(out));
  `);
  const out = JSON.parse(execFileSync(process.execPath, ['api.mjs'], { cwd: work }).toString());
  const [major, minor, patch] = out.version.split('.').map(Number);
  assert.equal(out.versionNumber, major * 10000 + minor * 100 + patch);

  assert.deepEqual(out.probes[0], { code: 0, message: '' });
  assert.equal(out.probes[1].code, -4, 'the start of a module is one cut short');
  assert.match(out.probes[1].message, /^truncated/);
  assert.equal(out.probes[2].code, -3);
  assert.match(out.probes[2].message, /^not a module/);

  assert.deepEqual(out.subsongs, [1, 0, { start_order: 0, duration_ms: out.duration }, -1, 0]);

  // Measuring starts with the first request; the second sees the block rendered since.
  assert.equal(out.levelsFirst.frames, 0);
  const { levels } = out;
  assert.ok(levels.frames > 0 && levels.frames <= 1024, `frames ${levels.frames}`);
  assert.equal(levels.channels, 4);
  assert.equal(levels.channel_peak.length, 4);
  assert.equal(levels.channel_rms.length, 4);
  // The first block lies in row 0, where channels 0 and 1 begin notes and 2 and 3 are silent:
  // each channel's pair is where the 2-D arrays put it, and the values are floats to full scale.
  assert.deepEqual(levels.channel_peak.map(([left, right]) => left > 0 && right > 0),
    [true, true, false, false], JSON.stringify(levels.channel_peak));
  for (const [c, pair] of levels.channel_rms.entries()) {
    assert.ok(pair.every((rms, side) => rms <= levels.channel_peak[c][side]), `channel ${c}`);
  }
  assert.ok([...levels.peak, ...levels.rms].every((value) => value > 0 && value <= 1),
    JSON.stringify(levels));

  assert.deepEqual(out.factors, [2, 0.5, -1, -1]);
  // Twice the tempo: the song in half the frames (to the frame: the ticks' fractions of a frame
  // carry over), ending at the same song time.
  assert.ok(Math.abs(out.fast * 2 - out.plain) <= 1, `${out.fast} frames at tempo 2, ${out.plain} at 1`);
  assert.equal(out.fastEnd, out.plainEnd);
  assert.equal(out.jumpAfterEnd, -1, 'no jump once the song has ended');
  assert.equal(out.jumped.order, 3);

  // One loop: the second pass has begun, its time counted from its own start.
  assert.equal(out.pass.pass_number, 1);
  assert.equal(out.pass.total_time_ms, out.position.time_ms);
  assert.ok(Math.abs(out.pass.total_time_ms - out.pass.pass_time_ms - out.duration) <= 1,
    JSON.stringify(out.pass));
});
