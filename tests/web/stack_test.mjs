// The two stacks of the web build are sized to what the program uses:
// the C stack (what lives in memory: arrays, locals whose address is
// taken) and the unwinding stack (the locals of the chain that sleeps).
// Sessions that go deep on both machines leave at least half of each
// unused; the figures are printed for the build's notes.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import * as kit from './kit.mjs';

kit.skipUnlessBuilt();

const env = kit.servedPage();
const wrongCfg = readFileSync(join(kit.SOURCE_DIR, 'config', 'z100', 'KORVITUS.CFG'));

const sessions = [
  { machine: 'pc', script: 'xC\\rE ZLE\\rE{poll 3000}VEL\\rEE', what: 'create, zoom, stop, resume, end' },
  { machine: 'z100', script: 'xC\\rE ZLE\\rE{poll 3000}VEL\\rEE', what: 'create, zoom, stop, resume, end' },
  { machine: 'pc', script: 'xPC-1.5\\rFFC-0.5\\rEYCone\\rEEE', what: 'the form changed and saved, a picture of it' },
  { machine: 'pc', script: 'xx', cfg: wrongCfg, what: "the other machine's configuration: the fatal stop" },
];

const peaks = { c: 0, cSize: 0, unwound: 0, unwindingSize: 0 };

for (const s of sessions) {
  test(`${s.machine}: ${s.what}`, { timeout: 180000 }, async () => {
    const context = await env.browser.newContext();
    const page = await kit.newPage(context);
    if (s.cfg) {
      await page.goto(kit.link(env.server.url, s.machine));
      await kit.untilWaiting(page);
      await page.setInputFiles('#upload', [{ name: 'KORVITUS.CFG', mimeType: 'text/plain', buffer: s.cfg }]);
      await page.waitForFunction(() => /Added/.test(document.getElementById('files-note').textContent));
      await kit.follow(page, `machine=${s.machine}&keys=${encodeURIComponent(s.script)}`);
    } else {
      await page.goto(kit.link(env.server.url, s.machine, s.script));
    }
    const st = await kit.untilEnded(page, 120000);
    assert.equal(st.state, 'ended', JSON.stringify(st));
    const m = await page.evaluate(() => {
      const mod = window.korvitus.module();
      return { c: mod._web_stack_peak(), cSize: mod._web_stack_size(), unwound: mod.unwoundPeak,
               unwindingSize: mod.unwindingSize };
    });
    for (const k of ['c', 'unwound']) peaks[k] = Math.max(peaks[k], m[k]);
    peaks.cSize = m.cSize;
    peaks.unwindingSize = m.unwindingSize;
    assert.ok(m.c > 0 && m.unwound > 0, JSON.stringify(m));
    assert.ok(m.c <= m.cSize / 2, `C stack: ${m.c} of ${m.cSize} bytes`);
    assert.ok(m.unwound <= m.unwindingSize / 2, `unwinding stack: ${m.unwound} of ${m.unwindingSize} bytes`);
    await context.close();
  });
}

after(() => {
  console.log(`# C stack used at most ${peaks.c} of ${peaks.cSize} bytes; ` +
    `unwinding stack ${peaks.unwound} of ${peaks.unwindingSize} bytes`);
});
