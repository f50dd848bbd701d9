// The program on a page in headless Chromium: nothing starts before the click (or key) the page
// asks for; then the canvas shows the title card and the overlay as the Linux program's window
// does (the Linux and Windows checks, tests/e2e/title_card.bash, and the overlay read glyph by
// glyph), the song's sound goes to the worklet block by block exactly as the native player
// renders it, Esc ends the program and the page says so; so does the end of 150 s.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import {
  ARTIFACTS, FIXTURE, SOURCE_DIR, launchBrowser, openPage, runFixture, startServer,
} from './harness.mjs';

const OVERLAY_CHECK = join(dirname(FIXTURE), 'overlay_check');
const BLOCKS_COMPARED = 64;  // 1.5 s of the song
let server, browser, work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'tolv-program-'));
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stop();
  rmSync(work, { recursive: true, force: true });
});

// Before the page's own scripts: the blocks posted to the worklet are copied as they go, the
// program's frames are counted, and the page's clock can be moved on.
function watchProgram() {
  window.tolvarineskTest = { blocks: [], frames: 0, clockOffset: 0 };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, transfer) {
    if (message && message.type === 'block') window.tolvarineskTest.blocks.push(Array.from(message.pcm));
    return post.call(this, message, transfer);
  };
  const frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.tolvarineskTest.frames++;
    return frame(callback);
  };
  const now = performance.now.bind(performance);
  performance.now = () => now() + window.tolvarineskTest.clockOffset;
}

function startProgram() {
  return openPage(browser, `${server.url}program/`, watchProgram);
}

// Once the program has drawn frames for `ms` since its canvas showed.
async function waitForTime(page, ms) {
  await page.waitForFunction(() => !document.getElementById('window').hidden);
  await page.evaluate(() => { window.tolvarineskStarted ??= performance.now(); });
  await page.waitForFunction((t) => {
    const canvas = document.getElementById('window');
    return !canvas.hidden && window.tolvarineskTest.frames > 0 && performance.now() -
      window.tolvarineskStarted > t;
  }, { timeout: 30000 }, ms);
}

describe('the program page', () => {
  test('starts on a click, shows the card as on Linux and plays the song as natively rendered', async () => {
    const page = await startProgram();
    // Nothing runs before the click the page asks for.
    assert.equal(await page.$eval('#window', (c) => c.hidden), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'start');
    assert.equal(await page.evaluate(() => window.tolvarineskTest.blocks.length), 0);
    await page.keyboard.press('Enter');
    await waitForTime(page, 2500);

    const canvas = await page.$('#window');
    const first = join(ARTIFACTS, 'program-page.png');
    const second = join(work, 'second.png');
    await canvas.screenshot({ path: first });
    const framesBefore = await page.evaluate(() => [window.tolvarineskTest.frames, performance.now()]);
    await new Promise((r) => setTimeout(r, 500));
    await canvas.screenshot({ path: second });
    const framesAfter = await page.evaluate(() => [window.tolvarineskTest.frames, performance.now()]);
    const fps = ((framesAfter[0] - framesBefore[0]) * 1000) / (framesAfter[1] - framesBefore[1]);
    console.log(`program frame rate in headless Chromium: ${fps.toFixed(1)} frames a second`);
    const card = await promisify(execFile)('bash', [join(SOURCE_DIR, 'tests', 'web', 'program_card.sh'),
      first, second, OVERLAY_CHECK, SOURCE_DIR]).catch((error) => error);
    assert.equal(card.code ?? 0, 0, `${card.stdout}${card.stderr}`);

    // The sound device's blocks, as the native player renders the song by its native rules.
    const blocks = await page.evaluate((n) => window.tolvarineskTest.blocks.slice(0, n), BLOCKS_COMPARED);
    assert.equal(blocks.length, BLOCKS_COMPARED, 'blocks posted to the worklet');
    const native = join(work, 'song.s16');
    const rendered = await runFixture('render', join(SOURCE_DIR, 'data', 'song.xm'), native, 'native',
      'linear', '44100', 'int16');
    assert.equal(rendered.code, 0, rendered.errors);
    const bytes = readFileSync(native);
    const want = new Int16Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 2);
    let differ = 0;
    blocks.flat().forEach((value, i) => { if (value !== want[i]) differ++; });
    assert.equal(differ, 0, `${differ} of ${BLOCKS_COMPARED * 2048} values differ`);
    assert.ok(blocks.flat().some((value) => value !== 0), 'the song sounds');

    await page.keyboard.press('Escape');
    await page.waitForSelector('html[data-ended="true"]', { timeout: 10000 });
    assert.match(await page.$eval('#end-message', (e) => e.textContent), /ended/);
    assert.equal(await page.$eval('#window', (c) => c.hidden), true);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test("ends on the page's Close as on a close request", async () => {
    const page = await startProgram();
    await page.click('#start');
    await waitForTime(page, 300);
    await page.click('#close');
    await page.waitForSelector('html[data-ended="true"]', { timeout: 10000 });
    assert.match(await page.$eval('#end-message', (e) => e.textContent), /ended \(exit status 1\)/);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('ends after 150 seconds and says so', async () => {
    const page = await startProgram();
    await page.click('#start');
    await waitForTime(page, 500);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.ended), undefined);
    // 149 s on: the program still runs for a moment, then ends by itself.
    await page.evaluate(() => { window.tolvarineskTest.clockOffset = 149000; });
    await page.waitForSelector('html[data-ended="true"]', { timeout: 10000 });
    // Seen from the page, whose own start mark is a little late: about 150 s.
    const ranFor = await page.evaluate(() => performance.now() - window.tolvarineskStarted);
    assert.ok(ranFor > 149500, `ended after ${ranFor} ms`);
    assert.match(await page.$eval('#end-message', (e) => e.textContent), /ended/);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
