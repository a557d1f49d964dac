// Runs the page in a real Chromium for the tests: finds and launches the
// browser, starts the built program with its browser view and reads where
// the view is, and offers what a test does with the page (waits for a frame
// or a state, the picture's pixels as shown, typing, clicking).
import { spawn } from 'node:child_process';
import { accessSync, constants, readdirSync, readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';
import WebSocket from 'ws';

export const CHROMIUM_FLAGS = [
  '--headless',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// VEL_CHROMIUM, else chromium (or chromium-browser) on the PATH; null when
// there is none.
export function findChromium() {
  if (process.env.VEL_CHROMIUM) return executable(process.env.VEL_CHROMIUM) ? process.env.VEL_CHROMIUM : null;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (dir !== '' && executable(join(dir, name))) return join(dir, name);
    }
  }
  return null;
}

// The browser, headless. Playwright gives each launch a profile of its own
// in a fresh temporary folder (removed at close), and passes --no-sandbox.
export async function launchBrowser() {
  const executablePath = findChromium();
  if (executablePath === null) throw new Error('no chromium: put it on the PATH or name it in VEL_CHROMIUM');
  return chromium.launch({ executablePath, headless: true, args: CHROMIUM_FLAGS });
}

// A page at url in a context of its own; what it logs and throws is kept in
// page.velLog, for a failing test to show. beforeLoad(page) runs before the
// page is loaded, to watch what it does from its start.
export async function openPage(browser, url, { ratio = 1, width = 800, height = 600, beforeLoad } = {}) {
  const context = await browser.newContext({ deviceScaleFactor: ratio, viewport: { width, height }, acceptDownloads: true });
  const page = await context.newPage();
  page.velLog = [];
  page.on('console', (m) => page.velLog.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => page.velLog.push(`error: ${e.message}`));
  if (beforeLoad) beforeLoad(page);
  await page.goto(url);
  return page;
}

// Waits until the page's socket to the program is open.
export async function waitForSocket(page, timeout = 10000) {
  await page.waitForFunction(() => window.velPage?.socket?.readyState === 1, null, { timeout });
}

// Waits until the page has shown frame `seq` (or a later one).
export async function waitForSeq(page, seq, timeout = 10000) {
  await page.waitForFunction((n) => Number(document.getElementById('picture').dataset.seq ?? 0) >= n, seq, { timeout });
}

// Waits until the status line says `text` (a string or a RegExp source).
export async function waitForStatus(page, text, timeout = 10000) {
  const pattern = text instanceof RegExp ? text.source : null;
  await page.waitForFunction(
    ([t, p]) => {
      const s = document.getElementById('status').textContent;
      return p !== null ? new RegExp(p).test(s) : s === t;
    },
    [text instanceof RegExp ? null : text, pattern],
    { timeout },
  );
}

// The picture as shown, crosshairs and all, in device pixels:
// {width, height, data} with data RGBA bytes.
export async function pictureRgba(page) {
  const png = PNG.sync.read(await page.locator('#picture').screenshot({ scale: 'device', animations: 'disabled' }));
  return { width: png.width, height: png.height, data: png.data };
}

// A PNG file's pixels, as pictureRgba gives them.
export function decodePng(bytes) {
  const png = PNG.sync.read(bytes);
  return { width: png.width, height: png.height, data: png.data };
}

export async function typeCommand(page, text) {
  await page.locator('#command').click();
  await page.locator('#command').fill(text);
  await page.keyboard.press('Enter');
}

// Where picture pixel x, y is on the page (its middle), in CSS pixels.
export async function pixelPosition(page, x, y) {
  return page.evaluate(
    ([px, py]) => {
      const c = document.getElementById('picture');
      const r = c.getBoundingClientRect();
      const p = window.velPage.screen.picture;
      return [r.left + ((px + 0.5) * r.width) / p.width, r.top + ((py + 0.5) * r.height) / p.height];
    },
    [x, y],
  );
}

// A click at picture pixel x, y: button 'left', 'middle' or 'right',
// modifiers a list of 'Shift', 'Control'.
export async function clickPicture(page, x, y, { button = 'left', modifiers = [] } = {}) {
  const [cx, cy] = await pixelPosition(page, x, y);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(cx, cy, { button });
  for (const m of modifiers) await page.keyboard.up(m);
}

