// The page alone against the fake server: the console through xterm.js or
// as plain text, the exports, and the picture shrunk for a small window.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';

import { startFakeServer } from '../fake_server.mjs';
import { firstDifference, makePicture, PALETTE } from '../frames.mjs';
import { decodePng, findChromium, launchBrowser, openPage, pictureRgba, waitForSeq } from '../harness.mjs';
import { shrink } from '../../../share/browser/page.js';

const skip = findChromium() === null ? 'no chromium' : false;
const picture = makePicture(40, 30, PALETTE, (x, y) => (x + 2 * y) % 16);

// Debian's xterm.js, where it is a stub that a browser cannot run.
const DEBIAN_XTERM = '/usr/share/javascript/xterm';

describe('the console and the exports', { skip }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  const consoleText = (page) =>
    page.evaluate(() => {
      const pre = document.querySelector('#console pre');
      if (pre !== null) return { plain: true, text: pre.textContent };
      const rows = document.querySelector('#console .xterm-rows');
      return { plain: false, text: [...rows.children].map((r) => r.textContent.trimEnd()).join('\n').trimEnd() };
    });

  for (const [name, xtermDir, plain] of [
    ['through xterm.js', undefined, false],
    ['as plain text without xterm.js', null, true],
    ['as plain text when xterm.js does not run', DEBIAN_XTERM, true],
  ]) {
    test(`shows the console ${name}, the tail afresh, then what follows`, async () => {
      const fake = await startFakeServer(xtermDir === undefined ? {} : { xtermDir });
      fake.write('old line\n');
      // A letter split between two messages.
      fake.consoleText = Buffer.concat([Buffer.from('vel> \x1b[1mbold\x1b[0m '), Buffer.from([0xc2])]);
      fake.show(picture);
      const page = await openPage(browser, fake.url);
      await waitForSeq(page, fake.seq).catch((e) => assert.fail(e.message + page.velLog.join('\n')));
      fake.write(Buffer.from([0xa9]));
      fake.write('\x1b]0;title\x07 done\nnext\r\n');
      await page.waitForFunction(() => /next/.test(document.getElementById('console').textContent));
      const shown = await consoleText(page);
      assert.equal(shown.plain, plain, page.velLog.join('\n'));
      assert.equal(shown.text.trimEnd(), 'vel> bold \u00a9 done\nnext');
      // A new connection's tail replaces what the console showed.
      fake.consoleText = Buffer.from('afresh\n');
      fake.dropClients();
      await page.waitForFunction(() => /afresh/.test(document.getElementById('console').textContent));
      assert.equal((await consoleText(page)).text.trimEnd(), 'afresh');
      await page.context().close();
      await fake.close();
    });
  }

  test('offers the picture as a PNG of its own pixels, and each download by name', async () => {
    const fake = await startFakeServer({ downloads: { 1: { name: 'house.pdf', body: '%PDF-' }, 2: { name: 'session.vel', body: 'line 0 0 1 1\n' } } });
    fake.show(picture);
    const page = await openPage(browser, fake.url, { ratio: 2 });
    await waitForSeq(page, fake.seq);
    fake.setState({ downloads: [{ slot: 1, name: 'house.pdf' }, { slot: 2, name: 'session.vel' }] });
    await page.locator('a.download').nth(1).waitFor();
    assert.deepEqual(await page.locator('#exports > *').allTextContents(), ['PNG', 'house.pdf', 'Command file']);
    const [png] = await Promise.all([page.waitForEvent('download'), page.click('#export-png')]);
    const want = { width: 40, height: 30, data: Buffer.alloc(40 * 30 * 4) };
    for (let i = 0; i < 40 * 30; ++i) {
      const c = PALETTE[picture.indices[i]];
      want.data.set([c >> 16, (c >> 8) & 0xff, c & 0xff, 255], 4 * i);
    }
    assert.equal(firstDifference(decodePng(await readFile(await png.path())), want), null);
    const [lines] = await Promise.all([page.waitForEvent('download'), page.click('text=Command file')]);
    assert.equal(lines.suggestedFilename(), 'session.vel');
    assert.equal(await readFile(await lines.path(), 'utf8'), 'line 0 0 1 1\n');
    await page.context().close();
    await fake.close();
  });

  test('shrinks a picture larger than the window as the window does, keeping thin lines', async () => {
    // Lines one pixel wide on the background, every fourth row and column.
    const big = makePicture(400, 300, PALETTE, (x, y) => (x % 4 === 1 || y % 4 === 2 ? 1 + ((x + y) % 15) : 0));
    const fake = await startFakeServer();
    fake.show(big);
    const page = await openPage(browser, fake.url, { width: 150, height: 400 });
    await waitForSeq(page, fake.seq);
    const shown = await pictureRgba(page);
    assert.equal(shown.width, 150);
    const colours = Uint32Array.from(big.indices, (i) => big.palette[i]);
    const small = shrink(colours, 400, 300, big.palette[0], shown.width, shown.height);
    const want = { width: shown.width, height: shown.height, data: Buffer.alloc(small.length * 4) };
    small.forEach((c, i) => want.data.set([c >> 16, (c >> 8) & 0xff, c & 0xff, 255], 4 * i));
    assert.equal(firstDifference(shown, want), null);
    await page.context().close();
    await fake.close();
  });
});
