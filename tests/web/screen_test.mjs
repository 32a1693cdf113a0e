// The page draws what the headless program draws, pixel for pixel, and
// makes the same picture file byte for byte, on both machines; a link's
// key script drives it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import * as kit from './kit.mjs';

kit.skipUnlessBuilt();

const env = kit.servedPage();

// A key script, and what the screen shows when the program then waits.
const cases = [
  { machine: 'pc', script: 'xC\\rE', what: 'the whole set' },
  { machine: 'z100', script: 'xC\\rE', what: 'the whole set' },
  { machine: 'pc', script: 'xCset\\rE ZLE\\rE', what: 'a zoom into the box' },
  { machine: 'z100', script: 'xPEN', what: 'the parameter form, then the main menu' },
  { machine: 'pc', script: 'xC\\rE{poll 3000}V', what: 'a picture stopped half way' },
];

for (const c of cases) {
  test(`${c.machine}: ${c.what} (${c.script})`, { timeout: 180000 }, async () => {
    const native = kit.headlessRun(c.machine, `${c.script}{screen screen.png}`);
    assert.equal(native.code, 3, native.err);
    const want = kit.pngPixels(native.file('screen.png'));
    const context = await env.browser.newContext();
    const page = await kit.newPage(context);
    await page.goto(kit.link(env.server.url, c.machine, c.script));
    const s = await kit.untilWaiting(page);
    assert.equal(s.state, 'waiting', JSON.stringify(s));
    const shown = await kit.canvasPixels(page);
    assert.deepEqual([shown.width, shown.height], [want.width, want.height]);
    assert.equal(kit.differentPixels(shown, want), 0, 'pixels differ from the headless screen');
    // Every picture file the headless run left, downloaded from the page's list.
    const pids = ['DEFAULT.PID', 'SET.PID'].filter((n) => native.file(n));
    for (const name of pids) {
      const got = await kit.downloadListed(page, name);
      assert.equal(got.name, name);
      assert.ok(got.bytes.equals(native.file(name)), `${name} differs from the headless one`);
    }
    assert.deepEqual(page.errors, []);
    await context.close();
  });
}

test("{screen FILE} of a link's script: the headless program's screen file, in the page's directory", { timeout: 180000 }, async () => {
  for (const machine of ['pc', 'z100']) {
    const script = 'xC\\rE ZLE\\rE{poll 3000}V{screen half.png}EL\\r{screen whole.png}';
    const native = kit.headlessRun(machine, script);
    const context = await env.browser.newContext();
    const page = await kit.newPage(context);
    await page.goto(kit.link(env.server.url, machine, script));
    await kit.untilWaiting(page);
    await page.waitForFunction(() => document.querySelector('#file-list tr[data-name="whole.png"]'));
    for (const name of ['half.png', 'whole.png']) {
      const got = await kit.pageFile(page, name), want = native.file(name);
      assert.equal(kit.differentPixels(kit.pngPixels(got), kit.pngPixels(want)), 0, name);
      const text = (b) => kit.pngText(b).filter(([k]) => k !== 'Creation Time');
      assert.deepEqual(text(got), text(want), name);
      const others = (b) => kit.pngChunks(b).filter((c) => ['pHYs', 'kpID'].includes(c.type)).map((c) => [c.type, c.data.toString('hex')]);
      assert.deepEqual(others(got), others(want), name);
    }
    await context.close();
  }
});

test('a key script longer than the program\'s stack is typed whole', { timeout: 180000 }, async () => {
  // Line feeds are no keys; the script's keys come after them.
  const script = '\n'.repeat(100000) + 'xC\\rE';
  const native = kit.headlessRun('pc', `${script}{screen screen.png}`);
  const context = await env.browser.newContext();
  const page = await kit.newPage(context);
  await page.goto(kit.link(env.server.url, 'pc', script));
  await kit.untilWaiting(page);
  assert.equal(kit.differentPixels(await kit.canvasPixels(page), kit.pngPixels(native.file('screen.png'))), 0);
  assert.deepEqual(page.errors, []);
  await context.close();
});

test("the README's link draws what its script says", { timeout: 180000 }, async () => {
  const readme = readFileSync(join(kit.SOURCE_DIR, 'README.md'), 'utf8');
  const hash = /^ {4}index\.html(#machine=[^\s]+)$/m.exec(readme)[1];
  const fields = Object.fromEntries(hash.slice(1).split('&').map((f) => f.split('=')));
  const script = decodeURIComponent(fields.keys);
  const native = kit.headlessRun(fields.machine, `${script}{screen screen.png}`);
  const context = await env.browser.newContext();
  const page = await kit.newPage(context);
  await page.goto(env.server.url + 'index.html' + hash);
  await kit.untilWaiting(page);
  assert.equal(kit.differentPixels(await kit.canvasPixels(page), kit.pngPixels(native.file('screen.png'))), 0);
  await context.close();
});

test('a link with #keys= draws what the script says, and the visitor types on from there', { timeout: 180000 }, async () => {
  const context = await env.browser.newContext();
  const page = await kit.newPage(context);
  await page.goto(kit.link(env.server.url, 'pc', 'xC\\rE'));
  await kit.untilWaiting(page);
  // E leaves the view menu, E ends the program: typed on the canvas.
  await page.focus('#screen');
  await page.keyboard.press('e');
  await page.keyboard.press('Shift+E');
  const s = await kit.untilEnded(page);
  assert.equal(s.exitCode, 0, JSON.stringify(s));
  assert.match(await page.textContent('#status'), /exit code 0/);
  await context.close();
});
