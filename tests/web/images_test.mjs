// The counts stay exact in WebAssembly: pictures of views that ask much of
// the engine come out of the page byte for byte as the native headless
// program makes them. Among them views whose passes the tracer tries out
// and mends, which it does by an exception caught in the trial.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import * as kit from './kit.mjs';

kit.skipUnlessBuilt();

const env = kit.servedPage();

// A KORVITUS.CFG of the machine with another view and other bands: the
// default file's lines with the view and the band table replaced.
function configuration(machine, v) {
  const lines = readFileSync(join(kit.SOURCE_DIR, 'config', machine, 'KORVITUS.CFG'), 'latin1').split('\r\n');
  const head = lines.slice(0, 11), end = lines[lines.length - 1];
  const bands = [];
  v.colors.forEach((c, k) => bands.push(String(c), ...(k < v.contours.length ? [String(v.contours[k])] : [])));
  const body = [...head, v.x_min.toFixed(6), v.x_max.toFixed(6), v.y_min.toFixed(6), String(v.colors.length), ...bands];
  return Buffer.from(body.join('\r\n') + '\r\n' + end, 'latin1');
}

const views = [
  { what: 'a pass tried out and mended', machine: 'pc', x_min: -2.25, x_max: -1.75, y_min: -0.249651,
    colors: [3, 3, 2, 1, 0, 3, 3], contours: [4, 8, 16, 22, 23, 34] },
  { what: 'a small view tried out and mended', machine: 'pc', x_min: -1.046591, x_max: -1.035877, y_min: -0.37038,
    colors: [2, 3, 0, 0, 1, 3], contours: [4, 5, 9, 17, 32] },
  { what: 'a pass tried out and mended', machine: 'z100', x_min: -0.415493, x_max: 0.084507, y_min: -1.125,
    colors: [2, 7, 3, 6, 2, 1, 0, 7], contours: [5, 10, 19, 29, 44, 54, 87] },
  { what: 'deep, at the end of the float', machine: 'z100', x_min: -0.7436502, x_max: -0.7436311, y_min: 0.1318255,
    colors: [0, 1, 2, 3, 1, 2, 3, 0], contours: [3, 5, 8, 12, 20, 40, 1000] },
  { what: 'mostly inside the set, 1000 iterations a point', machine: 'pc', x_min: -0.95, x_max: 0.05, y_min: -0.55,
    colors: [0, 1, 2, 3, 1, 2, 3, 0], contours: [3, 5, 8, 12, 20, 40, 1000] },
];

for (const v of views) {
  test(`${v.machine}: ${v.what}, x ${v.x_min} .. ${v.x_max}`, { timeout: 180000 }, async () => {
    const cfg = configuration(v.machine, v);
    const native = kit.headlessRun(v.machine, 'xC\\rE{screen screen.png}', { 'KORVITUS.CFG': cfg });
    assert.equal(native.code, 3, native.err);
    const context = await env.browser.newContext();
    const page = await kit.newPage(context);
    await page.goto(kit.link(env.server.url, v.machine));
    await kit.untilWaiting(page);
    await page.setInputFiles('#upload', [{ name: 'KORVITUS.CFG', mimeType: 'text/plain', buffer: cfg }]);
    await page.waitForFunction(() => /Added/.test(document.getElementById('files-note').textContent));
    await kit.follow(page, `machine=${v.machine}&keys=${encodeURIComponent('xC\\rE')}`);
    await kit.untilWaiting(page, 120000);
    assert.ok((await kit.pageFile(page, 'DEFAULT.PID')).equals(native.file('DEFAULT.PID')), 'the picture file differs');
    assert.equal(kit.differentPixels(await kit.canvasPixels(page), kit.pngPixels(native.file('screen.png'))), 0);
    assert.deepEqual(page.errors, []);
    await context.close();
  });
}
