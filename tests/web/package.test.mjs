// The npm package as `npm pack` made it, installed into an empty project without the network:
// its exports resolve by name, and a Node program renders through it what the native build
// renders, with the SIMD build it takes by itself and with the plain one named (Node runs it as
// pages and worklets do: the module reads its WebAssembly itself).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { SITE, runFixture } from './harness.mjs';

const BUILD = dirname(SITE);
let work;

before(() => {
  work = mkdtempSync(join(tmpdir(), 'tolv-package-'));
});

after(() => rmSync(work, { recursive: true, force: true }));

test('the packed package installs and renders as the native build does', async () => {
  const tarball = readdirSync(BUILD).find((name) => /^tolvarinesk-.*\.tgz$/.test(name));
  assert.ok(tarball, 'npm pack made the tarball');
  const listing = execFileSync('tar', ['tzf', join(BUILD, tarball)]).toString().split('\n');
  for (const file of ['package.json', 'tolvarinesk.mjs', 'tolvarinesk.d.ts', 'tolvarinesk.wasm',
    'tolvarinesk-simd.wasm', 'worklet.mjs', 'worklet.d.ts']) {
    assert.ok(listing.includes(`package/${file}`), `${file} is in the package`);
  }
  writeFileSync(join(work, 'package.json'), '{ "name": "host", "private": true, "type": "module" }');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error',
    join(BUILD, tarball)], { cwd: work });

  await runFixture('module', join(work, 'fixture.xm'));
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
