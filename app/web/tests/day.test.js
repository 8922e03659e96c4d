// A day in Chromium at a phone's viewport, by touch alone, on a fresh store and offline: the
// menu, PLAY, the reception, the decoration, the meal (pieces dragged to her mouth), the
// sandwich station (holds), the snapshot room and the next day. Then a reload in the middle of
// the next day keeps the balance and the day, and with the server gone the game still starts
// from the offline cache. No console error on the way; the canvas's own pixels equal the native
// renderer's frame where the day stands still. Screenshots go to build/web/shots/.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const b = require('./browser.js');
const { readPng } = require('../png.js');

const repo = path.resolve(__dirname, '..', '..', '..');
const shots = path.join(repo, 'build', 'web', 'shots');

// The native renderer's frame after a scenario (the command line's screenshot, the window's size).
function nativeFrame(lines) {
  const exe = [path.join(repo, 'build', 'release', 'morsel'), path.join(repo, 'build', 'web', 'morsel')].find((p) => fs.existsSync(p));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'morsel-frame-'));
  fs.writeFileSync(path.join(work, 'f.scn'), lines.join('\n') + '\nscreenshot "f.png"\n');
  execFileSync(exe, ['run', '--scenario', 'f.scn', '--prefs', ':memory:', '--content', path.join(repo, 'content')],
    { cwd: work, stdio: 'ignore' });
  const img = readPng(path.join(work, 'f.png'));
  fs.rmSync(work, { recursive: true, force: true });
  return img;
}

function differingPixels(canvas, native) {
  assert.deepStrictEqual([canvas.width, canvas.height], [native.width, native.height], 'canvas and native frame sizes');
  const c = Buffer.from(canvas.b64, 'base64');
  let n = 0;
  for (let i = 0; i < c.length; i += 4)
    if (c[i] !== native.rgba[i] || c[i + 1] !== native.rgba[i + 1] || c[i + 2] !== native.rgba[i + 2]) n++;
  return n;
}

async function readPref(page, key) {
  const a = await b.probe(page, `expect pref "${key}" == -123456789`);
  const m = /found (\S+)/.exec(a.why || '');
  return m ? m[1] : null;
}

test('a day by touch, kept across a reload, and started again offline from the cache', { timeout: 420000 }, async () => {
  fs.mkdirSync(shots, { recursive: true });
  const { server, origin, browser } = await b.launch();
  try {
    const context = await browser.newContext(b.phone);
    const page = await context.newPage();
    const errors = b.watchConsole(page);
    const shot = (name) => page.screenshot({ path: path.join(shots, name + '.png') });
    // Device pixels throughout, so the canvas compares with the native frame however busy the machine.
    await page.goto(origin + '/?offline&seed=1&draw=device');
    const touch = await b.touchSession(page);
    const step = (line, opts) => b.act(page, touch, line, opts);
    const until = (line, ms) => b.until(page, line, ms);

    // The menu, and its frame against the native one (it stands still once the boot is over).
    await until('expect scene "MainMenu"', 5000);
    await page.waitForTimeout(1500);
    assert.strictEqual(differingPixels(await b.canvasPixels(page), nativeFrame(['offline', 'until scene 1 within 3s', 'wait 2s'])), 0,
      'the menu on the canvas is the native frame');
    await until('expect text "levelcounter" == "1"');
    await shot('1-menu');
    await step('click "playbutton"');

    // The reception: her order, then the dish and the food.
    await until('expect scene "Reception"', 3000);
    await until('expect active "chooseorderimage"', 9000);
    await shot('2-reception');
    await step('tap "itemsandwich"');
    await until('expect active "nextbutton"', 6000);
    await step('click "nextbutton"');
    await until('expect active "mainselection"', 2000);
    await step('click op "selectFood" "sandwich"');

    // The room and the plate.
    await until('expect scene "decorationscene"', 4000);
    await page.waitForTimeout(300);
    for (const line of ['click op "selectGlassPanel"', 'click op "glassSelection" 1', 'click op "selectTablePanel"',
      'click op "tableSelection"', 'click op "selectWallPanel"', 'click op "wallSelection"',
      'click op "selectDecorationPanel"', 'click op "decorationSelection" 2', 'click op "selectPlatePanel"',
      'click op "plateSelection" 0']) {
      await step(line);
      await page.waitForTimeout(150);
    }
    await shot('3-decoration');
    await step('click "StartPlateDecoButton"');
    await until('expect active "outerfoodpanel"', 4000);
    await step('click op "selectOuterFood" 0');
    await step('click "finishplatefoodbtn"');
    await page.waitForTimeout(1300);
    await step('drag "cookie1" to "cookie3" over 0.5s');
    await step('tap "watermelon"');
    await step('tap "donut"');
    await until('expect active "eatview"', 5000);
    await page.waitForTimeout(700);

    // The meal: each piece dragged to her mouth, far enough apart that she never fills up.
    for (let bite = 1; bite <= 9; bite++) {
      await step('drag tag "eatable" to with "EatingController" over 0.5s');
      if (bite === 2) await shot('4-meal');
      if (bite < 9) await page.waitForTimeout(8500);
    }
    await until('expect field "EatingController" "eatingcount" == 9', 3000);

    // The sandwich station: the vegetables, the stack and the cut, by holding.
    await until('expect scene "SandWhich"', 15000);
    for (const s of ['2.6s', '1.3s', '1s']) await step('hold op "OnBunttonPressed" ' + s, { within: 3000 });
    await until('expect pref "Sabzi" == 3', 3000);
    await shot('5-station');
    await step('hold op "pointDown" 1.4s', { within: 3000 });
    await until('expect active "knife"', 3000);
    await page.waitForTimeout(500);
    await step('tap "knife"');
    await until('expect active "knifedownbutton"', 4000);
    await step('hold "knifedownbutton" 1.5s');

    // The snapshot room, and the next day.
    await until('expect scene "Room"', 5000);
    await until('expect active "NextButtonn"', 14000);
    await shot('6-snapshot');
    // The photo is offered to the phone: no share sheet in headless Chromium, so a download.
    assert.ok(await page.isVisible('#share'), 'the photo is offered');
    const download = page.waitForEvent('download');
    await page.tap('#share');
    assert.match((await download).suggestedFilename(), /^morsel-photo-\d+\.png$/);
    await step('click "NextButtonn"');
    await until('expect pref "days" == 1', 2000);
    await until('expect scene "decorationscene"', 6000);
    await page.waitForTimeout(500);
    await shot('7-next-day');
    assert.ok(!(await page.isVisible('#share')), 'the offer ends with the snapshot room');
    const balance = await readPref(page, 'totalbalance');
    assert.ok(balance !== null && Number(balance) > 0, `a balance after the meal, not ${balance}`);

    // A reload in the middle of the next day: the day and the balance are still there.
    await page.reload();
    await until('expect scene "MainMenu"', 6000);
    await until('expect pref "days" == 1', 2000);
    assert.strictEqual(await readPref(page, 'totalbalance'), balance, 'the balance survives the reload');
    await page.waitForTimeout(500);
    await shot('8-reloaded');

    // The server gone, the game still starts: the service worker has the whole site.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await new Promise((r) => server.close(r));
    server.closeAllConnections && server.closeAllConnections();
    await page.reload();
    await until('expect scene "MainMenu"', 8000);
    await until('expect pref "days" == 1', 2000);
    await shot('9-offline-reload');
    assert.deepStrictEqual(errors, [], 'no console errors');
  } finally {
    await browser.close();
    server.close();
  }
});
