// A picture file of a chosen name is never left damaged in the browser's
// storage: a tab that closes (its renderer gone at once) or a page that
// reloads during a computation or while the new file is being stored
// leaves the old file or the new one, byte for byte.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as kit from './kit.mjs';

kit.skipUnlessBuilt();

// The test holds the page still in the middle of storing a file: a store
// of the named file asks the server for /hold, synchronously, and the
// server answers only when the test says so (or never).
const held = { requests: [], waiters: [] };
const env = kit.servedPage((req, res) => {
  if (!req.url.startsWith('/hold')) return false;
  held.requests.push(res);
  for (const w of held.waiters.splice(0)) w();
  return true;
});
function untilHeld() {
  return held.requests.length ? Promise.resolve() : new Promise((ok) => held.waiters.push(ok));
}
function release() {
  for (const res of held.requests.splice(0)) res.end('go');
}

// Run in every page: where the link says hold=NAME, the page stops at
// the hold once NAME is put into IndexedDB, before the transaction that
// puts it is complete.
function holdHook() {
  const put = IDBObjectStore.prototype.put;
  const hold = /(?:^#|&)hold=([^&]*)/.exec(location.hash);
  IDBObjectStore.prototype.put = function (value, key) {
    const request = put.call(this, value, key);
    if (hold && typeof key === 'string' && key.endsWith(`/${hold[1]}`)) {
      const x = new XMLHttpRequest();
      x.open('GET', '/hold', false);
      x.send();
    }
    return request;
  };
}

const OLD = 'xC\\rEEE';                 // the whole set as DEFAULT.PID, then End
const NEW = 'xL\\r ZLE\\rE';            // loaded, and the zoom over it under the same name

// The tab's renderer killed at once, as when the browser or the computer
// goes down: nothing of the page runs any more. The page is the only one
// of this browser, so its renderers are all there are.
async function crash(page) {
  const cdp = await env.browser.browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const crashed = page.waitForEvent('crash');
  for (const p of processInfo) if (p.type === 'renderer') process.kill(p.id, 'SIGKILL');
  await crashed;
  await cdp.detach();
}

// What the next visit finds under the name.
async function storedFile(context) {
  const page = await kit.newPage(context);
  await page.goto(kit.link(env.server.url, 'pc'));
  await kit.untilWaiting(page);
  const bytes = await kit.pageFile(page, 'DEFAULT.PID');
  await page.close();
  return bytes;
}

const old = kit.headlessRun('pc', OLD).file('DEFAULT.PID');
const made = kit.headlessRun('pc', `${NEW}EE`, { 'DEFAULT.PID': old }).file('DEFAULT.PID');

const cases = [
  {
    what: 'the tab closes while the new file is being stored',
    expect: ['old'],
    async during(context, page) {
      await kit.follow(page, `hold=DEFAULT.PID&machine=pc&keys=${encodeURIComponent(NEW)}`);
      await untilHeld();
      await crash(page);
      release();
    },
  },
  {
    what: 'the page loads anew while the new file is being stored',
    expect: ['old', 'new'],
    async during(context, page) {
      await kit.follow(page, `hold=DEFAULT.PID&machine=pc&keys=${encodeURIComponent(NEW)}`);
      await untilHeld();
      // Loaded anew without the link's keys, which would only run again.
      const loaded = page.goto(`${env.server.url}?again#machine=pc`).catch(() => {});
      setTimeout(release, 300);
      await loaded;
      release();
    },
  },
  {
    what: 'the tab closes during the computation',
    expect: ['old'],
    async during(context, page) {
      await kit.follow(page, `machine=pc&speed=20000&keys=${encodeURIComponent(NEW)}`);
      await page.waitForFunction(() => window.korvitus.status.bells > 0);  // the first picture is done
      await page.waitForTimeout(1000);
      await crash(page);
    },
  },
  {
    what: 'the tab closes once the new file is stored',
    expect: ['new'],
    async during(context, page) {
      await kit.follow(page, `machine=pc&keys=${encodeURIComponent(NEW)}`);
      await kit.untilWaiting(page);
      await crash(page);
    },
  },
];

for (const c of cases) {
  test(c.what, { timeout: 180000 }, async () => {
    const context = await env.browser.newContext();
    await context.addInitScript(holdHook);
    const page = await kit.newPage(context);
    await page.goto(kit.link(env.server.url, 'pc', OLD));
    assert.equal((await kit.untilEnded(page)).exitCode, 0);
    assert.ok((await kit.pageFile(page, 'DEFAULT.PID')).equals(old));
    await c.during(context, page);
    const stored = await storedFile(context);
    const found = stored && stored.equals(old) ? 'old' : stored && stored.equals(made) ? 'new' : 'damaged';
    assert.ok(c.expect.includes(found), `found the ${found} file`);
    release();
    await context.close();
  });
}
