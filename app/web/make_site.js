// Writes the site (scripts/web build): the page, the module, the content package, icons drawn
// by the game's own renderer (a frame of the main menu, cropped and scaled), the manifest and
// the service worker, whose cache is named after a hash of everything it caches.
// Usage: node make_site.js BUILD_DIR SITE_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');
const { execFileSync } = require('child_process');

const [buildDir, siteDir] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!buildDir || !siteDir) {
  console.error('usage: node make_site.js BUILD_DIR SITE_DIR');
  process.exit(2);
}
const here = __dirname;
const repo = path.resolve(here, '..', '..');

// ---- PNG, just what the renderer writes and the icons need: 8-bit RGB(A), not interlaced ----
function readPng(file) {
  const b = fs.readFileSync(file);
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < b.length) {
    const len = b.readUInt32BE(pos), type = b.toString('latin1', pos + 4, pos + 8);
    const data = b.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0 || (data[9] !== 2 && data[9] !== 6)) throw new Error(file + ': not 8-bit RGB(A)');
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, out = Buffer.alloc(width * height * 4);
  const prev = Buffer.alloc(stride), cur = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    raw.copy(cur, 0, y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? cur[i - channels] : 0, up = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = 0;
      if (f === 1) p = a; else if (f === 2) p = up; else if (f === 3) p = (a + up) >> 1;
      else if (f === 4) {
        const pa = Math.abs(up - c), pb = Math.abs(a - c), pc = Math.abs(a + up - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      cur[i] = (cur[i] + p) & 255;
    }
    for (let x = 0; x < width; x++)
      for (let k = 0; k < 4; k++) out[(y * width + x) * 4 + k] = k < channels ? cur[x * channels + k] : 255;
    cur.copy(prev);
  }
  return { width, height, rgba: out };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const v of buf) c = crcTable[(c ^ v) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function writePng(file, img) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4), crc = Buffer.alloc(4), td = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    len.writeUInt32BE(data.length);
    crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.width, 0);
  ihdr.writeUInt32BE(img.height, 4);
  ihdr[8] = 8; ihdr[9] = 6;
  const rows = Buffer.alloc((img.width * 4 + 1) * img.height);
  for (let y = 0; y < img.height; y++) img.rgba.copy(rows, y * (img.width * 4 + 1) + 1, y * img.width * 4, (y + 1) * img.width * 4);
  fs.writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]));
}

// A square of the source, averaged down (or sampled up) to size x size.
function squareIcon(src, x0, y0, side, size) {
  const out = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const sx0 = x0 + (x * side) / size, sx1 = x0 + ((x + 1) * side) / size;
      const sy0 = y0 + (y * side) / size, sy1 = y0 + ((y + 1) * side) / size;
      const acc = [0, 0, 0, 0];
      let n = 0;
      for (let sy = Math.floor(sy0); sy < Math.max(Math.floor(sy0) + 1, Math.ceil(sy1)); sy++)
        for (let sx = Math.floor(sx0); sx < Math.max(Math.floor(sx0) + 1, Math.ceil(sx1)); sx++) {
          const i = (Math.min(sy, src.height - 1) * src.width + Math.min(sx, src.width - 1)) * 4;
          for (let k = 0; k < 4; k++) acc[k] += src.rgba[i + k];
          n++;
        }
      for (let k = 0; k < 4; k++) out[(y * size + x) * 4 + k] = Math.round(acc[k] / n);
    }
  return { width: size, height: size, rgba: out };
}

fs.rmSync(siteDir, { recursive: true, force: true });
fs.mkdirSync(siteDir, { recursive: true });

// The icon: the main menu's title as the game draws it, from the node build of the command line.
const work = fs.mkdtempSync(path.join(require('os').tmpdir(), 'morsel-icon-'));
fs.writeFileSync(path.join(work, 'icon.scn'), 'offline\nuntil scene 1 within 3s\nwait 1s\nscreenshot "menu.png"\n');
execFileSync(path.join(buildDir, 'morsel'),
  ['run', '--scenario', 'icon.scn', '--prefs', ':memory:', '--content', path.join(repo, 'content')],
  { cwd: work, stdio: ['ignore', 'ignore', 'ignore'] });
const menu = readPng(path.join(work, 'menu.png'));
fs.rmSync(work, { recursive: true, force: true });
// The title sits at about a third of the height; a square around it, full width.
const side = menu.width, top = Math.max(0, Math.round(menu.height * 0.32 - side / 2));
for (const size of [192, 512]) writePng(path.join(siteDir, `icon-${size}.png`), squareIcon(menu, 0, top, side, size));

const manifest = {
  name: 'Morsel', short_name: 'Morsel', description: 'Dress the room, feed her the day\'s dish, cook it, photograph it.',
  start_url: './', scope: './', display: 'standalone', orientation: 'portrait',
  background_color: '#2a1a14', theme_color: '#2a1a14',
  icons: [192, 512].map((s) => ({ src: `icon-${s}.png`, sizes: `${s}x${s}`, type: 'image/png', purpose: 'any' })),
};
fs.writeFileSync(path.join(siteDir, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');

for (const f of ['index.html', 'page.js']) fs.copyFileSync(path.join(here, f), path.join(siteDir, f));
for (const f of ['morsel_page.js', 'morsel_page.wasm', 'morsel_page.data']) fs.copyFileSync(path.join(buildDir, f), path.join(siteDir, f));

const files = ['index.html', 'page.js', 'morsel_page.js', 'morsel_page.wasm', 'morsel_page.data',
  'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];
const hash = crypto.createHash('sha256');
for (const f of files) hash.update(fs.readFileSync(path.join(siteDir, f)));
const build = hash.digest('hex').slice(0, 16);
const sw = fs.readFileSync(path.join(here, 'sw.js'), 'utf8')
  .replace('@BUILD@', build)
  .replace('@FILES@', ['./', ...files].map((f) => JSON.stringify(f)).join(', '));
fs.writeFileSync(path.join(siteDir, 'sw.js'), sw);
fs.writeFileSync(path.join(siteDir, 'build.txt'), build + '\n');
console.log(`web: site written to ${siteDir} (build ${build})`);
