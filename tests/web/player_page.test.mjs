// The player's page in headless Chromium: it loads clean; a writer-made module opened through
// the file input and rendered by the worklet in an OfflineAudioContext is the native float
// render value for value; the pattern view follows the row playing; seek, mute and solo work by
// clicks and keys; a damaged file shows the library's message; a module named in the address
// opens at once; every control has a name for screen readers. A screenshot is kept.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  ARTIFACTS, SITE, launchBrowser, openPage, runFixture, startServer,
} from './harness.mjs';

let server, browser, work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'tolv-web-'));
  await runFixture('module', join(work, 'fixture.xm'));
  await runFixture('damaged', join(work, 'damaged.xm'));
  // The address test names a module of the site itself.
  mkdirSync(join(SITE, 'test-modules'), { recursive: true });
  copyFileSync(join(work, 'fixture.xm'), join(SITE, 'test-modules', 'fixture.xm'));
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stop();
  rmSync(work, { recursive: true, force: true });
  rmSync(join(SITE, 'test-modules'), { recursive: true, force: true });
});

async function openPlayer() {
  const page = await openPage(browser, server.url);
  await page.waitForSelector('html[data-ready="true"]');
  return page;
}

async function openModule(page, path) {
  const input = await page.$('#file');
  await input.uploadFile(path);
}

// The worklet's last report, once `check` holds for it.
async function waitForPosition(page, check = 'true') {
  await page.waitForFunction(`(() => { const p = window.tolvarineskPage.state.position;
    return p !== null && (${check}); })()`, { timeout: 10000 });
  return page.evaluate(() => window.tolvarineskPage.state.position);
}

// The page's offline render as two Float32Arrays (left, right).
async function renderOffline(page, rate) {
  const planes = await page.evaluate(async (r) => {
    const buffer = await window.tolvarineskPage.renderOffline(r);
    const encode = (plane) => {
      const bytes = new Uint8Array(plane.buffer, plane.byteOffset, plane.byteLength);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      return btoa(text);
    };
    return [encode(buffer.getChannelData(0)), encode(buffer.getChannelData(1))];
  }, rate);
  return planes.map((text) => {
    const bytes = Buffer.from(text, 'base64');
    return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  });
}

