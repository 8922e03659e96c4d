// The page itself: wrong settings in the address say what is wrong instead of a blank screen;
// touches land exactly where the game's screen is at any viewport, one finger at a time; and a
// browser that refuses storage still plays, with the unsaved-progress notice.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const b = require('./browser.js');

let env;
test.before(async () => { env = await b.launch(); });
test.after(async () => { await env.browser.close(); env.server.close(); });

async function open(query, options = b.phone, init) {
  const context = await env.browser.newContext(options);
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = b.watchConsole(page);
  await page.goto(env.origin + '/' + query);
  return { context, page, errors };
}

test('wrong settings in the address show what is wrong', async () => {
  const cases = [
    ['?offline&prefs=memory&scene=Nowhere', /Nowhere/],
    ['?prefs=memory&services=' + encodeURIComponent('{"online": tru'), /services: not valid JSON/],
    ['?prefs=memory&services=' + encodeURIComponent('[1, 2]'), /services: a JSON object/],
    ['?prefs=memory&services=' + encodeURIComponent('{"online": "yes"}'), /services setting: field "online"/],
    ['?seed=-3', /seed: a whole number/],
    ['?prefs=disk', /prefs: only "memory"/],
  ];
  for (const [query, expected] of cases) {
    const { context, page, errors } = await open(query);
    await page.waitForFunction(() => document.title.includes('cannot start'), null, { timeout: 8000 });
    const text = await page.textContent('#message');
    assert.match(text, expected, query);
    assert.ok(await page.isVisible('#message'), query + ': the message is on the page');
    assert.deepStrictEqual(errors, [], query + ': no console error');
    await context.close();
  }
});

test('a touch lands on the game screen point under the finger, at any viewport; a second finger waits', async () => {
  const viewports = [
    { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 },   // a tall phone: bands above and below
    { viewport: { width: 360, height: 640 }, deviceScaleFactor: 2 },   // exactly 9:16
    { viewport: { width: 768, height: 1024 }, deviceScaleFactor: 1 },  // a tablet: bands at the sides
    { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3 },   // turned sideways
  ];
  for (const v of viewports) {
    const { context, page } = await open('?offline&prefs=memory', { ...v, isMobile: true, hasTouch: true });
    await b.until(page, 'expect scene "MainMenu"', 6000);
    const touch = await b.touchSession(page);
    const last = () => page.evaluate(() => window.morsel.UTF8ToString(window.morsel._morsel_last_pointer()));
    // Touch positions come in whole CSS pixels; each must map onto the exact screen point.
    const box = await b.toPage(page, 0, 0), far = await b.toPage(page, 1, 1);
    for (const [fx, fy] of [[0.25, 0.8], [0.9, 0.1], [0.5, 0.5], [0.01, 0.99]]) {
      const q = await b.toPage(page, fx, fy);
      const p = { x: Math.round(q.x), y: Math.round(q.y) };
      await touch.send('touchStart', [p]);
      await page.waitForTimeout(50);
      const [kind, x, y] = (await last()).split(' ');
      assert.strictEqual(kind, 'press');
      const ex = ((p.x - box.x) * 1080) / (far.x - box.x), ey = ((p.y - box.y) * 1920) / (far.y - box.y);
      const where = JSON.stringify(v.viewport) + ` at ${p.x},${p.y}`;
      assert.ok(Math.abs(Number(x) - ex) < 0.01 && Math.abs(Number(y) - ey) < 0.01, `${where}: got ${x} ${y}, not ${ex} ${ey}`);
      await touch.send('touchEnd', []);
      await page.waitForTimeout(50);
    }
    // A second finger down while the first is held moves nothing; the first finger's release ends it.
    const r = (q) => ({ x: Math.round(q.x), y: Math.round(q.y) });
    const a = r(await b.toPage(page, 0.2, 0.2)), c = r(await b.toPage(page, 0.7, 0.7));
    const first = [((a.x - box.x) * 1080) / (far.x - box.x), ((a.y - box.y) * 1920) / (far.y - box.y)];
    const at = (text) => text.split(' ').slice(1).map(Number);
    await touch.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: a.x, y: a.y, id: 1 }] });
    await touch.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: a.x, y: a.y, id: 1 }, { x: c.x, y: c.y, id: 2 }] });
    await touch.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: a.x, y: a.y, id: 1 }, { x: c.x + 5, y: c.y + 5, id: 2 }] });
    await page.waitForTimeout(50);
    const held = await last();
    assert.ok(held.startsWith('press ') && at(held).every((v, i) => Math.abs(v - first[i]) < 0.01), 'the second finger is ignored: ' + held);
    await touch.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [{ x: c.x + 5, y: c.y + 5, id: 2 }] });
    await touch.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForTimeout(50);
    assert.match(await last(), /^release /, 'the first finger ends the touch');
    await context.close();
  }
});

