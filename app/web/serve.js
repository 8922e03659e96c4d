// A small static server for the site (scripts/web serve, and the browser tests): the right
// types for the module, nothing cached by the browser itself (the service worker caches), and
// gzip when the browser asks for it, as a real host would send it.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

function serve(root, port, host) {
  root = path.resolve(root);
  const gz = new Map();
  const server = http.createServer((req, res) => {
    let rel;
    try { rel = decodeURIComponent(new URL(req.url, 'http://x').pathname); } catch (e) { rel = null; }
    if (rel === null || req.method !== 'GET' && req.method !== 'HEAD') { res.writeHead(400); res.end(); return; }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.resolve(root, '.' + rel);
    // Only files inside the site.
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
    let body = fs.readFileSync(file);
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      const key = file + ':' + fs.statSync(file).mtimeMs;
      if (!gz.has(key)) gz.set(key, zlib.gzipSync(body, { level: 9 }));
      body = gz.get(key);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}
module.exports = { serve };

if (require.main === module) {
  const args = process.argv.slice(2);
  let root = null, port = 8080, lan = false;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--port') {
      port = Number(args[++i]);
      if (!Number.isInteger(port) || port < 0 || port > 65535) { console.error('serve: --port takes a port number (0-65535)'); process.exit(2); }
    } else if (args[i] === '--lan') lan = true;
    else if (!root && !args[i].startsWith('--')) root = args[i];
    else { console.error(`serve: unknown argument '${args[i]}'`); process.exit(2); }
  }
  if (!root || !fs.existsSync(path.join(root, 'index.html'))) { console.error('serve: no site (run scripts/web build first)'); process.exit(2); }
  let host = '127.0.0.1';
  if (lan) {
    const own = Object.values(require('os').networkInterfaces()).flat().find((a) => a && a.family === 'IPv4' && !a.internal);
    if (!own) { console.error('serve: --lan: this machine has no network address'); process.exit(1); }
    host = own.address;
  }
  serve(root, port, host).then((s) => {
    console.log(`web: serving ${root} at http://${host}:${s.address().port}/ (Ctrl-C stops)`);
  }, (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
}
