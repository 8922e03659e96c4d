// Writes the site (scripts/web build): the page, the module, the content package, icons drawn
// by the game's own renderer (a frame of the main menu, cropped and scaled), the manifest and
// the service worker, whose cache is named after a hash of everything it caches.
// Usage: node make_site.js BUILD_DIR SITE_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { execFileSync } = require('child_process');

const [buildDir, siteDir] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!buildDir || !siteDir) {
  console.error('usage: node make_site.js BUILD_DIR SITE_DIR');
  process.exit(2);
}
const here = __dirname;
const repo = path.resolve(here, '..', '..');

const { readPng, writePng } = require('./png.js');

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
