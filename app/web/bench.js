// The browser build's figures (scripts/web bench), medians of a few runs in headless Chromium
// on 127.0.0.1 at a phone's viewport: what a first visit transfers (gzipped), the time from
// navigation to the first drawn frame (also with the CPU slowed 4x), the time to draw a frame
// (scene, user interface and overlays), and the frames a second and the drawing size the page
// settles on, also with the CPU slowed 4x.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const b = require('./tests/browser.js');

const median = (xs) => xs.slice().sort((p, q) => p - q)[Math.floor(xs.length / 2)];

async function page(env, query, { cpu = 1, dpr = 3 } = {}) {
  const context = await env.browser.newContext({ ...b.phone, deviceScaleFactor: dpr });
  const p = await context.newPage();
  const cdp = await context.newCDPSession(p);
  if (cpu > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpu });
  await p.goto(env.origin + '/' + query);
  await p.waitForFunction(() => window.morselFirstFrame, null, { timeout: 30000 });
  return { context, p };
}

// The meal's test scene waits for a dish: the cheese day's, by touch.
async function serveMeal(p, scene) {
  if (scene !== 'mealtest') return;
  await b.act(p, await b.touchSession(p), 'click "cheeseday"');
  await b.until(p, 'expect active "eatview"', 5000);
}

(async () => {
  // Everything a first visit fetches: the page, its module and content, and what the offline
  // cache fetches as it installs.
  let raw = 0, gz = 0;
  const rows = [];
  for (const f of fs.readdirSync(b.site)) {
    if (f === 'build.txt') continue;
    const data = fs.readFileSync(path.join(b.site, f));
    const z = zlib.gzipSync(data, { level: 9 }).length;
    raw += data.length;
    gz += z;
    rows.push(`  ${f.padEnd(22)} ${(data.length / 1024).toFixed(0).padStart(6)} KB  gzipped ${(z / 1024).toFixed(0).padStart(5)} KB`);
  }
  console.log(rows.join('\n'));
  console.log(`first visit: ${(raw / 1048576).toFixed(2)} MB, gzipped ${(gz / 1048576).toFixed(2)} MB`);

  const env = await b.launch();
  try {
    for (const cpu of [1, 4]) {
      const times = [], parts = { module: [], store: [], game: [] };
      for (let i = 0; i < 5; i++) {
        const { context, p } = await page(env, '?offline&prefs=memory', { cpu });
        const t = await p.evaluate(() => ({ ...window.morselStartTimes, frame: window.morselFirstFrame }));
        times.push(t.frame);
        for (const k of Object.keys(parts)) parts[k].push(t[k]);
        await context.close();
      }
      console.log(`navigation to the first drawn frame, CPU ${cpu}x: median ${median(times).toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(', ')})`);
      // Where the time goes: the module fetched and compiled, the store loaded, the game started
      // (content read, the first scene built), then the first frame stepped and drawn.
      const m = Object.fromEntries(Object.entries(parts).map(([k, v]) => [k, median(v)]));
      console.log(`  module ready ${m.module.toFixed(0)} ms, store ${(m.store - m.module).toFixed(0)} ms more, ` +
        `game started ${(m.game - m.store).toFixed(0)} ms more, first frame ${(median(times) - m.game).toFixed(0)} ms more`);
    }
    for (const [scene, dpr] of [['decorationscene', 3], ['decorationscene', 1], ['mealtest', 3]]) {
      const { context, p } = await page(env, `?offline&prefs=memory&scene=${scene}`, { dpr });
      await serveMeal(p, scene);
      await p.waitForTimeout(1500);
      const size = await p.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
      const ms = [];
      for (let i = 0; i < 5; i++) ms.push(await p.evaluate(() => window.morsel._morsel_draw_ms(20)));
      console.log(`draw a frame, ${scene} at 390x844 (device pixel ratio ${dpr}, drawn at ${size.join('x')}): median ${median(ms).toFixed(2)} ms`);
      await context.close();
    }
    for (const [scene, cpu] of [['decorationscene', 1], ['mealtest', 1], ['decorationscene', 4], ['mealtest', 4]]) {
      const { context, p } = await page(env, `?offline&prefs=memory&scene=${scene}`, { cpu });
      await serveMeal(p, scene);
      // Long enough for the page to settle on a drawing size: a second of warm-up, then a level
      // a second at most, four levels from the top to the floor.
      await p.waitForTimeout(6000);
      const fps = await p.evaluate(() => new Promise((resolve) => {
        let n = 0;
        const t0 = performance.now();
        const f = () => { n++; if (performance.now() - t0 < 3000) requestAnimationFrame(f); else resolve(n / ((performance.now() - t0) / 1000)); };
        requestAnimationFrame(f);
      }));
      const size = await p.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
      const ms = await p.evaluate(() => window.morsel._morsel_draw_ms(10));
      console.log(`frames a second, ${scene}, CPU ${cpu}x${cpu > 1 ? ' slowed' : ''}: ${fps.toFixed(1)} (drawn at ${size.join('x')}, ${ms.toFixed(1)} ms a frame)`);
      await context.close();
    }
  } finally {
    await env.browser.close();
    env.server.close();
  }
})().catch((e) => { console.error('bench: ' + (e && e.message || e)); process.exit(1); });
