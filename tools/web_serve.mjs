// Serves a directory (the web page in build-web/) on 127.0.0.1, as any
// static web host would: make web-run, the web tests and the benchmark.
//
//   node tools/web_serve.mjs DIR [PORT]
//
// PORT 0 takes any free port; without PORT, 8024 when it is free, else
// any. The browser keeps the page's files for one address, so the same
// port keeps them from run to run.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.DOC': 'text/plain; charset=us-ascii',
  '.json': 'application/json',
};

// Resolves to { url, server, close() }. `extra(req, res)` may answer a
// request first (true when it did); the tests use it.
export function serve(dir, port = 0, extra = null) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    try {
      if (extra && (await extra(req, res))) return;
      const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
      if (file !== root && !file.startsWith(root + sep)) throw Object.assign(new Error(), { code: 'ENOENT' });
      const body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      res.end(body);
    } catch (e) {
      res.writeHead(e.code === 'ENOENT' || e.code === 'EISDIR' ? 404 : 500, { 'Content-Type': 'text/plain' });
      res.end(e.code === 'ENOENT' || e.code === 'EISDIR' ? 'not found\n' : 'error\n');
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', fail);
      const url = `http://127.0.0.1:${server.address().port}/`;
      ok({ url, server, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir, portArg] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node tools/web_serve.mjs DIR [PORT]');
    process.exit(2);
  }
  let served;
  if (portArg !== undefined) served = await serve(dir, Number(portArg));
  else served = await serve(dir, 8024).catch(() => serve(dir, 0));
  console.log(`KORVITUS is served at ${served.url} (Ctrl+C ends)`);
}
