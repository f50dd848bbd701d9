// What the browser tests share: the local server (web/serve.mjs) on a free port of 127.0.0.1,
// Debian's Chromium, headless, driven through the DevTools protocol by puppeteer-core, and a
// page that records every console error, page error and request that left the origin.
//   TOLV_WEB_SITE       the site to serve (build/web/site)
//   TOLV_WEB_FIXTURE    the native helper (build/release/tests/web_fixture)
//   TOLV_WEB_ARTIFACTS  where screenshots are kept
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const HERE = dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = resolve(HERE, '..', '..');
export const SITE = process.env.TOLV_WEB_SITE ?? join(SOURCE_DIR, 'build', 'web', 'site');
export const FIXTURE = process.env.TOLV_WEB_FIXTURE ??
  join(SOURCE_DIR, 'build', 'release', 'tests', 'web_fixture');
export const ARTIFACTS = process.env.TOLV_WEB_ARTIFACTS ??
  join(SOURCE_DIR, 'build', 'web', 'test-artifacts');
mkdirSync(ARTIFACTS, { recursive: true });

// Starts the server; resolves with { url, stop }.
export function startServer(root = SITE) {
  return new Promise((done, fail) => {
    const server = spawn(process.execPath, [join(SOURCE_DIR, 'web', 'serve.mjs'), '--port', '0',
      '--root', root], { stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (match) done({ url: match[1], stop: () => server.kill('SIGTERM'), process: server });
    });
    server.on('exit', (code) => fail(new Error(`serve.mjs ended with ${code}: ${text}`)));
  });
}

export async function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.TOLV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // No GPU here: WebGL is Chromium's software renderer, which it now asks to be let use.
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required',
      '--disable-dev-shm-usage', '--mute-audio', '--enable-unsafe-swiftshader'],
  });
}

// A new page whose console errors, page errors and requests to other origins are kept in
// `page.problems`; `beforeScripts`, when given, runs in the page before its own scripts.
export async function openPage(browser, url, beforeScripts = null) {
  const page = await browser.newPage();
  page.problems = [];
  const origin = new URL(url).origin;
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
  page.on('request', (request) => {
    const target = new URL(request.url());
    if (target.protocol.startsWith('http') && target.origin !== origin) {
      page.problems.push(`request to another origin: ${request.url()}`);
    }
  });
  page.on('requestfailed', (request) => {
    page.problems.push(`request failed: ${request.url()} ${request.failure()?.errorText}`);
  });
  await page.setViewport({ width: 1200, height: 1000 });
  if (beforeScripts) await page.evaluateOnNewDocument(beforeScripts);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// Runs the native helper; resolves with its standard error.
export function runFixture(...args) {
  return new Promise((done, fail) => {
    const child = spawn(FIXTURE, args, { stdio: ['ignore', 'inherit', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (chunk) => { errors += chunk; });
    child.on('exit', (code) => (code === 0 || args[0] === 'render'
      ? done({ code, errors: errors.trim() })
      : fail(new Error(`web_fixture ${args.join(' ')}: ${code} ${errors}`))));
  });
}
