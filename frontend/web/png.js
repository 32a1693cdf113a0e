// Indexed PNG files made with the browser's own deflate, carrying what
// the native front ends' PNGs carry: 8 bits a pixel and a palette, text
// chunks, the pixel aspect (pHYs) and the picture data file (kpID).

const crcTable = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Latin-1 text, as tEXt chunks hold it: a keyword, a zero byte, the text.
function textChunk(keyword, text) {
  const s = keyword + '\0' + text;
  const data = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) data[i] = s.charCodeAt(i) & 0xff;
  return chunk('tEXt', data);
}

// Pixels per unit along x and y, the unit unknown.
function physData([x, y]) {
  const data = new Uint8Array(9);
  const view = new DataView(data.buffer);
  view.setUint32(0, x);
  view.setUint32(4, y);
  return data;
}

// width x height colour indices, the palette as 0xRRGGBB numbers, and the
// extras: text, [keyword, text] pairs; aspect, [x, y] pixels per unit (or
// null); file, the bytes of the picture data file (or null). Resolves to
// the bytes of the PNG.
export async function encodeIndexedPng(width, height, pixels, palette, extras = {}) {
  const { text = [], aspect = null, file = null } = extras;
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, 3, 0, 0, 0], 8);  // 8 bits, palette, deflate, no filter, no interlace
  const plte = new Uint8Array(palette.length * 3);
  palette.forEach((rgb, i) => plte.set([(rgb >>> 16) & 0xff, (rgb >>> 8) & 0xff, rgb & 0xff], i * 3));
  const rows = new Uint8Array((width + 1) * height);  // each row: filter type 0, then its indices
  for (let y = 0; y < height; y++) rows.set(pixels.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
  const parts = [
    new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('PLTE', plte),
    ...(aspect ? [chunk('pHYs', physData(aspect))] : []),
    ...text.map(([k, v]) => textChunk(k, v)),
    // Not safe to copy: an editor that changes the pixels drops it.
    ...(file ? [chunk('kpID', file)] : []),
    chunk('IDAT', await deflate(rows)),
    chunk('IEND', new Uint8Array(0)),
  ];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
