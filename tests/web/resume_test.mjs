// A picture zoomed into, stopped half way, the page reloaded, the picture
// resumed: the file is the one the uninterrupted computation makes, on
// both machines, and the screen is the headless program's.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as kit from './kit.mjs';

kit.skipUnlessBuilt();

const env = kit.servedPage();

// The zoom box one step left of where it opens, over the antenna.
const ZOOM = 'xC\\rE ZLE\\rE';

for (const machine of ['pc', 'z100']) {
  test(`${machine}: zoom, stop, reload, resume`, { timeout: 180000 }, async () => {
    const whole = kit.headlessRun(machine, `${ZOOM}EE`);
    assert.equal(whole.code, 0, whole.err);
    const stopped = kit.headlessRun(machine, `${ZOOM}{poll 3000}VE`);
    const resumed = kit.headlessRun(machine, 'xL\\r{screen screen.png}', { 'DEFAULT.PID': stopped.file('DEFAULT.PID') });
    assert.ok(!stopped.file('DEFAULT.PID').equals(whole.file('DEFAULT.PID')));

    const context = await env.browser.newContext();
    const page = await kit.newPage(context);
    await page.goto(kit.link(env.server.url, machine, `${ZOOM}{poll 3000}VE`));
    await kit.untilWaiting(page);
    assert.ok((await kit.pageFile(page, 'DEFAULT.PID')).equals(stopped.file('DEFAULT.PID')), 'the stopped file');

    // Reloaded: the stopped picture is still there, in the browser's storage.
    await kit.follow(page, `machine=${machine}`);
    await kit.untilWaiting(page);
    assert.ok((await kit.listedFiles(page)).includes('DEFAULT.PID'));
    assert.ok((await kit.downloadListed(page, 'DEFAULT.PID')).bytes.equals(stopped.file('DEFAULT.PID')));

    await kit.follow(page, `machine=${machine}&keys=${encodeURIComponent('xL\\r')}`);
    await kit.untilWaiting(page);
    const got = await kit.downloadListed(page, 'DEFAULT.PID');
    assert.ok(got.bytes.equals(whole.file('DEFAULT.PID')), 'the resumed file is not the uninterrupted one');
    const shown = await kit.canvasPixels(page);
    assert.equal(kit.differentPixels(shown, kit.pngPixels(resumed.file('screen.png'))), 0);
    assert.deepEqual(page.errors, []);
    await context.close();
  });
}
