// The page as a visitor uses it: the choice of machine and the restart,
// keys typed on the screen (and the browser's own left to it), the pace
// and its buttons, the picture appearing pass by pass, the screenshot,
// full screen.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import * as kit from './kit.mjs';

kit.skipUnlessBuilt();

const env = kit.servedPage();

async function fresh(hash = '') {
  const context = await env.browser.newContext();
  const page = await kit.newPage(context);
  await page.goto(env.server.url + hash);
  return { context, page };
}

test('the machine is chosen first, and the restart comes back to the choice', { timeout: 180000 }, async () => {
  const { context, page } = await fresh();
  assert.equal(await page.isVisible('#choice'), true);
  assert.equal(await page.isVisible('#machine'), false);
  await page.click('#choice button[data-machine="z100"]');
  let s = await kit.untilWaiting(page);
  assert.equal(s.machine, 'z100');
  assert.deepEqual(await page.evaluate(() => [screen.width > 0, document.getElementById('screen').width,
    document.getElementById('screen').height]), [true, 640, 225]);
  const loaded = page.waitForEvent('load');
  await page.click('#restart');
  await loaded;
  assert.equal(await page.isVisible('#choice'), true);
  // The last machine is the one offered first.
  assert.equal(await page.evaluate(() => document.activeElement.dataset.machine), 'z100');
  await page.click('#choice button[data-machine="pc"]');
  s = await kit.untilWaiting(page);
  assert.equal(s.machine, 'pc');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('screen').width,
    document.getElementById('screen').height]), [640, 200]);
  await context.close();
});

test('a link that names no machine, or one the page does not have, asks for the machine', { timeout: 180000 }, async () => {
  for (const hash of ['#keys=xE', '#machine=vga', '#machine=pc&speed=fast']) {
    const { context, page } = await fresh(hash);
    await page.waitForFunction(() => window.korvitus.status.state === 'choosing');
    assert.notEqual(await page.textContent('#choice-note'), '', hash);
    await context.close();
  }
  // The link's keys are typed on the machine chosen.
  const { context, page } = await fresh('#keys=xE');
  await page.waitForFunction(() => window.korvitus.status.state === 'choosing');
  await page.click('#choice button[data-machine="pc"]');
  assert.equal((await kit.untilEnded(page)).exitCode, 0);
  await context.close();
});

test('keys typed on the screen reach the machine as DOS delivers them', { timeout: 180000 }, async () => {
  const native = kit.headlessRun('pc', 'xCac\\rE');
  const { context, page } = await fresh('#machine=pc');
  await kit.untilWaiting(page);
  await page.click('#screen');
  await page.keyboard.press('x');
  await page.keyboard.press('c');
  await page.keyboard.type('ab');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('c');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Shift+E');
  await kit.untilWaiting(page);
  assert.ok((await kit.pageFile(page, 'AC.PID')).equals(native.file('AC.PID')));
  await context.close();
});

test("the browser's own keys are left to it; the machine's keys are not passed on to the page", { timeout: 180000 }, async () => {
  const { context, page } = await fresh('#machine=pc');
  await kit.untilWaiting(page);
  await page.click('#screen');
  await page.evaluate(() => {
    window.seen = [];
    window.addEventListener('keydown', (e) => window.seen.push([e.key, e.ctrlKey, e.defaultPrevented]));
  });
  const keys = ['F5', 'F11', 'F12', 'Control+r', 'Control+l', 'Alt+ArrowLeft', 'Tab', 'ArrowDown', 'Control+c', 'F1'];
  for (const k of keys) await page.keyboard.press(k);
  const prevented = Object.fromEntries(
    (await page.evaluate(() => window.seen)).filter(([key]) => !['Control', 'Alt'].includes(key))
      .map(([key, ctrl, p]) => [(ctrl ? 'Control+' : '') + key, p])
  );
  assert.deepEqual(prevented, {
    F5: false, F11: false, F12: false, 'Control+r': false, 'Control+l': false, ArrowLeft: false,
    Tab: true, ArrowDown: true, 'Control+c': true, F1: true,
  });
  await context.close();
});

