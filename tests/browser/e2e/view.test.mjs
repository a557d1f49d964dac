// The built program (VEL_BINARY) with its browser view, in Chromium, as a
// user runs it: the page shows exactly the picture the program writes, at
// 1x and 2x; a click answers the locator; a line typed in the page's console
// runs at the prompt; the end is shown. Skipped while the program says it
// has no browser view.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { firstDifference } from '../frames.mjs';
import {
  clickPicture,
  decodePng,
  launchBrowser,
  openPage,
  pictureRgba,
  startProgram,
  stopProgram,
  typeCommand,
  viewSkip,
  waitForStatus,
} from '../harness.mjs';

const DRAW =
  'ope 1\nfin 1\nfco 2\nbar 1000,1000 20000,12000\nlwi 5\nlco 4\nlin 0,0 32767,32767\nfin 3\nfst 2\nfco 3\n' +
  'cir 24000,22000 6000\ncht 2000\ntex 2000,26000 /Browser\nupd\ninl\n';

const skip = await viewSkip();

describe('the browser view', { skip, timeout: 120000 }, () => {
  let browser, dir;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  const inDir = async () => {
    dir = await mkdtemp(join(tmpdir(), 'vel-browser-'));
    return { cwd: dir, env: { VEL_SIZE: '320x240', VEL_OUTPUT: join(dir, 'picture.png') } };
  };

  test('shows exactly the picture written, at 1x and 2x, and keeps it once the program has ended', async () => {
    const where = await inDir();
    await writeFile(join(dir, 'draw.vel'), DRAW);
    const run = await startProgram(['draw.vel'], { ...where, closeStdin: true });
    try {
      const at1 = await openPage(browser, run.url, { width: 330, height: 700 });
      const at2 = await openPage(browser, run.url, { width: 650, height: 900 });
      await waitForStatus(at1, /^vel: locator/);
      await clickPicture(at1, 100, 100);
      for (const page of [at1, at2]) await waitForStatus(page, 'the program has ended');
      assert.equal((await run.exited).code, 0, run.stderr());
      const png = decodePng(await readFile(join(dir, 'picture.png')));
      assert.equal(firstDifference(await pictureRgba(at1), png), null);
      const shown = await pictureRgba(at2);
      const twice = { width: png.width * 2, height: png.height * 2, data: Buffer.alloc(png.data.length * 4) };
      for (let y = 0; y < twice.height; ++y) {
        for (let x = 0; x < twice.width; ++x) {
          png.data.copy(twice.data, 4 * (y * twice.width + x), 4 * ((y >> 1) * png.width + (x >> 1)), 4 * ((y >> 1) * png.width + (x >> 1)) + 4);
        }
      }
      assert.equal(firstDifference(shown, twice), null);
      await at1.context().close();
      await at2.context().close();
    } finally {
      await stopProgram(run);
      await rm(dir, { recursive: true, force: true });
    }
  });

  test('runs a line typed in the page at the prompt and shows what it drew', async () => {
    const where = await inDir();
    await writeFile(join(dir, 'open.vel'), 'ope 1\n');
    const run = await startProgram(['open.vel'], where);
    try {
      const page = await openPage(browser, run.url, { width: 330, height: 700 });
      await page.locator('#picture[data-seq]').waitFor();
      await typeCommand(page, 'fin 1');
      await typeCommand(page, 'fco 2');
      await typeCommand(page, 'bar 0,0 32767,32767');
      await typeCommand(page, 'upd');
      await page.waitForFunction(() => {
        const p = window.velPage.screen.picture;
        return p !== null && p.palette[p.indices[0]] === 0xff0000;
      }, null, { timeout: 30000 });
      await typeCommand(page, 'qui');
      await waitForStatus(page, 'the program has ended');
      // qui ends the program with status 1, from the page as at the prompt.
      assert.equal((await run.exited).code, 1, run.stderr());
      await page.context().close();
    } finally {
      await stopProgram(run);
      await rm(dir, { recursive: true, force: true });
    }
  });
});
