// The page alone against the fake server: what it shows is the picture sent,
// pixel for pixel, at each whole scale and device pixel ratio, with its
// crosshairs and echo shapes inverted over it as the window does.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startFakeServer } from '../fake_server.mjs';
import { firstDifference, makePicture, PALETTE, scaledRgba } from '../frames.mjs';
import { findChromium, launchBrowser, openPage, pictureRgba, waitForSeq, waitForStatus } from '../harness.mjs';
import { markOverlay } from '../../../share/browser/page.js';

const skip = findChromium() === null ? 'no chromium' : false;

// Every colour, lines one pixel wide, and an odd size.
const picture = makePicture(37, 23, PALETTE, (x, y) => (x === 5 || y === 7 ? 1 : (x + 3 * y) % 16));
const changed = makePicture(37, 23, PALETTE, (x, y) => (x >= 10 && x < 15 && y >= 2 && y < 6 ? 2 : picture.indices[y * 37 + x]));

// The viewport that makes the picture's scale `scale` at a ratio: the
// picture's width sets it, the height leaves room.
const viewport = (scale, ratio) => ({ width: Math.ceil((37 * scale) / ratio) + 2, height: 600 });

describe('the picture', { skip }, () => {
  let browser, fake;
  before(async () => {
    browser = await launchBrowser();
    fake = await startFakeServer();
    fake.show(picture);
  });
  after(async () => {
    await browser?.close();
    await fake?.close();
  });

  for (const [scale, ratio] of [[1, 1], [2, 1], [2, 2], [4, 2], [3, 1]]) {
    test(`is shown exactly at ${scale}x on a device ratio of ${ratio}`, async () => {
      const page = await openPage(browser, fake.url, { ratio, ...viewport(scale, ratio) });
      await waitForSeq(page, fake.seq);
      const shown = await pictureRgba(page);
      assert.equal(firstDifference(shown, scaledRgba(picture, scale)), null, page.velLog.join('\n'));
      await page.context().close();
    });
  }

  test('takes the changed rectangles onto the frame before, palette and all', async () => {
    const page = await openPage(browser, fake.url, viewport(2, 1));
    await waitForSeq(page, fake.seq);
    const seq = fake.show(changed, { rects: [{ x: 10, y: 2, w: 5, h: 4 }] });
    await waitForSeq(page, seq);
    assert.equal(firstDifference(await pictureRgba(page), scaledRgba(changed, 2)), null);
    const palette = [...PALETTE];
    palette[2] = 0x123456;
    const recoloured = { ...changed, palette: Uint32Array.from(palette) };
    const next = fake.show(recoloured, { rects: [], palette: true });
    await waitForSeq(page, next);
    assert.equal(firstDifference(await pictureRgba(page), scaledRgba(recoloured, 2)), null);
    fake.show(picture);
    await page.context().close();
  });

  test('starts afresh from a whole picture of another size, laid out anew', async () => {
    const page = await openPage(browser, fake.url, viewport(2, 1));
    await waitForSeq(page, fake.seq);
    const small = makePicture(12, 9, PALETTE, (x, y) => (x * y) % 16);
    const seq = fake.show(small);
    await waitForSeq(page, seq);
    // 37 * 2 + 2 CSS pixels hold 12 pixels at 6x.
    assert.equal(firstDifference(await pictureRgba(page), scaledRgba(small, 6)), null);
    fake.show(picture);
    await page.context().close();
  });

  test('inverts crosshairs and echo shapes over the picture, and nothing once they go', async () => {
    const page = await openPage(browser, fake.url, viewport(2, 1));
    await waitForSeq(page, fake.seq);
    const cases = [
      { cross: [[5, 7]], overlay: null },
      { cross: [[5, 7], [30, 20]], overlay: null },
      { cross: [[20, 10]], overlay: { path: [2, 2, 30, 3, 20, 18], closed: true, circle: null } },
      { cross: [[20, 10]], overlay: { path: [20, 10], closed: false, circle: [20, 10, 6] } },
      { cross: [], overlay: null },
    ];
    for (const c of cases) {
      fake.setState({ status: `marks ${JSON.stringify(c)}`, ...c });
      await waitForStatus(page, fake.state.status);
      const flips = markOverlay(37, 23, c.cross, c.overlay);
      assert.equal(firstDifference(await pictureRgba(page), scaledRgba(picture, 2, flips)), null, JSON.stringify(c));
    }
    await page.context().close();
  });
});