// The built program (VEL_BINARY, or binary) with its browser view: args after
// `-d browser`, stdin written and left open unless closeStdin. Resolves once
// it says where the view is: {child, url, stderr()}, or {child, noView}
// with what it said instead when it has no browser view.
export function startProgram(args = [], { stdin = '', closeStdin = false, env = {}, cwd, timeoutMs = 15000, binary = process.env.VEL_BINARY } = {}) {
  if (!binary) throw new Error('VEL_BINARY names no program');
  const child = spawn(binary, ['-d', 'browser', ...args], { cwd, env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  let stdout = '';
  child.stdout.on('data', (d) => (stdout += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  if (stdin !== '') child.stdin.write(stdin);
  if (closeStdin) child.stdin.end();
  const result = (more) => ({ child, exited, stderr: () => stderr, stdout: () => stdout, ...more });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no view line from ${binary} in ${timeoutMs} ms; it said: ${stderr}`)), timeoutMs);
    const look = () => {
      const view = /^vel: view at (http:\/\/\S+)$/m.exec(stderr);
      const none = /^vel: no browser view[^\n]*$/m.exec(stderr);
      if (view === null && none === null) return false;
      clearTimeout(timer);
      resolve(result(view !== null ? { url: view[1] } : { noView: none[0] }));
      return true;
    };
    child.stderr.on('data', (d) => {
      stderr += d;
      look();
    });
    exited.then(() => {
      if (!look()) {
        clearTimeout(timer);
        reject(new Error(`${binary} ended before a view line; it said: ${stderr}`));
      }
    });
  });
}

// Stops a program started by startProgram, if it is still running.
export async function stopProgram(run) {
  if (run.child.exitCode === null && run.child.signalCode === null) run.child.kill('SIGTERM');
  return run.exited;
}

// Waits until what the program wrote on `stream` ('stdout' or 'stderr') so
// far passes test(text), and resolves to that text; rejects when the
// program ends or the time is up first.
export function waitForOutput(run, stream, test, timeoutMs = 10000) {
  const text = () => (stream === 'stdout' ? run.stdout() : run.stderr());
  return new Promise((resolve, reject) => {
    let settled = false;
    const finish = (error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      run.child[stream].off('data', look);
      if (error) reject(new Error(`${error}; ${stream} has: ${text().slice(-2000)}`));
      else resolve(text());
    };
    // After the harness's own listener has taken in what came.
    const look = () => setImmediate(() => test(text()) && finish());
    const timer = setTimeout(() => finish(`not seen on ${stream} in ${timeoutMs} ms`), timeoutMs);
    run.child[stream].on('data', look);
    const drained = () => new Promise((r) => (run.child[stream].readableEnded ? r() : run.child[stream].once('end', r)));
    run.exited.then(drained).then(() => (test(text()) ? finish() : finish('the program ended first')));
    look();
  });
}

// A WebSocket of the program's view as a page's, not a browser's: origin
// the Origin header it sends (the page's own when undefined). Resolves once
// it is open, or rejects with the status of a refused upgrade.
export function openSocket(run, { origin } = {}) {
  const at = new URL(run.url);
  const socket = new WebSocket(`ws://${at.host}/ws${at.search}`, 'vel', { origin: origin ?? `http://${at.host}` });
  return new Promise((resolve, reject) => {
    socket.once('open', () => resolve(socket));
    socket.once('unexpected-response', (request, response) => {
      reject(Object.assign(new Error(`upgrade refused: ${response.statusCode}`), { status: response.statusCode }));
      request.destroy();
    });
    socket.once('error', reject);
  });
}

// Closes a socket from openSocket and waits until it is closed.
export function closeSocket(socket) {
  if (socket.readyState === WebSocket.CLOSED) return Promise.resolve();
  return new Promise((resolve) => {
    socket.once('close', resolve);
    socket.close();
  });
}

// What the kernel says of a running program: its peak resident memory in
// bytes, its open descriptors, whether a sanitizer's runtime is in it.
export function peakMemory(pid) {
  const kb = /^VmHWM:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return kb === null ? null : Number(kb[1]) * 1024;
}

export function descriptorCount(pid) {
  return readdirSync(`/proc/${pid}/fd`).length;
}

// ASan and TSan multiply the program's memory: a bound on it holds only
// without them (their runtimes are linked in, or the binary is under a
// sanitizer's build folder).
export function sanitized(pid) {
  if (/(^|\/)build-(asan|tsan)\//.test(process.env.VEL_BINARY ?? '')) return true;
  return /lib[at]san/.test(readFileSync(`/proc/${pid}/maps`, 'utf8'));
}

// Why the end-to-end tests cannot run, or false: no program, no browser, or
// a program without a browser view (asked once, by starting it).
export async function viewSkip() {
  if (!process.env.VEL_BINARY) return 'VEL_BINARY names no program';
  if (findChromium() === null) return 'no chromium';
  const dir = await mkdtemp(join(tmpdir(), 'vel-browser-'));
  try {
    const run = await startProgram([], { cwd: dir, closeStdin: true });
    await stopProgram(run);
    return run.noView !== undefined ? `the program has no browser view: ${run.noView}` : false;
  } catch (e) {
    return `the program gave no view line: ${e.message}`;
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
