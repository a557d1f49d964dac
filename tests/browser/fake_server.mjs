// A stand-in for the program's side of the browser view, for the page alone:
// serves the page's files, keeps a picture, a state and a console as the
// program would, sends them to each page that connects (the state, the
// console afresh, the whole picture), and keeps what the pages send.
// Run on its own (node fake_server.mjs) it shows a test picture and logs
// what the page sends.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';

import { encodeFrame, makePicture, PALETTE } from './frames.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const PAGE_DIR = join(here, '..', '..', 'share', 'browser');
// xterm.js 3.8 as a browser can load it (the npm package's bundle).
export const XTERM_DIR = join(here, 'node_modules', 'xterm', 'dist');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export function blankState() {
  return { status: 'vel', cross: [], overlay: null, downloads: [], ended: false };
}

function tokenOf(req) {
  const url = new URL(req.url, 'http://host');
  const query = url.searchParams.get('token');
  if (query !== null) return query;
  const cookie = /(?:^|;\s*)vel_token=([^;]*)/.exec(req.headers.cookie ?? '');
  return cookie !== null ? cookie[1] : null;
}

// options: token; xtermDir (null: /xterm.js is not found); downloads,
// slot -> {name, body}.
export async function startFakeServer({ token = 'secret', xtermDir = XTERM_DIR, downloads = {}, log = null } = {}) {
  const server = createServer((req, res) => serve(req, res));
  const sockets = new WebSocketServer({ noServer: true, handleProtocols: (p) => (p.has('vel') ? 'vel' : false) });
  const fake = {
    token,
    received: [],
    connections: 0,
    picture: null,
    seq: 0,
    state: blankState(),
    consoleText: Buffer.alloc(0),
    clients: new Set(),
    waiters: [],
  };

  async function serve(req, res) {
    const url = new URL(req.url, 'http://host');
    if (tokenOf(req) !== token) {
      res.writeHead(403).end();
      return;
    }
    const headers = {};
    if (url.searchParams.get('token') === token) headers['Set-Cookie'] = `vel_token=${token}; HttpOnly; SameSite=Strict; Path=/`;
    const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    let file = null;
    if (['index.html', 'page.js', 'page.css'].includes(name)) file = join(PAGE_DIR, name);
    if (['xterm.js', 'xterm.css'].includes(name) && xtermDir !== null) file = join(xtermDir, name);
    const slot = /^download\/(\d+)$/.exec(name);
    if (slot !== null && downloads[slot[1]] !== undefined) {
      const d = downloads[slot[1]];
      res.writeHead(200, { ...headers, 'Content-Type': 'application/octet-stream', 'Content-Disposition': `attachment; filename="${d.name}"` });
      res.end(d.body);
      return;
    }
    if (file === null) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { ...headers, 'Content-Type': TYPES[file.slice(file.lastIndexOf('.'))], 'Cache-Control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  }

  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://host');
    if (url.pathname !== '/ws' || tokenOf(req) !== token || req.headers.origin !== `http://${req.headers.host}`) {
      socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
      return;
    }
    sockets.handleUpgrade(req, socket, head, (ws) => {
      fake.connections += 1;
      fake.clients.add(ws);
      ws.on('close', () => fake.clients.delete(ws));
      ws.on('message', (data, binary) => {
        const text = binary ? `<binary ${data.length}>` : data.toString('utf8');
        fake.received.push(text);
        if (log !== null) log(text);
        fake.waiters = fake.waiters.filter((w) => !w());
      });
      ws.send(JSON.stringify(fake.state));
      ws.send(Buffer.concat([Buffer.from('R'), fake.consoleText]));
      if (fake.picture !== null) ws.send(encodeFrame({ seq: fake.seq, picture: fake.picture, whole: true }));
      fake.waiters = fake.waiters.filter((w) => !w());
    });
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  const broadcast = (data) => {
    for (const ws of fake.clients) ws.send(data);
  };

  return Object.assign(fake, {
    port,
    url: `http://127.0.0.1:${port}/?token=${token}`,
    // A new picture, sent whole or as the changed rectangles.
    show(picture, { rects = null, palette = false } = {}) {
      fake.picture = picture;
      fake.seq += 1;
      broadcast(encodeFrame({ seq: fake.seq, picture, whole: rects === null, palette: rects === null || palette, rects }));
      return fake.seq;
    },
    // A frame as given, for the tests of what the page drops.
    sendRaw(data) {
      broadcast(data);
    },
    setState(changes) {
      Object.assign(fake.state, changes);
      broadcast(JSON.stringify(fake.state));
    },
    write(text) {
      const bytes = Buffer.isBuffer(text) ? text : Buffer.from(text);
      fake.consoleText = Buffer.concat([fake.consoleText, bytes]);
      broadcast(Buffer.concat([Buffer.from('T'), bytes]));
    },
    // Waits until some message sent by a page passes the test, which gets
    // each one; resolves to it.
    waitForMessage(test, timeoutMs = 10000) {
      return waitFor(() => fake.received.find(test), timeoutMs, 'a message from the page');
    },
    waitForConnections(n, timeoutMs = 10000) {
      return waitFor(() => (fake.connections >= n ? true : undefined), timeoutMs, `${n} connections`);
    },
    dropClients() {
      for (const ws of fake.clients) ws.terminate();
    },
    async close() {
      for (const ws of fake.clients) ws.terminate();
      await new Promise((resolve) => server.close(resolve));
    },
  });

  function waitFor(find, timeoutMs, what) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = find();
        if (found === undefined) return false;
        clearTimeout(timer);
        resolve(found);
        return true;
      };
      const timer = setTimeout(() => {
        fake.waiters = fake.waiters.filter((w) => w !== check);
        reject(new Error(`timed out waiting for ${what}; the page sent: ${JSON.stringify(fake.received.slice(-20))}`));
      }, timeoutMs);
      if (!check()) fake.waiters.push(check);
    });
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const fake = await startFakeServer({ log: (m) => console.log('page:', m) });
  fake.show(makePicture(160, 100, PALETTE, (x, y) => ((x >> 3) + (y >> 3)) % 16));
  fake.setState({ status: 'vel: locator', cross: [[80, 50]] });
  fake.write('vel> \x1b[1mhello\x1b[0m\n');
  console.log(`page at ${fake.url}`);
}
