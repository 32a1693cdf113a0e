// The page's PNG writer: indexed files that a PNG reader takes back as
// they were given, chunk sums and all.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PNG } from 'pngjs';
import { encodeIndexedPng } from '../../frontend/web/png.js';

// A picture with every index of its palette, in rows of different lengths.
function picture(width, height, colours) {
  const pixels = new Uint8Array(width * height);
  for (let i = 0; i < pixels.length; i++) pixels[i] = (i * 7 + Math.floor(i / width)) % colours;
  const palette = Array.from({ length: colours }, (_, i) => (((i * 0x3b) & 0xff) << 16) | ((255 - i * 9) << 8) | (i * 17));
  return { width, height, pixels, palette };
}

const cases = [
  { width: 320, height: 200, colours: 4 },
  { width: 640, height: 225, colours: 8 },
  { width: 640, height: 200, colours: 16 },
  { width: 1, height: 1, colours: 1 },
  { width: 3, height: 1000, colours: 2 },
];

for (const c of cases) {
  test(`${c.width} x ${c.height} in ${c.colours} colours`, async () => {
    const p = picture(c.width, c.height, c.colours);
    const bytes = await encodeIndexedPng(p.width, p.height, p.pixels, p.palette);
    const png = PNG.sync.read(Buffer.from(bytes));  // checks every chunk's CRC
    assert.deepEqual([png.width, png.height, png.depth, png.colorType, png.interlace], [c.width, c.height, 8, 3, false]);
    for (let i = 0; i < p.pixels.length; i++) {
      const rgb = p.palette[p.pixels[i]];
      const got = [png.data[i * 4], png.data[i * 4 + 1], png.data[i * 4 + 2], png.data[i * 4 + 3]];
      assert.deepEqual(got, [rgb >>> 16, (rgb >>> 8) & 0xff, rgb & 0xff, 255], `pixel ${i}`);
    }
  });
}

test('the aspect, text and picture file come before the picture data', async () => {
  const p = picture(4, 4, 4);
  const file = Buffer.from('KORVITUS FILE FORMAT REV. 1 . \r\n\x1a\x00\xff');
  const extras = { text: [['Title', 'KORVITUS'], ['Comment', 'x=-2.5']], aspect: [6, 5], file };
  const bytes = Buffer.from(await encodeIndexedPng(4, 4, p.pixels, p.palette, extras));
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push([bytes.toString('latin1', at + 4, at + 8), bytes.toString('latin1', at + 8, at + 8 + length)]);
    at += 12 + length;
  }
  assert.deepEqual(chunks.map(([type]) => type), ['IHDR', 'PLTE', 'pHYs', 'tEXt', 'tEXt', 'kpID', 'IDAT', 'IEND']);
  assert.deepEqual(chunks.filter(([t]) => t === 'tEXt').map(([, d]) => d), ['Title\0KORVITUS', 'Comment\0x=-2.5']);
  assert.equal(chunks[2][1], '\0\0\0\x06\0\0\0\x05\0');
  assert.ok(Buffer.from(chunks[5][1], 'latin1').equals(file));
  const png = PNG.sync.read(bytes);
  assert.deepEqual([png.width, png.height], [4, 4]);
});
