// Runs the page in a real Chromium for the tests: finds and launches the
// browser, starts the built program with its browser view and reads where
// the view is, and offers what a test does with the page (waits for a frame
// or a state, the picture's pixels as shown, typing, clicking).
import { spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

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
// page.velLog, for a failing test to show.
export async function openPage(browser, url, { ratio = 1, width = 800, height = 600 } = {}) {
  const context = await browser.newContext({ deviceScaleFactor: ratio, viewport: { width, height }, acceptDownloads: true });
  const page = await context.newPage();
  page.velLog = [];
  page.on('console', (m) => page.velLog.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => page.velLog.push(`error: ${e.message}`));
  await page.goto(url);
  return page;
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
