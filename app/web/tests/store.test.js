// What the browser keeps: progress survives closing the browser and starting it again (the
// store in IndexedDB, flushed after the frame that saved it), a damaged store is reported and
// not touched, and a new build of the site replaces the offline cache of the old one instead of
// piling up beside it.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');
const b = require('./browser.js');
const { serve } = require('../serve.js');

const rootArgs = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];

async function persistent(profile) {
  const { viewport, deviceScaleFactor, isMobile, hasTouch } = b.phone;
  return chromium.launchPersistentContext(profile, {
    executablePath: b.chromiumPath(), args: rootArgs, headless: true, viewport, deviceScaleFactor, isMobile, hasTouch,
  });
}

test('progress made by touch survives closing the browser and starting it again', async () => {
  const server = await serve(b.site, 0, '127.0.0.1');
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'morsel-profile-'));
  try {
    let context = await persistent(profile);
    let page = context.pages()[0] || await context.newPage();
    const errors = b.watchConsole(page);
    await page.goto(origin + '/?offline');
    await b.until(page, 'expect scene "MainMenu"', 6000);
    const touch = await b.touchSession(page);
    await b.act(page, touch, 'click "playbutton"');
    await b.until(page, 'expect active "chooseorderimage"', 10000);
    await b.act(page, touch, 'tap "itemsandwich"');
    await b.until(page, 'expect pref "scenename" == "SandWhich"', 3000);
    await page.waitForTimeout(500);  // the flush after that frame
    assert.deepStrictEqual(errors, []);
    await context.close();

    context = await persistent(profile);
    page = context.pages()[0] || await context.newPage();
    await page.goto(origin + '/?offline');
    await b.until(page, 'expect scene "MainMenu"', 6000);
    await b.until(page, 'expect pref "scenename" == "SandWhich"', 1000);
    await context.close();
  } finally {
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

test('a damaged store is reported on the page and left as it is', async () => {
  const env = await b.launch();
  try {
    const page = await (await env.browser.newContext(b.phone)).newPage();
    await page.goto(env.origin + '/?offline');
    await b.until(page, 'expect scene "MainMenu"', 6000);
    // Damage the saved store the way a torn disk would, and keep that in IndexedDB.
    await page.evaluate(() => new Promise((resolve, reject) => {
      const FS = window.morsel.FS;
      for (const f of FS.readdir('/store')) if (f.startsWith('morsel.db')) FS.unlink('/store/' + f);
      FS.writeFile('/store/morsel.db', 'this is not a database, it only has its name');
      FS.syncfs(false, (err) => (err ? reject(err) : resolve()));
    }));
    await page.reload();
    await page.waitForFunction(() => document.title.includes('cannot start'), null, { timeout: 8000 });
    assert.match(await page.textContent('#message'), /morsel\.db/);
    const kept = await page.evaluate(() => new TextDecoder().decode(window.morsel.FS.readFile('/store/morsel.db')));
    assert.strictEqual(kept, 'this is not a database, it only has its name');
  } finally {
    await env.browser.close();
    env.server.close();
  }
});

test('a new build of the site replaces the cached one', async () => {
  // Two builds of the same site: the second differs in one file and so in its cache's name.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morsel-site-'));
  fs.cpSync(b.site, work, { recursive: true });
  const oldName = fs.readFileSync(path.join(work, 'build.txt'), 'utf8').trim();
  const server = await serve(work, 0, '127.0.0.1');
  const origin = `http://127.0.0.1:${server.address().port}`;
  const { browser } = await b.launch().then((e) => { e.server.close(); return e; });
  try {
    const page = await (await browser.newContext(b.phone)).newPage();
    const errors = b.watchConsole(page);
    const cacheNames = () => page.evaluate(() => caches.keys());
    await page.goto(origin + '/?offline&prefs=memory');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller, null, { timeout: 10000 });
    assert.deepStrictEqual(await cacheNames(), ['morsel-' + oldName]);

    fs.appendFileSync(path.join(work, 'page.js'), '\nwindow.morselSecondBuild = true;\n');
    const sw = fs.readFileSync(path.join(work, 'sw.js'), 'utf8').replace('morsel-' + oldName, 'morsel-second0000000');
    fs.writeFileSync(path.join(work, 'sw.js'), sw);
    // Asked to look for the new worker now (a reload may find it too), which installs the whole
    // site into its cache, takes over and drops the old one; a busy machine may take a while.
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r && r.update()));
    await page.reload();
    for (const end = Date.now() + 60000; (await cacheNames()).join() !== 'morsel-second0000000';) {
      assert.ok(Date.now() < end, 'the old cache is gone: ' + (await cacheNames()).join());
      await page.waitForTimeout(100);
    }
    await page.reload();
    await b.until(page, 'expect scene "MainMenu"', 6000);
    assert.strictEqual(await page.evaluate(() => window.morselSecondBuild), true, 'the page comes from the new build');
    assert.deepStrictEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('the gesture hints come back after two weeks away, and not after less', async () => {
  const env = await b.launch();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morsel-hints-'));
  const today = Math.floor(Date.now() / 86400000);
  try {
    for (const [away, hint] of [[20, 0], [3, 1]]) {
      // A store from a run `away` days ago that has shown the feeding hint, made by the command line.
      const db = path.join(work, `away-${away}.db`);
      const prefs = (...a) => execFileSync(path.join(b.site, '..', 'morsel'), ['prefs', '--prefs', db, ...a]);
      prefs('set', 'morsel.hints.lastday', String(today - away));
      prefs('set', 'morsel.hint.feed', '1');
      const page = await (await env.browser.newContext(b.phone)).newPage();
      const errors = b.watchConsole(page);
      // A page that cannot start leaves the store mounted and closed: put the old one in its place.
      await page.goto(env.origin + '/?offline&scene=Nowhere');
      await page.waitForFunction(() => document.title.includes('cannot start'), null, { timeout: 8000 });
      await page.evaluate((bytes) => new Promise((resolve, reject) => {
        const FS = window.morsel.FS;
        for (const f of FS.readdir('/store')) if (f.startsWith('morsel.db')) FS.unlink('/store/' + f);
        FS.writeFile('/store/morsel.db', Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)));
        FS.syncfs(false, (err) => (err ? reject(err) : resolve()));
      }), fs.readFileSync(db).toString('base64'));
      await page.goto(env.origin + '/?offline');
      await b.until(page, 'expect scene "MainMenu"', 6000);
      await b.until(page, `expect pref "morsel.hint.feed" == ${hint}`, 1000);
      assert.deepStrictEqual(errors, [], `${away} days away`);
      await page.context().close();
    }
  } finally {
    await env.browser.close();
    env.server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
