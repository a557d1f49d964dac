// The browser view's figures, in headless Chromium on loopback:
//   - the time from an `upd` written to the program to the frame shown in a
//     page (median and 90th percentile of 100), the frame's bytes for that
//     one-line change, and the whole picture's bytes at 1024x768;
//   - the frames and bytes a page is sent while the 100k benchmark file
//     draws;
//   - the drawing time of that file with one page watching against no view.
// Usage: node bench/browser/figures.mjs [--runs N]   (from the top of the
// checkout, after scripts/test.sh or npm ci --prefix tests/browser; the
// program is build/vel, or VEL_BINARY)
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';

import { launchBrowser, openPage, startProgram, stopProgram, waitForSeq } from '../../tests/browser/harness.mjs';

const top = resolve(new URL('../..', import.meta.url).pathname);
const binary = process.env.VEL_BINARY ?? join(top, "build/vel");
process.env.VEL_BINARY = binary;
const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 5;
const bigFile = join(top, 'build/bench/mixed-100k.vel');
if (!existsSync(bigFile)) {
  console.error(`no ${bigFile}: run bench/run.sh once, or python3 bench/generate.py 100000 ${bigFile}`);
  process.exit(2);
}

const now = () => performance.timeOrigin + performance.now();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.9)];
const ms = (x) => x.toFixed(2);

// Every frame a page is sent: its bytes and the wall time it came.
function countFrames(page) {
  const frames = [];
  page.on('websocket', (ws) =>
    ws.on('framereceived', ({ payload }) => {
      if (typeof payload !== 'string' && payload[0] === 0x46) frames.push({ bytes: payload.length, at: now() });
    }),
  );
  return frames;
}

// Records, in the page, when each frame was put on the canvas and when the
// next animation frame after it came (the picture shown).
async function recordShown(page) {
  await page.evaluate(() => {
    window.velShown = [];
    const picture = document.getElementById('picture');
    new MutationObserver(() => {
      const seq = Number(picture.dataset.seq);
      const applied = performance.timeOrigin + performance.now();
      requestAnimationFrame(() => window.velShown.push({ seq, applied, shown: performance.timeOrigin + performance.now() }));
    }).observe(picture, { attributes: true, attributeFilter: ['data-seq'] });
  });
}

// Resolves when the program's standard output has printed `count` prompts.
function prompts(run, count) {
  return new Promise((resolvePrompt) => {
    const look = () => {
      if ((run.stdout().match(/\* /g) ?? []).length >= count) {
        run.child.stdout.off('data', look);
        resolvePrompt(now());
      }
    };
    run.child.stdout.on('data', look);
    look();
  });
}

async function latency(browser, dir) {
  const run = await startProgram(['-o', join(dir, 'latency.png')], { cwd: dir });
  try {
    const page = await openPage(browser, run.url, { width: 1100, height: 1100 });
    const frames = countFrames(page);
    run.child.stdin.write('ope 1\nupd\n');
    await waitForSeq(page, 1);
    await recordShown(page);
    const applied = [];
    const shown = [];
    const bytes = [];
    for (let i = 0; i < 100; ++i) {
      const before = await page.evaluate(() => Number(document.getElementById('picture').dataset.seq));
      const sent = frames.length;
      const y = 1000 + i * 300;
      const t0 = now();
      run.child.stdin.write(`lin 1000,${y} 31000,${y + 5000}\nupd\n`);
      await page.waitForFunction((s) => window.velShown.some((e) => e.seq > s), before);
      const e = await page.evaluate((s) => window.velShown.find((x) => x.seq > s), before);
      applied.push(e.applied - t0);
      shown.push(e.shown - t0);
      bytes.push(frames.slice(sent).reduce((n, f) => n + f.bytes, 0));
      await new Promise((r) => setTimeout(r, 50)); // past the frame interval, so each change is a frame of its own
    }
    // The whole picture: what a page that comes now is sent first.
    const late = await openPage(browser, run.url, { width: 1100, height: 1100 });
    const lateFrames = countFrames(late);
    await late.reload();
    await late.waitForFunction(() => Number(document.getElementById('picture').dataset.seq ?? 0) > 0);
    return { applied, shown, bytes, whole: lateFrames[0]?.bytes };
  } finally {
    run.child.stdin.end();
    await stopProgram(run);
  }
}

async function bigFileWatched(browser, dir) {
  const run = await startProgram(['-o', join(dir, 'watched.png')], { cwd: dir });
  try {
    const page = await openPage(browser, run.url, { width: 1100, height: 1100 });
    const frames = countFrames(page);
    await page.reload();
    await page.waitForFunction(() => document.getElementById('picture') !== null);
    await prompts(run, 1);
    await new Promise((r) => setTimeout(r, 200));
    const from = frames.length;
    const t0 = now();
    const done = prompts(run, 2);
    run.child.stdin.write(`loa ${bigFile}\n`);
    const t1 = await done;
    await new Promise((r) => setTimeout(r, 300)); // the last frame after the prompt
    const sent = frames.slice(from);
    return { seconds: (t1 - t0) / 1000, frames: sent.length, bytes: sent.reduce((n, f) => n + f.bytes, 0) };
  } finally {
    run.child.stdin.end();
    await stopProgram(run);
  }
}

async function bigFileAlone(dir) {
  const child = spawn(binary, ['-d', 'none', '-o', join(dir, 'alone.png')], { cwd: dir, stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const run = { child, stdout: () => out };
  await prompts(run, 1);
  const t0 = now();
  const done = prompts(run, 2);
  child.stdin.write(`loa ${bigFile}\n`);
  const t1 = await done;
  child.stdin.end();
  await new Promise((r) => child.on('exit', r));
  return (t1 - t0) / 1000;
}

const dir = mkdtempSync(join(tmpdir(), 'vel-browser-figures-'));
const browser = await launchBrowser();
try {
  const l = await latency(browser, dir);
  const watched = [];
  const alone = [];
  for (let i = 0; i < runs; ++i) {
    alone.push(await bigFileAlone(dir));
    watched.push(await bigFileWatched(browser, dir));
  }
  const w = median(watched.map((x) => x.seconds));
  const a = median(alone);
  console.log('| figure | value |');
  console.log('|---|---|');
  console.log(`| upd to frame on the canvas, median / p90 of 100 | ${ms(median(l.applied))} / ${ms(p90(l.applied))} ms |`);
  console.log(`| upd to the next animation frame after it, median / p90 | ${ms(median(l.shown))} / ${ms(p90(l.shown))} ms |`);
  console.log(`| bytes for a one-line change, median (min to max) | ${median(l.bytes)} (${Math.min(...l.bytes)} to ${Math.max(...l.bytes)}) |`);
  console.log(`| bytes for the whole picture at 1024x768 (100 lines drawn) | ${l.whole} |`);
  console.log(`| 100k file: frames a page is sent, bytes (median run) | ${median(watched.map((x) => x.frames))}, ${median(watched.map((x) => x.bytes))} |`);
  console.log(`| 100k file drawn, no view, median of ${runs} | ${a.toFixed(3)} s |`);
  console.log(`| 100k file drawn, one page watching, median of ${runs} | ${w.toFixed(3)} s (${(((w - a) / a) * 100).toFixed(1)}%) |`);
} finally {
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
}
