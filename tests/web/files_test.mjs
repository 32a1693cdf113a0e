// The page's files: the directory of each machine kept in the browser, a
// new visitor's default configuration, files added (and names DOS would
// refuse turned away), downloaded and deleted.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import * as kit from './kit.mjs';

kit.skipUnlessBuilt();

const env = kit.servedPage();
const defaultCfg = (machine) => readFileSync(join(kit.SOURCE_DIR, 'config', machine, 'KORVITUS.CFG'));

async function open(context, machine, script) {
  const page = await kit.newPage(context);
  await page.goto(kit.link(env.server.url, machine, script));
  await kit.untilWaiting(page);
  return page;
}

test("a new visitor starts with each machine's default configuration, in a directory of its own", { timeout: 180000 }, async () => {
  const context = await env.browser.newContext();
  const pc = await open(context, 'pc', 'xC\\rE');
  assert.deepEqual(await kit.listedFiles(pc), ['DEFAULT.PID', 'KORVITUS.CFG']);
  assert.ok((await kit.downloadListed(pc, 'KORVITUS.CFG')).bytes.equals(defaultCfg('pc')));
  await pc.close();
  const z100 = await open(context, 'z100');
  assert.deepEqual(await kit.listedFiles(z100), ['KORVITUS.CFG']);
  assert.ok((await kit.downloadListed(z100, 'KORVITUS.CFG')).bytes.equals(defaultCfg('z100')));
  // The PC's picture is still there when the PC comes back.
  await kit.follow(z100, 'machine=pc');
  await kit.untilWaiting(z100);
  assert.deepEqual(await kit.listedFiles(z100), ['DEFAULT.PID', 'KORVITUS.CFG']);
  await context.close();
});

test('a picture file added from the computer is loaded by the program', { timeout: 180000 }, async () => {
  const made = kit.headlessRun('z100', 'xCset\\rE ZLE\\rEEE');
  const loaded = kit.headlessRun('z100', 'xLset\\r{screen screen.png}', { 'SET.PID': made.file('SET.PID') });
  const context = await env.browser.newContext();
  const page = await open(context, 'z100');
  await page.setInputFiles('#upload', [{ name: 'set.pid', mimeType: 'application/octet-stream', buffer: made.file('SET.PID') }]);
  await page.waitForFunction(() => document.querySelector('#file-list tr[data-name="SET.PID"]'));
  assert.match(await page.textContent('#files-note'), /Added SET\.PID/);
  await kit.follow(page, `machine=z100&keys=${encodeURIComponent('xLset\\r')}`);
  await kit.untilWaiting(page);
  assert.equal(kit.differentPixels(await kit.canvasPixels(page), kit.pngPixels(loaded.file('screen.png'))), 0);
  assert.ok((await kit.pageFile(page, 'SET.PID')).equals(made.file('SET.PID')), 'a finished picture is left as it was');
  await context.close();
});

test('names DOS would refuse, and files that are neither pictures nor the configuration, are turned away', { timeout: 180000 }, async () => {
  const context = await env.browser.newContext();
  const page = await open(context, 'pc');
  const bytes = Buffer.from('x');
  const refused = ['my set.pid', 'picture-one.pid', 'a.b.pid', 'screen.png', 'korvitus.$$$', 'notes.cfg'];
  await page.setInputFiles(
    '#upload',
    [...refused, 'ok.pid'].map((name) => ({ name, mimeType: 'application/octet-stream', buffer: bytes }))
  );
  await page.waitForFunction(() => document.getElementById('files-note').textContent);
  const note = await page.textContent('#files-note');
  for (const name of refused) assert.ok(note.includes(`'${name}'`), `${name} not named in: ${note}`);
  assert.match(note, /Added OK\.PID\./);
  assert.equal(await page.getAttribute('#files-note', 'class'), 'refused');
  assert.deepEqual(await kit.listedFiles(page), ['KORVITUS.CFG', 'OK.PID']);
  await context.close();
});

test('a configuration added replaces the one there, and a deleted one comes back as the default', { timeout: 180000 }, async () => {
  const context = await env.browser.newContext();
  const page = await open(context, 'pc');
  // The Zenith's configuration on the PC: the program says it is the wrong hardware and stops.
  await page.setInputFiles('#upload', [{ name: 'korvitus.cfg', mimeType: 'text/plain', buffer: defaultCfg('z100') }]);
  await page.waitForFunction(() => /Added/.test(document.getElementById('files-note').textContent));
  await kit.follow(page, 'machine=pc&keys=xx');
  const s = await kit.untilEnded(page);
  assert.equal(s.exitCode, 1);
  assert.ok((await kit.pageFile(page, 'KORVITUS.CFG')).equals(defaultCfg('z100')));
  // Deleted (the page asks first; the test says yes), and back as the default at the next start.
  await page.click('#file-list tr[data-name="KORVITUS.CFG"] button:text("Delete")');
  await page.waitForFunction(() => !document.querySelector('#file-list tr[data-name="KORVITUS.CFG"]'));
  await kit.follow(page, 'machine=pc');
  await kit.untilWaiting(page);
  assert.ok((await kit.pageFile(page, 'KORVITUS.CFG')).equals(defaultCfg('pc')));
  await context.close();
});

test("a deleted picture stays deleted, and the program's copy in the making cannot be deleted while it runs", { timeout: 180000 }, async () => {
  const context = await env.browser.newContext();
  const page = await open(context, 'pc', 'xC\\rE');
  await page.click('#file-list tr[data-name="DEFAULT.PID"] button:text("Delete")');
  await page.waitForFunction(() => !document.querySelector('#file-list tr[data-name="DEFAULT.PID"]'));
  await kit.follow(page, 'machine=pc');
  await kit.untilWaiting(page);
  await page.reload();
  await kit.untilWaiting(page);
  assert.deepEqual(await kit.listedFiles(page), ['KORVITUS.CFG']);
  // A picture stopped at its first pass by a slow pace: its copy is listed, not deletable.
  await kit.follow(page, `machine=pc&speed=2000&keys=${encodeURIComponent('xC\\rE')}`);
  await page.waitForFunction(() => document.querySelector('#file-list tr[data-name="KORVITUS.$$$"]'));
  assert.equal(await page.isDisabled('#file-list tr[data-name="KORVITUS.$$$"] button:text("Delete")'), true);
  await context.close();
});
