// What the web tests share: runs of the native headless program for the
// files and screens to compare with, the page opened by a link, its
// canvas and its files.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { PNG } from 'pngjs';
import { SOURCE_DIR, WEB_DIR, launch, serveWeb } from './browser.mjs';

export { launch, serveWeb, SOURCE_DIR, WEB_DIR };

// The web tests need the page built (make web) and the native program.
export const HEADLESS = process.env.KORVITUS_HEADLESS || join(SOURCE_DIR, 'build', 'korvitus-headless');
// korvitus-pid of the same build.
export const PID_TOOL = join(HEADLESS, '..', 'korvitus-pid');
export function skipUnlessBuilt() {
  for (const f of [join(WEB_DIR, 'korvitus.wasm'), HEADLESS]) {
    if (!existsSync(f)) {
      console.log(`skipped: ${f} is not built (make web, make build)`);
      process.exit(77);
    }
  }
}

// The page served and a browser, for the tests of one file:
// env.server.url, env.browser.newContext().
export function servedPage(extra = null) {
  const env = {};
  before(async () => {
    env.server = await serveWeb(extra);
    env.browser = await launch();
  });
  after(async () => {
    await env.browser.close();
    await env.server.close();
  });
  return env;
}

// A fresh folder in $TMPDIR (or /tmp), removed when the test file's run ends.
const madeDirs = [];
process.on('exit', () => {
  for (const dir of madeDirs) rmSync(dir, { recursive: true, force: true });
});
export function tempDir() {
  const dir = mkdtempSync(join(tmpdir(), 'korvitus-web-test-'));
  madeDirs.push(dir);
  return dir;
}

// The native headless program in a fresh directory with the machine's
// default configuration: { dir, code, err, file(name) }.
export function headlessRun(machine, script, files = {}) {
  const dir = tempDir();
  writeFileSync(join(dir, 'KORVITUS.CFG'), readFileSync(join(SOURCE_DIR, 'config', machine, 'KORVITUS.CFG')));
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
  const r = spawnSync(HEADLESS, [], {
    cwd: dir,
    input: script,
    env: { ...process.env, KORVITUS_MACHINE: machine, KORVITUS_FRONTEND: 'headless' },
  });
  return {
    dir,
    code: r.status,
    err: String(r.stderr),
    file: (name) => (existsSync(join(dir, name)) ? readFileSync(join(dir, name)) : null),
  };
}

// A PNG's pixels as RGBA bytes.
export function pngPixels(bytes) {
  const png = PNG.sync.read(Buffer.from(bytes));
  return { width: png.width, height: png.height, rgba: png.data };
}

// The chunks of a PNG: [{ type, data }], the text ones also as text.
export function pngChunks(bytes) {
  const b = Buffer.from(bytes), chunks = [];
  for (let at = 8; at + 8 <= b.length;) {
    const length = b.readUInt32BE(at);
    chunks.push({ type: b.toString('latin1', at + 4, at + 8), data: b.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}
// A PNG's tEXt chunks as [keyword, text] pairs.
export function pngText(bytes) {
  return pngChunks(bytes)
    .filter((c) => c.type === 'tEXt')
    .map((c) => {
      const s = c.data.toString('latin1'), zero = s.indexOf('\0');
      return [s.slice(0, zero), s.slice(zero + 1)];
    });
}

// The link that starts the machine and types the script.
export function link(url, machine, script, speed) {
  let hash = `#machine=${machine}`;
  if (speed) hash += `&speed=${speed}`;
  if (script !== undefined) hash += `&keys=${encodeURIComponent(script)}`;
  return url + hash;
}

// A page of its own with what went wrong on it kept for the test to show.
export async function newPage(context) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/favicon/.test(m.text())) page.errors.push(m.text());
  });
  page.on('dialog', (d) => d.accept());
  return page;
}

// A new link on the open page: the page loads again and follows it.
export async function follow(page, hash) {
  const loaded = page.waitForEvent('load');
  await page.evaluate((h) => (location.hash = h), hash);
  await loaded;
}

export function status(page) {
  return page.evaluate(() => ({ ...window.korvitus.status }));
}

// Until the program waits for the visitor's key, the link's keys all typed.
export async function untilWaiting(page, timeout = 60000) {
  await page.waitForFunction(
    () => {
      const s = window.korvitus && window.korvitus.status;
      return s && ((s.state === 'waiting' && s.script !== 'typing') || s.state === 'ended' || s.state === 'failed');
    },
    null,
    { timeout, polling: 20 }
  );
  return status(page);
}

export async function untilEnded(page, timeout = 60000) {
  await page.waitForFunction(
    () => ['ended', 'failed'].includes(window.korvitus && window.korvitus.status.state),
    null,
    { timeout, polling: 20 }
  );
  return status(page);
}

// The canvas at the emulated resolution, as RGBA bytes.
export async function canvasPixels(page) {
  const { width, height, data } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    return { width: c.width, height: c.height, data: Array.from(d.data) };
  });
  return { width, height, rgba: Buffer.from(data) };
}

// How many pixels of the canvas differ from a screen file of the same
// size (-1: the sizes differ). The text cursor blinks on the canvas and
// is never in a screen file: white pixels that make up one cursor bar
// (the two lines under one character cell, 8 wide) do not count.
export function differentPixels(shown, file) {
  if (shown.width !== file.width || shown.height !== file.height) return -1;
  const differ = [];
  for (let i = 0; i < shown.rgba.length; i += 4) {
    const a = shown.rgba, b = file.rgba;
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differ.push(i / 4);
  }
  if (differ.length === 0 || differ.length > 16) return differ.length;
  const cell = shown.height === 225 ? 9 : 8;
  const x0 = differ[0] % shown.width, y0 = Math.floor(differ[0] / shown.width);
  const inBar = differ.every((p) => {
    const x = p % shown.width, y = Math.floor(p / shown.width);
    const white = shown.rgba[p * 4] === 255 && shown.rgba[p * 4 + 1] === 255 && shown.rgba[p * 4 + 2] === 255;
    return white && x - (x0 - (x0 % 8)) < 8 && x >= x0 - (x0 % 8) && y >= y0 && y - y0 < 2 && y0 % cell >= 6;
  });
  return inBar ? 0 : differ.length;
}

// The names of the files the page lists.
export function listedFiles(page) {
  return page.$$eval('#file-list tr', (rows) => rows.map((r) => r.dataset.name));
}

// A file downloaded through the page's list: its bytes.
export async function downloadListed(page, name) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click(`#file-list tr[data-name="${name}"] button:text("Download")`),
  ]);
  return readDownload(download);
}

export async function readDownload(download) {
  const path = await download.path();
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

// A file of the DOS directory as the page holds it now.
export async function pageFile(page, name) {
  const data = await page.evaluate((n) => {
    const k = window.korvitus;
    const FS = k.module().FS;
    const path = `${k.cwd()}/${n}`;
    return FS.analyzePath(path).exists ? Array.from(FS.readFile(path)) : null;
  }, name);
  return data ? Buffer.from(data) : null;
}
