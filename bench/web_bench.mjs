// The web page against the native headless program, on this machine in
// this run: the start-up (to the title screen waiting for a key) and an
// image (the whole set created, to the beep of the view menu), on both
// machines, each the best of several rounds taken in turns.
//
//   node bench/web_bench.mjs [ROUNDS]     (make web and make build first)
//
// The page runs in Debian's chromium, headless, a fresh visitor each
// round (no files kept, the wasm from the browser's cache after the first).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, serveWeb, SOURCE_DIR } from '../tests/web/browser.mjs';

const ROUNDS = Number(process.argv[2] || 7);
const HEADLESS = process.env.KORVITUS_HEADLESS || join(SOURCE_DIR, 'build', 'korvitus-headless');
const IMAGE = 'xC\\rE';

// Milliseconds of a native run with the key script (it ends when the
// script is used up and the program waits).
function native(machine, script) {
  const dir = mkdtempSync(join(tmpdir(), 'korvitus-bench-'));
  writeFileSync(join(dir, 'KORVITUS.CFG'), readFileSync(join(SOURCE_DIR, 'config', machine, 'KORVITUS.CFG')));
  const t0 = process.hrtime.bigint();
  const r = spawnSync(HEADLESS, [], { cwd: dir, input: script, env: { ...process.env, KORVITUS_MACHINE: machine } });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (r.status !== 3) throw new Error(`korvitus-headless ended with ${r.status}: ${r.stderr}`);
  return ms;
}

// Milliseconds from the page's start to its first wait for a key (no
// script), or from the program's start to the first bell (the image's
// script).
async function web(browser, url, machine, script) {
  const context = await browser.newContext();
  const page = await context.newPage();
  let hash = `#machine=${machine}`;
  if (script) hash += `&keys=${encodeURIComponent(script)}`;
  await page.goto(url + hash);
  const which = script ? 'bell' : 'waited';
  await page.waitForFunction((w) => window.korvitus && window.korvitus.status.times[w] !== undefined, which, {
    timeout: 120000,
    polling: 10,
  });
  const ms = await page.evaluate((w) => {
    const t = window.korvitus.status.times;
    return w === 'bell' ? t.bell - t.main : t.waited;
  }, which);
  await context.close();
  return ms;
}

const server = await serveWeb();
const chromium = await launch();
const best = {};
const keep = (key, ms) => (best[key] = Math.min(best[key] ?? Infinity, ms));
await web(chromium.browser, server.url, 'pc', '');  // the browser's cache filled
for (let round = 0; round < ROUNDS; round++) {
  for (const machine of ['pc', 'z100']) {
    keep(`${machine} native start`, native(machine, ''));
    keep(`${machine} native image`, native(machine, IMAGE));
    keep(`${machine} web start`, await web(chromium.browser, server.url, machine, ''));
    keep(`${machine} web image`, await web(chromium.browser, server.url, machine, IMAGE));
  }
}
await chromium.close();
await server.close();

console.log(`best of ${ROUNDS} rounds, milliseconds`);
for (const machine of ['pc', 'z100']) {
  const ns = best[`${machine} native start`], ni = best[`${machine} native image`] - ns;
  const ws = best[`${machine} web start`], wi = best[`${machine} web image`];
  console.log(`${machine.padEnd(5)} start-up: web ${ws.toFixed(1)}, native ${ns.toFixed(1)}, ratio ${(ws / ns).toFixed(1)}`);
  console.log(`${machine.padEnd(5)} image:    web ${wi.toFixed(1)}, native ${ni.toFixed(1)}, ratio ${(wi / ni).toFixed(2)}`);
}
