// The built program's input devices and console answered from the page in
// Chromium: a click, the keys typed over the picture and a right click
// answer the locator and the string device as the trace records them; a
// line typed in the page's console draws, and is recorded by `sav`.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  clickPicture,
  launchBrowser,
  openPage,
  startProgram,
  stopProgram,
  typeCommand,
  viewSkip,
  waitForOutput,
  waitForStatus,
} from '../harness.mjs';

const WIDTH = 320;
const HEIGHT = 240;

// The device point at the middle of a pixel, as the program maps the
// pointer (driver/looks/mapping.hpp): pixel cells split 0..32767, y upwards.
const deviceX = (column) => Math.floor(((2 * column + 1) * 32768) / (2 * WIDTH));
const deviceY = (row) => Math.floor(((2 * (HEIGHT - 1 - row) + 1) * 32768) / (2 * HEIGHT));
// The pixel a device point falls in.
const pixelOf = (x, y) => [Math.floor((x * WIDTH) / 32768), HEIGHT - 1 - Math.floor((y * HEIGHT) / 32768)];

// The trace's lines for one opcode: their reply words.
function replies(trace, opcode) {
  return trace
    .split('\n')
    .filter((l) => l.startsWith(`op=${opcode} `))
    .map((l) => {
      const m = / -> intout=([-\d,]*) ptsout=([-\d,]*) /.exec(l);
      const words = (s) => (s === '' ? [] : s.split(',').map(Number));
      return { intout: words(m[1]), ptsout: words(m[2]) };
    });
}

const skip = await viewSkip();

describe('the input devices and the console from the page', { skip, timeout: 60000 }, () => {
  let browser, dir;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  const inDir = async () => {
    dir = await mkdtemp(join(tmpdir(), 'vel-browser-'));
    return { cwd: dir, env: { VEL_SIZE: `${WIDTH}x${HEIGHT}` } };
  };

  test('a click answers the locator with the point under it, typed keys the string, a right click Return', async () => {
    const where = await inDir();
    // A string request between the two locator ones, so that each request
    // is told from the one before by the status line.
    const run = await startProgram(['-t', 'trace.txt'], { ...where, stdin: 'ope 1\ninl\nist 10 1\ninl\n' });
    try {
      const page = await openPage(browser, run.url, { width: 330, height: 700 });
      const left = [100, 50];
      const right = [250, 200];
      await waitForStatus(page, /^vel: locator/);
      await clickPicture(page, ...left);
      await waitForStatus(page, /^vel: text/);
      await page.locator('#picture-box').focus();
      await page.keyboard.type('hello');
      await page.keyboard.press('Enter');
      await waitForStatus(page, /^vel: locator/);
      await clickPicture(page, ...right, { button: 'right' });
      const said = /X = (-?\d+), Y = (-?\d+)\n[^]*X = (-?\d+), Y = (-?\d+)\n/;
      const out = said.exec(await waitForOutput(run, 'stdout', (s) => said.test(s)));
      run.child.stdin.end();
      assert.equal((await run.exited).code, 0, run.stderr());

      const points = [out.slice(1, 3).map(Number), out.slice(3, 5).map(Number)];
      assert.deepEqual(points, [left, right].map(([x, y]) => [deviceX(x), deviceY(y)]));
      assert.deepEqual(points.map(([x, y]) => pixelOf(x, y)), [left, right]);
      const trace = await readFile(join(dir, 'trace.txt'), 'utf8');
      // The locator's reply: the key that ended it, then the point.
      assert.deepEqual(replies(trace, 28), [
        { intout: [32], ptsout: points[0] },
        { intout: [13], ptsout: points[1] },
      ]);
      assert.deepEqual(replies(trace, 31), [{ intout: [...'hello'].map((c) => c.charCodeAt(0)), ptsout: [] }]);
      await page.context().close();
    } finally {
      await stopProgram(run);
      await rm(dir, { recursive: true, force: true });
    }
  });

  test('a line typed in the page draws, and is recorded while a save file is', async () => {
    const where = await inDir();
    const run = await startProgram([], { ...where, stdin: 'ope 1\nupd\n' });
    try {
      const page = await openPage(browser, run.url, { width: 330, height: 700 });
      await page.locator('#picture[data-seq]').waitFor();
      // Across the picture at row 120 (119.99 up from the bottom, 240 high).
      const line = 'lin 0,16383 32767,16383';
      for (const l of ['sav s.vel', line, 'nos', 'qui']) await typeCommand(page, l);
      await waitForStatus(page, 'the program has ended');
      assert.equal((await run.exited).code, 1, run.stderr());
      const saved = await readFile(join(dir, 's.vel'), 'utf8');
      assert.match(saved, new RegExp(`^${line}$`, 'm'));
      assert.doesNotMatch(saved, /^(sav|qui)/m);
      // The page keeps the last picture: the line, black, and nothing else.
      const inked = await page.evaluate(() => {
        const p = window.velPage.screen.picture;
        const rows = new Set();
        let n = 0;
        for (let i = 0; i < p.indices.length; ++i) {
          if (p.indices[i] === 0) continue;
          ++n;
          rows.add(Math.floor(i / p.width));
          if (p.palette[p.indices[i]] !== 0x000000) return 'not black';
        }
        return { n, rows: [...rows] };
      });
      assert.deepEqual(inked, { n: WIDTH, rows: [120] });
      await page.context().close();
    } finally {
      await stopProgram(run);
      await rm(dir, { recursive: true, force: true });
    }
  });
});
