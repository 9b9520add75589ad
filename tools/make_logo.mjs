// Draws the page logo Imgs/LOGO.GIF: the drawing below is rendered by the system Chromium at twice
// the size the page shows it, and written as a GIF with a transparent background.
//
//     node tools/make_logo.mjs [out.gif]
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2] || path.join(here, '..', 'Imgs', 'LOGO.GIF');
const W = 344, H = 80;
// The colour the edges are blended towards: the page's header bar.
const EDGE = [23, 50, 77];

const svg = `
<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
  <defs>
    <linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#f2c14e"/>
      <stop offset="1" stop-color="#d08c1a"/>
    </linearGradient>
  </defs>
  <rect x="6" y="6" width="68" height="68" rx="16" fill="url(#g)"/>
  <path d="M24 62 V36 a16 16 0 0 1 32 0 V62" fill="none" stroke="#fff" stroke-width="6" stroke-linejoin="round"/>
  <circle cx="40" cy="40" r="5" fill="#fff"/>
  <path d="M38 43 h4 l1.5 9 h-7 z" fill="#fff"/>
  <path d="M16 62 H64" stroke="#fff" stroke-width="6" stroke-linecap="round"/>
  <text x="90" y="44" font-family="Noto Sans" font-weight="700" font-size="33" letter-spacing="3" fill="#ffffff">VIRELTAN</text>
  <text x="92" y="66" font-family="Noto Sans" font-weight="600" font-size="12.5" letter-spacing="4.6" fill="#f2c14e">HOTEL FRONT OFFICE</text>
</svg>`;

async function render() {
  const browser = await chromium.launch({
    executablePath: process.env.VW_CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: W, height: H } });
    await page.setContent(`<html><body style="margin:0;background:transparent">${svg}</body></html>`);
    return await page.locator('svg').screenshot({ omitBackground: true });
  } finally {
    await browser.close();
  }
}

// RGBA pixels of an 8-bit RGBA PNG.
function decodePng(buf) {
  let pos = 8, width = 0, height = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 6) throw new Error('expected an 8-bit RGBA PNG');
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const px = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= 4 ? px[y * stride + x - 4] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? px[(y - 1) * stride + x - 4] : 0;
      let p;
      switch (filter) {
        case 0: p = v; break;
        case 1: p = v + a; break;
        case 2: p = v + b; break;
        case 3: p = v + ((a + b) >> 1); break;
        case 4: {
          const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
          p = v + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
          break;
        }
        default: throw new Error('bad PNG filter');
      }
      px[y * stride + x] = p & 255;
    }
  }
  return { width, height, px };
}

// Palette index per pixel; index 0 is the transparent background.
function quantize({ width, height, px }) {
  const colours = [];
  const counts = new Map();
  for (let i = 0; i < width * height; i++) {
    const a = px[i * 4 + 3] / 255;
    if (a < 0.5) { colours.push(-1); continue; }
    const rgb = [0, 1, 2].map(k => Math.round(px[i * 4 + k] * a + EDGE[k] * (1 - a)));
    const key = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
    colours.push(key);
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  const palette = [[0, 0, 0], ...[...counts.entries()].sort((x, y) => y[1] - x[1]).slice(0, 255)
    .map(([k]) => [k >> 16, (k >> 8) & 255, k & 255])];
  const nearest = new Map();
  const indices = colours.map(k => {
    if (k < 0) return 0;
    if (nearest.has(k)) return nearest.get(k);
    const r = k >> 16, g = (k >> 8) & 255, b = k & 255;
    let best = 1, bestD = Infinity;
    for (let i = 1; i < palette.length; i++) {
      const d = (palette[i][0] - r) ** 2 + (palette[i][1] - g) ** 2 + (palette[i][2] - b) ** 2;
      if (d < bestD) { bestD = d; best = i; }
    }
    nearest.set(k, best);
    return best;
  });
  while (palette.length < 256) palette.push([0, 0, 0]);
  return { palette, indices };
}

// Variable-length LZW of the GIF format, 8-bit codes.
function lzw(indices) {
  const clear = 256, end = 257;
  const bytes = [];
  let bitBuf = 0, bitLen = 0, codeSize = 9;
  const put = code => {
    bitBuf |= code << bitLen;
    bitLen += codeSize;
    while (bitLen >= 8) { bytes.push(bitBuf & 255); bitBuf >>>= 8; bitLen -= 8; }
  };
  let dict = new Map(), next = 258;
  put(clear);
  let prefix = indices[0];
  for (let i = 1; i < indices.length; i++) {
    const k = indices[i];
    const key = prefix * 256 + k;
    if (dict.has(key)) { prefix = dict.get(key); continue; }
    put(prefix);
    if (next < 4096) {
      dict.set(key, next++);
      if (next > (1 << codeSize) && codeSize < 12) codeSize++;
    } else {
      put(clear);
      dict = new Map(); next = 258; codeSize = 9;
    }
    prefix = k;
  }
  put(prefix);
  put(end);
  if (bitLen > 0) bytes.push(bitBuf & 255);
  return Buffer.from(bytes);
}

function encodeGif(width, height, { palette, indices }) {
  const parts = [];
  const header = Buffer.alloc(13);
  header.write('GIF89a', 0, 'ascii');
  header.writeUInt16LE(width, 6);
  header.writeUInt16LE(height, 8);
  header[10] = 0xf7;  // global palette of 256 colours
  parts.push(header, Buffer.from(palette.flat()));
  parts.push(Buffer.from([0x21, 0xf9, 4, 0x01, 0, 0, 0, 0]));  // index 0 is transparent
  const desc = Buffer.alloc(10);
  desc[0] = 0x2c;
  desc.writeUInt16LE(width, 5);
  desc.writeUInt16LE(height, 7);
  parts.push(desc, Buffer.from([8]));
  const data = lzw(indices);
  for (let i = 0; i < data.length; i += 255) {
    const chunk = data.subarray(i, i + 255);
    parts.push(Buffer.from([chunk.length]), chunk);
  }
  parts.push(Buffer.from([0, 0x3b]));
  return Buffer.concat(parts);
}

const image = decodePng(await render());
writeFileSync(out, encodeGif(image.width, image.height, quantize(image)));
console.log(`wrote ${out} (${image.width}x${image.height})`);
