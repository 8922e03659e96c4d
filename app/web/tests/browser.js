// What the browser tests share: the site served on 127.0.0.1, Debian's Chromium driven by
// playwright-core at a phone's viewport, touches that are real touch events, and the game's
// own answers about where things are (morsel_probe: one scenario statement, nothing acts).
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');
const { serve } = require('../serve.js');

const site = path.resolve(__dirname, '..', '..', '..', 'build', 'web', 'site');
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH (scripts/setup installs Debian\'s)');
}

async function launch() {
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error('no site at ' + site + ': run scripts/web build');
  const server = await serve(site, 0, '127.0.0.1');
  const origin = `http://127.0.0.1:${server.address().port}`;
  // Chromium's sandbox refuses to start as root.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath: chromiumPath(), args, headless: true });
  return { server, origin, browser };
}

// Every console error and page error of a page, for the "no console error" checks.
function watchConsole(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

async function probe(page, line) {
  return JSON.parse(await page.evaluate((l) => (window.morsel
    ? window.morsel.UTF8ToString(window.morsel.ccall('morsel_probe', 'number', ['string'], [l]))
    : '{"error":"the page has not loaded the game yet"}'), line));
}

// Waits (page time) until an expect statement holds; throws with the last answer if it does not.
async function until(page, line, ms = 10000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    last = await probe(page, line);
    if (last.ok) return;
    if (Date.now() > end) throw new Error(`${line}: ${last.why || last.error}`);
    await page.waitForTimeout(50);
  }
}

// Where a probe's 0..1 screen point is in the page, in CSS pixels.
async function toPage(page, fx, fy) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { x: b.left, y: b.top, w: b.width, h: b.height };
  });
  return { x: r.x + fx * r.w, y: r.y + fy * r.h };
}

async function locate(page, line, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const p = await probe(page, line);
    if (p.x !== undefined) return p;
    if (Date.now() > end) throw new Error(`${line}: ${p.error}`);
    await page.waitForTimeout(50);
  }
}

// Touches through CDP, as a finger makes them.
async function touchSession(page) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type, pts) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: pts.map((p) => ({ x: p.x, y: p.y, id: 1 })) });
  return {
    cdp,
    async tap(p) { await send('touchStart', [p]); await page.waitForTimeout(60); await send('touchEnd', []); await page.waitForTimeout(60); },
    async hold(p, ms) { await send('touchStart', [p]); await page.waitForTimeout(ms); await send('touchEnd', []); await page.waitForTimeout(60); },
    async drag(a, b, ms) {
      await send('touchStart', [a]);
      const steps = Math.max(4, Math.round(ms / 30));
      for (let i = 1; i <= steps; i++) {
        await page.waitForTimeout(ms / steps);
        await send('touchMove', [{ x: a.x + (b.x - a.x) * i / steps, y: a.y + (b.y - a.y) * i / steps }]);
      }
      await page.waitForTimeout(60);
      await send('touchEnd', []);
      await page.waitForTimeout(60);
    },
    send,
  };
}

// Plays a pointer statement by touch: the game says where, the finger goes there.
async function act(page, touch, line, opts = {}) {
  const p = await locate(page, line, opts.within || 5000);
  const at = await toPage(page, p.x, p.y);
  // The statement's own time: "hold X 1.5s", "drag A to B over 0.5s".
  const secs = /([0-9.]+)s\s*$/.exec(line);
  const ms = secs ? Number(secs[1]) * 1000 : 500;
  if (/^\s*hold\b/.test(line)) return touch.hold(at, ms);
  if (/^\s*drag\b/.test(line)) return touch.drag(at, await toPage(page, p.x2, p.y2), ms);
  return touch.tap(at);
}

// The canvas's own pixels (not a scaled page screenshot), as RGBA bytes.
async function canvasPixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    return { width: c.width, height: c.height, b64: btoa(Array.from(d, (v) => String.fromCharCode(v)).join('')) };
  });
}

module.exports = { site, phone, launch, watchConsole, probe, until, locate, toPage, touchSession, act, canvasPixels, chromiumPath };
