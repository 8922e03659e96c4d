// The page around the game's module: reads the address's settings, loads the store from
// IndexedDB, lays the canvas out (9:16 inside the safe area), puts frames on it, keeps the store
// flushed, plays the sound the game mixes, offers photos, and registers the offline cache.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('canvas');
  const message = document.getElementById('message');
  const shareButton = document.getElementById('share');
  const ctx = canvas.getContext('2d', { alpha: false });
  const screenW = 1080, screenH = 1920;   // the project's screen; the window draws half of it
  const maxDrawW = screenW / 2;
  let Module = null;
  let failed = false;

  function fail(text) {
    failed = true;
    canvas.style.visibility = 'hidden';
    shareButton.hidden = true;
    message.textContent = 'Morsel cannot start.\n' + text;
    message.hidden = false;
    document.title = 'Morsel: cannot start';
  }

  // The command line's flags, as the address's query.
  function readSettings() {
    const s = {
      offline: params.has('offline'),
      memory: params.get('prefs') === 'memory',
      mute: params.has('mute'),
    };
    if (params.has('prefs') && params.get('prefs') !== 'memory')
      throw new Error('prefs: only "memory" (a throw-away store) is known, not "' + params.get('prefs') + '"');
    if (params.has('seed')) {
      const v = params.get('seed');
      if (!/^[0-9]{1,19}$/.test(v)) throw new Error('seed: a whole number (0 or more), not "' + v + '"');
      s.seed = Number(v);
    }
    if (params.has('scene')) s.scene = params.get('scene');
    if (params.has('draw')) {
      // device: always the device's pixels (up to the window's size), however long a frame takes.
      if (params.get('draw') !== 'device') throw new Error('draw: only "device" is known, not "' + params.get('draw') + '"');
      s.keep_resolution = true;
    }
    if (params.has('services')) {
      const text = params.get('services');
      let parsed;
      try { parsed = JSON.parse(text); } catch (e) {
        throw new Error('services: not valid JSON (' + e.message + ')');
      }
      if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed))
        throw new Error('services: a JSON object of settings, not ' + JSON.stringify(parsed));
      s.services = text;
    }
    return s;
  }

  let settings;
  try { settings = readSettings(); } catch (e) { fail(e.message); return; }

  // ---- layout: 9:16 in the safe area, drawn at the device's pixels up to the window's size ----
  const safe = document.getElementById('safe');
  function layout() {
    const cs = getComputedStyle(safe);
    const inset = (p) => parseFloat(cs[p]) || 0;
    const l = inset('paddingLeft'), r = inset('paddingRight'), t = inset('paddingTop'), b = inset('paddingBottom');
    const availW = Math.max(1, innerWidth - l - r), availH = Math.max(1, innerHeight - t - b);
    const w = Math.min(availW, availH * 9 / 16), h = w * 16 / 9;
    const left = l + (availW - w) / 2, top = t + (availH - h) / 2;
    Object.assign(canvas.style, { left: left + 'px', top: top + 'px', width: w + 'px', height: h + 'px' });
    const dpr = window.devicePixelRatio || 1;
    const drawW = Math.max(1, Math.min(maxDrawW, Math.round(w * dpr)));
    const drawH = Math.round(drawW * 16 / 9);
    // The share button goes in the band below the game when there is one, else in the corner
    // above the banner's strip, where the game keeps no controls.
    const band = innerHeight - b - (top + h);
    shareButton.style.left = '';
    shareButton.style.right = '';
    if (band >= 52) {
      Object.assign(shareButton.style, { left: (left + w / 2) + 'px', top: (top + h + band / 2) + 'px', transform: 'translate(-50%, -50%)' });
    } else {
      Object.assign(shareButton.style, { right: (innerWidth - left - w + 8) + 'px', top: (top + h - 0.1 * h - 48) + 'px', transform: '' });
    }
    // The box as laid out (CSS pixels snap to the layout's grid), so touches map where they land.
    const box = canvas.getBoundingClientRect();
    if (Module) Module._morsel_layout(box.left, box.top, box.width, box.height, drawW, drawH);
  }
  addEventListener('resize', layout);
  // No pinch, double-tap zoom, long-press menu or selection anywhere on the page.
  for (const type of ['touchstart', 'touchmove', 'gesturestart', 'dblclick', 'contextmenu', 'selectstart'])
    document.addEventListener(type, (e) => { if (e.target !== shareButton) e.preventDefault(); }, { passive: false });

  // ---- the store ----
  const storeDir = '/store';
  let dirty = false, flushing = false, storageFailed = false, latestPhoto = null;
  function watchWrites(FS) {
    // Any change under the store marks it for the next flush; a new photo is offered.
    const mark = (path) => {
      if (typeof path !== 'string' || !path.startsWith(storeDir + '/')) return;
      dirty = true;
      if (/\/photos\/photo-\d+\.png$/.test(path)) latestPhoto = path;
    };
    for (const name of ['write', 'unlink', 'rename', 'truncate', 'ftruncate']) {
      const original = FS[name];
      FS[name] = function (a, b) {
        mark(typeof a === 'string' ? a : a && a.path);
        if (name === 'rename') mark(b);  // a photo is written aside, then renamed to its number
        return original.apply(this, arguments);
      };
    }
  }
  function setStorageFailed(v) {
    if (storageFailed === v) return;
    storageFailed = v;
    if (Module) Module._morsel_storage_failed(v ? 1 : 0);
  }
  // One flush at a time; one that is asked for meanwhile runs right after.
  function flush() {
    if (settings.memory || !Module || !dirty || flushing) return;
    dirty = false;
    flushing = true;
    Module.FS.syncfs(false, (err) => {
      flushing = false;
      setStorageFailed(!!err);
      if (err) dirty = true;
      else if (dirty) flush();
    });
  }
  addEventListener('pagehide', flush);

  // ---- sound and time ----
  let audio = null, audioBuffer = 0;
  function startAudio() {
    if (audio || settings.mute || !Module || failed) return;
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    // The game makes its sound at its own rate; the context plays it at that rate.
    const rate = Module._morsel_audio_rate();
    try {
      audio = new AC({ sampleRate: rate });
    } catch (e) {
      audio = new AC();  // a browser that cannot: it resamples nothing, so the pitch is off
    }
    Module._morsel_audio_open();
    const frames = 1024;
    audioBuffer = Module._malloc(frames * 2 * 4);
    const node = audio.createScriptProcessor(frames, 0, 2);
    node.onaudioprocess = (e) => {
      const left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
      const n = left.length;
      Module._morsel_audio_pull(audioBuffer, n);
      const mixed = Module.HEAPF32.subarray(audioBuffer >> 2, (audioBuffer >> 2) + 2 * n);
      for (let i = 0; i < n; ++i) {
        left[i] = mixed[2 * i];
        right[i] = mixed[2 * i + 1];
      }
    };
    node.connect(audio.destination);
  }
  for (const type of ['touchend', 'mouseup', 'keydown'])
    document.addEventListener(type, startAudio, { capture: true });

  // ---- back: the browser's back (gesture, button) and Escape open the pause menu ----
  // One entry of our own on top of the page's: a back lands on the page's entry (popstate), the
  // game hears it, and the entry goes back on top for the next one. It is added at the first
  // touch, since a browser skips entries a page added before the player touched it. Quit leaves
  // for real: back past both entries to where the player came from.
  // After a reload the page may already stand on its own entry.
  let guarded = !!(history.state && history.state.morsel), quitting = false;
  function guardBack() {
    if (guarded || failed || !Module) return;
    guarded = true;
    history.pushState({ morsel: true }, '');
  }
  for (const type of ['touchend', 'mouseup', 'keydown'])
    document.addEventListener(type, guardBack, { capture: true });
  addEventListener('popstate', () => {
    if (quitting || !guarded || !Module || failed) return;
    Module._morsel_back();
    history.pushState({ morsel: true }, '');
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && Module && !failed) Module._morsel_back();
  });
  function quit() {
    quitting = true;
    dirty = true;
    flush();
    canvas.style.visibility = 'hidden';
    shareButton.hidden = true;
    const kept = settings.memory || storageFailed ? '' : '; your progress is saved';
    message.textContent = 'You have left Morsel' + kept + '.\nClose this tab, or tap to play again.';
    message.hidden = false;
    message.addEventListener('pointerup', () => location.reload());
    // Once the store is written; a page opened first in its tab has nowhere to go back to, and
    // the message stays.
    const leave = (tries) => {
      if (!settings.memory && (flushing || dirty) && tries > 0 && !storageFailed) return setTimeout(() => leave(tries - 1), 50);
      history.go(guarded ? -2 : -1);
    };
    leave(40);
  }
  // Come back to through the browser's forward: a fresh start, not the stopped game.
  addEventListener('pageshow', (e) => { if (e.persisted && quitting) location.reload(); });
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      flush();
      if (audio) audio.suspend();
    } else if (audio) {
      audio.resume();
    }
  });

  // ---- photos: the share sheet where there is one, else a download ----
  let offeredPhoto = null;
  function offerPhoto() {
    if (!latestPhoto || latestPhoto === offeredPhoto) return;
    offeredPhoto = latestPhoto;
    offeredWhere = null;
    shareButton.hidden = false;
  }
  shareButton.addEventListener('click', async () => {
    if (!offeredPhoto || !Module) return;
    const bytes = Module.FS.readFile(offeredPhoto);
    const name = 'morsel-' + offeredPhoto.split('/').pop();
    const file = new File([bytes], name, { type: 'image/png' });
    if (navigator.canShare && navigator.canShare({ files: [file] })) {
      try { await navigator.share({ files: [file], title: 'Morsel' }); } catch (e) { /* the player closed the sheet */ }
      return;
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(file);
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  });

  // ---- the module ----
  let frames = 0, framesSinceWhere = 0, offeredWhere = null;
  const boot = {
    canvas,
    print: () => {},
    printErr: (text) => { if (/^(error|warning|info):/.test(text) === false) console.info(text); },
    morselPutFrame(ptr, w, h) {
      if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
      ctx.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, ptr, w * h * 4), w, h), 0, 0);
      if (++frames === 1) {
        message.hidden = true;
        window.morselFirstFrame = performance.now();
      }
    },
    morselAfterFrame() {
      flush();
      offerPhoto();
      // The offer ends with the scene that took the photo.
      if (!shareButton.hidden && ++framesSinceWhere >= 30) {
        framesSinceWhere = 0;
        const where = Module.UTF8ToString(Module._morsel_where());
        if (offeredWhere === null) offeredWhere = where;
        else if (where !== offeredWhere) shareButton.hidden = true;
      }
    },
    morselFail(text) { fail(text); },
    morselQuit() { quit(); },
  };

  function mountStore(FS, done) {
    if (settings.memory) return done();
    try {
      FS.mkdir(storeDir);
      FS.mount(Module.IDBFS || FS.filesystems.IDBFS, {}, storeDir);
    } catch (e) {
      setStorageFailed(true);
      return done();
    }
    FS.syncfs(true, (err) => {
      if (err) storageFailed = true;  // private mode or no IndexedDB: plays on in memory
      done();
    });
  }

  // When each part of the start was done (ms since navigation), for the benchmark.
  const startTimes = window.morselStartTimes = {};
  function start() {
    const FS = Module.FS;
    watchWrites(FS);
    startTimes.module = performance.now();
    mountStore(FS, () => {
      startTimes.store = performance.now();
      settings.storage_failed = storageFailed;
      if (Module.ccall('morsel_start', 'number', ['string'], [JSON.stringify(settings)]) !== 0) return;
      startTimes.game = performance.now();
      layout();
    });
  }

  window.createMorsel(boot).then((m) => {
    Module = m;
    window.morsel = m;  // for the tests and the benchmark
    start();
  }, (e) => fail(String(e && e.message || e)));

  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch(() => {});
})();