test('the pace: the picture appears pass by pass, the buttons step it, and it is the same picture', { timeout: 180000 }, async () => {
  const native = kit.headlessRun('pc', 'xC\\rE{screen screen.png}');
  const final = kit.pngPixels(native.file('screen.png'));
  const { context, page } = await fresh(kit.link('', 'pc', 'xC\\rE', '5000'));
  await page.waitForFunction(() => /5,000 iterations/.test(document.getElementById('speed').textContent));
  await page.click('#slower');
  assert.equal(await page.textContent('#speed'), '2,000 iterations/s');
  await page.click('#faster');
  await page.click('#faster');
  assert.equal(await page.textContent('#speed'), '10,000 iterations/s');
  // Some seconds into the picture: part of it is drawn, not all.
  await page.waitForTimeout(3000);
  const part = await kit.canvasPixels(page);
  assert.equal((await kit.status(page)).state, 'running');
  assert.deepEqual([part.width, part.height], [320, 200]);
  let coloured = 0;
  for (let i = 0; i < part.rgba.length; i += 4) if (part.rgba[i] || part.rgba[i + 1] || part.rgba[i + 2]) coloured++;
  assert.ok(coloured > 0, 'nothing drawn yet');
  assert.ok(kit.differentPixels(part, final) > 0, 'the picture is already whole');
  while ((await page.textContent('#speed')) !== 'max') await page.click('#faster');
  await kit.untilWaiting(page);
  assert.equal(kit.differentPixels(await kit.canvasPixels(page), final), 0);
  await context.close();
});

test('the screenshot is the picture at 4:3, 1280 x 960, with the display palette and what it shows', { timeout: 180000 }, async () => {
  const native = kit.headlessRun('z100', 'xC\\rE{screen screen.png}');
  const want = kit.pngPixels(native.file('screen.png'));
  const { context, page } = await fresh(kit.link('', 'z100', 'xC\\rE'));
  await kit.untilWaiting(page);
  assert.ok((await kit.status(page)).bells >= 1, 'the view menu beeps');
  for (const n of ['001', '002']) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#shot')]);
    const shot = await kit.readDownload(download);
    assert.equal(shot.name, `korvitus-${n}.png`);
    // An indexed PNG: 8 bits a pixel, colour type 3.
    assert.deepEqual([shot.bytes.readUInt32BE(16), shot.bytes.readUInt32BE(20), shot.bytes[24], shot.bytes[25]],
      [1280, 960, 8, 3]);
    const got = kit.pngPixels(shot.bytes);
    let differ = 0;
    for (let y = 0; y < 960; y++)
      for (let x = 0; x < 1280; x++) {
        const a = (y * 1280 + x) * 4;
        const b = (Math.floor((y * want.height) / 960) * want.width + Math.floor((x * want.width) / 1280)) * 4;
        if (got.rgba.readUInt32BE(a) !== want.rgba.readUInt32BE(b)) differ++;
      }
    assert.equal(differ, 0);
    // What the window's screenshot carries: the view in words, square
    // pixels, and the picture's file, which korvitus-pid takes back out.
    const text = Object.fromEntries(kit.pngText(shot.bytes));
    assert.equal(text['Title'], 'KORVITUS picture DEFAULT.PID');
    assert.equal(text['KORVITUS machine'], 'z100');
    assert.equal(text['KORVITUS state'], 'complete');
    assert.equal(text['KORVITUS x range'], '-2.5 1');
    const phys = kit.pngChunks(shot.bytes).find((c) => c.type === 'pHYs');
    assert.deepEqual([phys.data.readUInt32BE(0), phys.data.readUInt32BE(4), phys.data[8]], [1, 1, 0]);
    const dir = kit.tempDir();
    writeFileSync(join(dir, 'shot.png'), shot.bytes);
    const r = spawnSync(kit.PID_TOOL, ['extract', 'shot.png', '-o', 'OUT.PID'], { cwd: dir });
    assert.equal(r.status, 0, String(r.stderr));
    assert.ok(readFileSync(join(dir, 'OUT.PID')).equals(native.file('DEFAULT.PID')));
  }
  await context.close();
});

test('full screen shows the screen alone at 4:3', { timeout: 180000 }, async () => {
  const { context, page } = await fresh(kit.link('', 'pc', 'xC\\rE'));
  await kit.untilWaiting(page);
  await page.click('#full');
  await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'screen-box');
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.width, r.height];
  });
  assert.ok(Math.abs(box[0] / box[1] - 4 / 3) < 0.01, `${box}`);
  // The browser's Esc ends it; the button is outside the screen.
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement);
  await context.close();
});
