// The web page against the native headless program, on this machine in
// this run: the start-up (to the title screen waiting for a key) and an
// image (created from the main menu, to the beep of the view menu), each
// the best of several rounds taken in turns.
//
//   node bench/web_bench.mjs [ROUNDS]     (make web and make build first)
//
// The images: the whole set on both machines (the default configuration),
// and a view mostly inside the set at up to 1000 iterations a point, where
// the computing outweighs the rest. The page runs in Debian's chromium,
// headless; a new visitor starts with no files kept (the page then stores
// the default configuration first), a returning one with its files. The
// wasm comes from the browser's cache after the first round.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, serveWeb, SOURCE_DIR } from '../tests/web/browser.mjs';

const ROUNDS = Number(process.argv[2] || 7);
const HEADLESS = process.env.KORVITUS_HEADLESS || join(SOURCE_DIR, 'build', 'korvitus-headless');
const IMAGE = 'xC\\rE';
// Two images in one page: the second runs on the code the browser has by
// then compiled for speed (the first, on a new page, mostly on its quick
// first compilation).
const TWO_IMAGES = 'xC\\rEEC\\rE';

function defaultCfg(machine) {
  return readFileSync(join(SOURCE_DIR, 'config', machine, 'KORVITUS.CFG'));
}

// The PC's configuration with the view x -0.95 .. 0.05, y from -0.55, in
// eight bands up to 1000 iterations.
function insideCfg() {
  const lines = defaultCfg('pc').toString('latin1').split('\r\n');
  const colors = [0, 1, 2, 3, 1, 2, 3, 0], contours = [3, 5, 8, 12, 20, 40, 1000];
  const bands = colors.flatMap((c, k) => (k < contours.length ? [c, contours[k]] : [c])).map(String);
  const body = [...lines.slice(0, 11), '-0.950000', '0.050000', '-0.550000', String(colors.length), ...bands];
  return Buffer.from(body.join('\r\n') + '\r\n' + lines[lines.length - 1], 'latin1');
}

const CASES = [
  { name: 'pc, the whole set', machine: 'pc', cfg: defaultCfg('pc') },
  { name: 'z100, the whole set', machine: 'z100', cfg: defaultCfg('z100') },
  { name: 'pc, inside the set', machine: 'pc', cfg: insideCfg() },
];

// Milliseconds of a native run with the key script (it ends when the
// script is used up and the program waits).
function native(machine, cfg, script) {
  const dir = mkdtempSync(join(tmpdir(), 'korvitus-bench-'));
  writeFileSync(join(dir, 'KORVITUS.CFG'), cfg);
  const t0 = process.hrtime.bigint();
  const r = spawnSync(HEADLESS, [], { cwd: dir, input: script, env: { ...process.env, KORVITUS_MACHINE: machine, KORVITUS_FRONTEND: 'headless' } });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  rmSync(dir, { recursive: true, force: true });
  if (r.status !== 3) throw new Error(`korvitus-headless ended with ${r.status}: ${r.stderr}`);
  return ms;
}

// The page opened in the context: milliseconds from its start to its
// first wait for a key (no script); or, for the script of two images,
// [elapsed, running] for each: from the program's start to the first
// bell, and from there to the second, the time that passed and the
// program's own running time (all but its sleeps) in it.
async function web(context, url, machine, script) {
  const page = await context.newPage();
  let hash = `#machine=${machine}`;
  if (script) hash += `&keys=${encodeURIComponent(script)}`;
  await page.goto(url + hash);
  await page.waitForFunction(
    (s) => window.korvitus && (s ? window.korvitus.status.times.bells.length >= 2 : window.korvitus.status.times.waited),
    script,
    { timeout: 120000, polling: 10 }
  );
  const ms = await page.evaluate((s) => {
    const t = window.korvitus.status.times;
    if (!s) return t.waited;
    const [[b1, r1], [b2, r2]] = t.bells;
    return [[b1 - t.main, r1], [b2 - b1, r2 - r1]];
  }, script);
  await page.close();
  return ms;
}

// A returning visitor of the machine whose directory holds the configuration.
async function visitor(browser, url, machine, cfg) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${url}#machine=${machine}`);
  await page.waitForFunction(() => window.korvitus && window.korvitus.status.state === 'waiting');
  await page.setInputFiles('#upload', [{ name: 'KORVITUS.CFG', mimeType: 'text/plain', buffer: cfg }]);
  await page.waitForFunction(() => /Added/.test(document.getElementById('files-note').textContent));
  await page.close();
  return context;
}

const server = await serveWeb();
const chromium = await launch();
const best = {};
const keep = (key, ms) => (best[key] = Math.min(best[key] ?? Infinity, ms));
const visitors = [];
for (const c of CASES) visitors.push(await visitor(chromium.browser, server.url, c.machine, c.cfg));
for (let round = 0; round < ROUNDS; round++) {
  for (const machine of ['pc', 'z100']) {
    keep(`${machine} native start`, native(machine, defaultCfg(machine), ''));
    const fresh = await chromium.browser.newContext();
    keep(`${machine} new visitor start`, await web(fresh, server.url, machine, ''));
    await fresh.close();
    keep(`${machine} returning start`, await web(visitors[machine === 'pc' ? 0 : 1], server.url, machine, ''));
  }
  for (const [k, c] of CASES.entries()) {
    keep(`${c.name} native`, native(c.machine, c.cfg, IMAGE) - native(c.machine, c.cfg, ''));
    const images = await web(visitors[k], server.url, c.machine, TWO_IMAGES);
    for (const [i, which] of ['first', 'second'].entries()) {
      keep(`${c.name} web ${which}`, images[i][0]);
      keep(`${c.name} web ${which} running`, images[i][1]);
    }
  }
}
for (const v of visitors) await v.close();
await chromium.close();
await server.close();

const f = (ms) => ms.toFixed(1).padStart(7);
console.log(`best of ${ROUNDS} rounds, milliseconds (a second image's time includes the 150 ms of the first one's bell)`);
for (const machine of ['pc', 'z100']) {
  const n = best[`${machine} native start`];
  for (const who of ['new visitor', 'returning']) {
    const w = best[`${machine} ${who} start`];
    console.log(`${machine.padEnd(4)} start-up, ${who.padEnd(11)}: web ${f(w)}, native ${f(n)}, ratio ${(w / n).toFixed(1)}`);
  }
}
for (const c of CASES) {
  const n = best[`${c.name} native`];
  for (const which of ['first', 'second']) {
    const w = best[`${c.name} web ${which}`], r = best[`${c.name} web ${which} running`];
    console.log(`image, ${c.name.padEnd(20)} ${which.padEnd(6)}: web ${f(w)} (running ${f(r)}), native ${f(n)}, ` +
                `ratio ${(w / n).toFixed(2)} (running ${(r / n).toFixed(2)})`);
  }
}