test('a browser that refuses storage still plays and says progress is not saved', async () => {
  const refuse = () => {
    Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } });
  };
  const { context, page, errors } = await open('?offline', b.phone, refuse);
  await b.until(page, 'expect scene "MainMenu"', 6000);
  await page.waitForTimeout(300);
  // The notice's strip along the top of the canvas, in its dark red.
  const px = await page.evaluate(() => Array.from(document.getElementById('canvas').getContext('2d').getImageData(270, 4, 1, 1).data));
  assert.ok(px[0] > 120 && px[1] < 80 && px[2] < 80, 'the unsaved notice shows: ' + px);
  await b.act(page, await b.touchSession(page), 'click "playbutton"');
  await b.until(page, 'expect scene "Reception"', 3000);
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('back pauses the game and a second back resumes it, also after a reload; Quit goes back to where the player came from', async () => {
  const context = await env.browser.newContext(b.phone);
  const page = await context.newPage();
  const errors = b.watchConsole(page);
  await page.goto('data:text/html,<title>before</title>');
  await page.goto(env.origin + '/?offline&prefs=memory');
  await b.until(page, 'expect scene "MainMenu"', 6000);
  const touch = await b.touchSession(page);
  await b.act(page, touch, 'click "playbutton"');
  await b.until(page, 'expect scene "Reception"', 3000);
  const paused = () => page.evaluate(() => window.morsel._morsel_paused());
  const clock = () => page.evaluate(() => window.morsel._morsel_clock());
  const settle = () => page.waitForTimeout(300);

  for (const [how, back] of [['the back gesture', () => page.goBack()], ['Escape', () => page.keyboard.press('Escape')]]) {
    await back();
    await settle();
    assert.strictEqual(await paused(), 1, how + ' opens the pause menu');
    const at = await clock();
    await settle();
    assert.strictEqual(await clock(), at, how + ': time stands still while paused');
    await back();
    await settle();
    assert.strictEqual(await paused(), 0, 'a second ' + how + ' resumes');
    assert.ok(await clock() > at, how + ': time runs again');
    assert.match(page.url(), /\?offline/, how + ': still on the game');
  }

  // A reloaded page still stands on its own entry: back pauses it, Quit leaves.
  await page.reload();
  await b.until(page, 'expect scene "MainMenu"', 6000);
  await page.goBack();
  await settle();
  assert.strictEqual(await paused(), 1, 'back pauses after a reload');
  const buttons = JSON.parse(await page.evaluate(() => window.morsel.UTF8ToString(window.morsel._morsel_pause_buttons())));
  assert.ok(buttons.Quit, 'the menu offers Quit: ' + JSON.stringify(buttons));
  await touch.tap(await b.toPage(page, buttons.Quit.x, buttons.Quit.y));
  await page.waitForURL(/^data:/, { timeout: 5000 });
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('the drawing steps down a level after a second over budget, to a floor, and back up after calm ones', async () => {
  // 390 CSS pixels at 3x ask for 1170, capped at the window's 540 x 960; a level has 0.8 of the
  // width above, never below a quarter of the 1080-pixel screen.
  const levels = [[432, 768], [346, 615], [276, 491], [270, 480], [270, 480]];
  const device = levels.map(() => [540, 960]);
  for (const [query, down] of [['?offline&prefs=memory', levels], ['?offline&prefs=memory&draw=device', device]]) {
    const { context, page, errors } = await open(query);
    await b.until(page, 'expect scene "MainMenu"', 6000);
    // A second of frames that each took `ms`, then the size on the canvas once it shows.
    const second = async (ms, want) => {
      await page.evaluate((m) => window.morsel._morsel_judge_draw(m, 60), ms);
      const size = () => page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
      await page.waitForFunction((w) => document.getElementById('canvas').width === w, want[0], { timeout: 3000 }).catch(() => {});
      return size();
    };
    for (const want of down) assert.deepStrictEqual(await second(20, want), want, query + ': 20 ms a frame');
    const floor = down[down.length - 1], up = query.includes('device') ? floor : down[down.length - 3];
    assert.deepStrictEqual(await second(1, floor), floor, query + ': one calm second is not enough');
    assert.deepStrictEqual(await second(1, floor), floor, query + ': nor two');
    assert.deepStrictEqual(await second(1, up), up, query + ': three calm seconds step back up');
    assert.deepStrictEqual(errors, []);
    await context.close();
  }
  // A phone too slow for 60 frames a second is judged by the second, not by 60 frames.
  const { context, page } = await open('?offline&prefs=memory');
  await b.until(page, 'expect scene "MainMenu"', 6000);
  const width = () => page.evaluate(() => document.getElementById('canvas').width);
  await page.evaluate(() => window.morsel._morsel_judge_draw(100, 10));
  await page.waitForTimeout(300);
  assert.strictEqual(await width(), 540, 'not yet a second');
  await page.waitForTimeout(1000);
  await page.evaluate(() => window.morsel._morsel_judge_draw(100, 1));
  await page.waitForFunction(() => document.getElementById('canvas').width === 432, null, { timeout: 3000 }).catch(() => {});
  assert.strictEqual(await width(), 432, 'eleven slow frames over a second step down');
  await context.close();
});