describe('the player page', () => {
  test('loads with no console error and nothing from another origin', async () => {
    const page = await openPlayer();
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('names every control for screen readers', async () => {
    const page = await openPlayer();
    await openModule(page, join(work, 'fixture.xm'));
    await waitForPosition(page);
    const snapshot = await page.accessibility.snapshot({ interestingOnly: true });
    const unnamed = [];
    const walk = (node) => {
      const control = ['button', 'slider', 'combobox', 'checkbox'].includes(node.role);
      if (control && !node.name?.trim()) unnamed.push(node.role);
      node.children?.forEach(walk);
    };
    walk(snapshot);
    assert.deepEqual(unnamed, []);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('is used with the keyboard alone', async () => {
    const page = await openPlayer();
    await openModule(page, join(work, 'fixture.xm'));
    await waitForPosition(page);
    // Tab reaches every control in order.
    const reached = [];
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => {
        const e = document.activeElement;
        return e.id || `${e.closest('.channel') ? 'channel ' : ''}${e.className || e.tagName}`;
      }));
    }
    for (const id of ['file', 'play', 'previous-order', 'next-order', 'loop', 'seek', 'volume',
      'rules', 'interpolation', 'channel mute', 'channel solo', 'pattern-view']) {
      assert.ok(reached.includes(id), `Tab reaches ${id}: ${reached.join(', ')}`);
    }
    // Enter on the focused Play button pauses; the seek slider moves by its arrow keys.
    await page.focus('#play');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !window.tolvarineskPage.state.playing);
    await page.focus('#seek');
    const before = await page.evaluate(() => window.tolvarineskPage.state.position.time_ms);
    await page.keyboard.press('ArrowRight');
    await waitForPosition(page, `p.time_ms >= ${before} + 900`);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  // The worklet's output against web_fixture's render through the C interface: the same PCM,
  // to the bit, then silence after the song's end.
  for (const [rules, interpolation, rate] of [[0, 1, 44100], [1, 0, 48000]]) {
    test(`renders as the native build does (rules ${rules}, interpolation ${interpolation}, ${rate} Hz)`, async () => {
      const native = join(work, `native-${rules}-${interpolation}-${rate}.f32`);
      const result = await runFixture('render', join(work, 'fixture.xm'), native,
        rules ? 'native' : 'ft2', interpolation ? 'linear' : 'none', String(rate));
      assert.equal(result.code, 0, result.errors);
      const page = await openPlayer();
      await page.select('#rules', String(rules));
      await page.select('#interpolation', String(interpolation));
      await openModule(page, join(work, 'fixture.xm'));
      await waitForPosition(page);
      const [left, right] = await renderOffline(page, rate);
      const bytes = readFileSync(native);
      const want = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
      const frames = want.length / 2;
      assert.ok(frames > rate * 5, `the fixture plays ${frames} frames`);
      assert.ok(left.length >= frames, `the render holds ${left.length} of ${frames} frames`);
      let differ = 0, first = -1;
      for (let i = 0; i < frames; i++) {
        if (left[i] !== want[2 * i] || right[i] !== want[2 * i + 1]) {
          if (first < 0) first = i;
          differ++;
        }
      }
      assert.equal(differ, 0, `${differ} frames differ, the first at frame ${first}`);
      assert.ok(left.subarray(frames).every((v) => v === 0), 'silence after the end');
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  test('shows the row playing in the pattern view', async () => {
    const page = await openPlayer();
    await openModule(page, join(work, 'fixture.xm'));
    // Playing: the row moves on, and the highlighted row is the one reported.
    const at = await waitForPosition(page, 'p.row >= 12');
    await page.keyboard.press(' ');  // pause, so that the view and the report agree
    await page.waitForFunction(() => !window.tolvarineskPage.state.playing);
    await new Promise((r) => setTimeout(r, 200));
    const view = await page.evaluate(() => ({
      position: window.tolvarineskPage.state.position,
      highlighted: document.querySelector('#pattern-table tr.current th')?.textContent,
      current: document.querySelectorAll('#pattern-table tr[aria-current="true"]').length,
      caption: document.querySelector('#pattern-table caption').textContent,
      row: document.getElementById('row').textContent,
      scrolled: document.getElementById('pattern-view').scrollTop,
    }));
    assert.ok(at.row >= 12);
    assert.equal(view.highlighted, String(view.position.row).padStart(2, '0'));
    assert.equal(view.row, view.highlighted);
    assert.equal(view.current, 1);
    assert.match(view.caption, new RegExp(`^Pattern ${view.position.pattern},`));
    assert.ok(view.scrolled > 0, 'the rows scroll past the row playing');
    await page.close();
  });

  test('seeks, mutes and solos by clicks and keys', async () => {
    const page = await openPlayer();
    await openModule(page, join(work, 'fixture.xm'));
    await waitForPosition(page);
    await page.keyboard.press(' ');  // pause: the positions below stay put
    await page.waitForFunction(() => !window.tolvarineskPage.state.playing);
    const start = await page.evaluate(() => window.tolvarineskPage.state.position.time_ms);
    const time = () => page.evaluate(() => window.tolvarineskPage.state.position.time_ms);

    await page.keyboard.press('.');
    await waitForPosition(page, `Math.abs(p.time_ms - ${start + 1000}) <= 1`);
    await page.keyboard.press(',');
    await waitForPosition(page, `Math.abs(p.time_ms - ${start}) <= 1`);
    await page.keyboard.press('ArrowRight');
    const next = await waitForPosition(page, 'p.order === 1 && p.row === 0');
    assert.ok(next.time_ms > start);
    await page.click('#previous-order');
    await waitForPosition(page, 'p.order === 0 && p.row === 0');

    // A click in the middle of the seek bar: about half the song.
    const length = await page.evaluate(() => window.tolvarineskPage.state.info.duration_ms);
    const bar = await (await page.$('#seek')).boundingBox();
    await page.mouse.click(bar.x + bar.width / 2, bar.y + bar.height / 2);
    await waitForPosition(page, `Math.abs(p.time_ms - ${length / 2}) < ${length / 8}`);
    assert.ok(Math.abs((await time()) - length / 2) < length / 8);

    const muted = () => page.evaluate(() => window.tolvarineskPage.state.channels.map((c) => c.muted));
    await page.keyboard.press('1');
    await waitForPosition(page, 'window.tolvarineskPage.state.channels[0].muted === 1');
    await page.click('#channels .channel:nth-child(2) .mute');
    await waitForPosition(page, 'window.tolvarineskPage.state.channels[1].muted === 1');
    assert.deepEqual(await muted(), [1, 1, 0, 0]);
    assert.equal(await page.$eval('#channels .channel:nth-child(2) .mute',
      (b) => b.getAttribute('aria-pressed')), 'false');
    await page.keyboard.press('s');
    await page.keyboard.press('3');
    await waitForPosition(page, 'window.tolvarineskPage.state.channels[0].muted === 1 && ' +
      'window.tolvarineskPage.state.channels[2].muted === 0 && ' +
      'window.tolvarineskPage.state.channels[3].muted === 1');
    assert.deepEqual(await muted(), [1, 1, 0, 1]);
    await page.click('#channels .channel:nth-child(3) .solo');  // alone already: all back
    await waitForPosition(page, 'window.tolvarineskPage.state.channels.every((c) => !c.muted)');
    await page.click('#channels .channel:nth-child(4) .solo');
    await waitForPosition(page, 'window.tolvarineskPage.state.channels[3].muted === 0 && ' +
      'window.tolvarineskPage.state.channels[0].muted === 1');
    assert.deepEqual(await muted(), [1, 1, 1, 0]);
    await page.keyboard.press('u');
    await waitForPosition(page, 'window.tolvarineskPage.state.channels.every((c) => !c.muted)');
    assert.deepEqual(page.problems, []);
    await page.screenshot({ path: join(ARTIFACTS, 'player-page.png'), fullPage: true });
    await page.close();
  });

  test("shows a damaged file's failure in the library's words", async () => {
    const native = await runFixture('render', join(work, 'damaged.xm'), join(work, 'x.f32'),
      'ft2', 'linear', '44100');
    const words = native.errors.replace(/^web_fixture: /, '');
    assert.match(words, /^truncated at byte/);
    const page = await openPlayer();
    await openModule(page, join(work, 'damaged.xm'));
    await page.waitForFunction(() => document.getElementById('error').textContent !== '');
    assert.equal(await page.$eval('#error', (e) => e.textContent), `damaged.xm: ${words}`);
    assert.equal(await page.$eval('#error', (e) => e.getAttribute('role')), 'alert');
    await page.close();
  });

  test('opens a module named in the address at once', async () => {
    const page = await openPage(browser, `${server.url}?module=test-modules/fixture.xm`);
    const position = await waitForPosition(page, 'p.time_ms > 0');
    assert.equal(position.order >= 0, true);
    assert.match(await page.$eval('#module-line', (e) => e.textContent), /WEB FIXTURE/);
    assert.deepEqual(page.problems, []);
    await page.close();
    const elsewhere = await openPage(browser, `${server.url}?module=http://example.invalid/a.xm`);
    await elsewhere.waitForFunction(() => document.getElementById('error').textContent !== '');
    assert.match(await elsewhere.$eval('#error', (e) => e.textContent), /only modules from this site/);
    await elsewhere.close();
  });
});
