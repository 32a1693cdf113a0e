// The browser the web tests and the benchmark drive: Debian's chromium,
// found on PATH, headless, through playwright-core (never a browser of
// Playwright's own), with build-web/ served on 127.0.0.1.
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from '../../tools/web_serve.mjs';

export const SOURCE_DIR = resolve(fileURLToPath(import.meta.url), '../../..');
export const WEB_DIR = process.env.KORVITUS_WEB_DIR || join(SOURCE_DIR, 'build-web');

export function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // the next name
    }
  }
  throw new Error('no chromium on PATH');
}

// A browser of its own (Playwright gives it a fresh profile); each
// context it opens is a visitor of its own, with storage of its own.
// Without the background services a closed network refuses the browser's
// own connections, and it waits for them.
export async function launch() {
  const args = [
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-quic',
    '--disable-dev-shm-usage',  // a container's /dev/shm is small
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args });
  return {
    browser,
    newContext: () => browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 1000 } }),
    close: () => browser.close(),
  };
}

// build-web/ served, with `extra` answering requests first (see serve).
export function serveWeb(extra = null) {
  return serve(WEB_DIR, 0, extra);
}
