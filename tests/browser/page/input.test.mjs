// The page alone against the fake server: what it sends for the pointer,
// the keys and typed lines, and how it takes the end and a lost connection.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startFakeServer } from '../fake_server.mjs';
import { encodeFrame, firstDifference, makePicture, PALETTE, scaledRgba } from '../frames.mjs';
import { clickPicture, findChromium, launchBrowser, openPage, pictureRgba, pixelPosition, typeCommand, waitForSeq, waitForStatus } from '../harness.mjs';

const skip = findChromium() === null ? 'no chromium' : false;
const picture = makePicture(40, 30, PALETTE, (x, y) => (x + y) % 16);

describe('the page', { skip }, () => {
  let browser, fake;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // Each test has a server of its own: what it waits for is its own page's.
  const fresh = async (options = {}, open = { width: 40 * 3 + 10, height: 600 }) => {
    fake = await startFakeServer(options);
    fake.show(picture);
    const page = await openPage(browser, fake.url, open);
    await waitForSeq(page, fake.seq);
    return page;
  };
  const done = async (page) => {
    await page.context().close();
    await fake.close();
  };

  test('sends clicks as presses at the picture pixel, with the button and the modifiers', async () => {
    const page = await fresh();
    const cases = [
      [{ button: 'left' }, 3, 4, 'p 1 3 4 0'],
      [{ button: 'right' }, 39, 29, 'p 3 39 29 0'],
      [{ button: 'middle' }, 0, 0, 'p 2 0 0 0'],
      [{ button: 'left', modifiers: ['Shift'] }, 10, 20, 'p 1 10 20 1'],
      [{ button: 'left', modifiers: ['Control', 'Shift'] }, 11, 21, 'p 1 11 21 3'],
    ];
    for (const [how, x, y, want] of cases) {
      await clickPicture(page, x, y, how);
      await fake.waitForMessage((m) => m === want);
    }
    assert.deepEqual(fake.received.filter((m) => m.startsWith('p ')), cases.map((c) => c[3]));
    // The right click opened no menu: the page still has the keyboard.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'picture-box');
    await done(page);
  });

  test('sends moves in picture pixels, the last of a burst at least', async () => {
    const page = await fresh();
    const [x0, y0] = await pixelPosition(page, 1, 1);
    const [x1, y1] = await pixelPosition(page, 30, 25);
    await page.mouse.move(x0, y0);
    await page.mouse.move(x1, y1, { steps: 20 });
    await fake.waitForMessage((m) => m === 'm 30 25');
    const moves = fake.received.filter((m) => m.startsWith('m '));
    assert.ok(moves.every((m) => /^m \d+ \d+$/.test(m)), moves.join(','));
    await done(page);
  });

  test('sends keys while the picture has the focus, and lines from the command line', async () => {
    const page = await fresh();
    await clickPicture(page, 1, 1);
    const keys = [
      ['a', 'k 97 0'],
      ['Shift+A', 'k 65 1'],
      ['Enter', 'k 13 0'],
      ['Escape', 'k 27 0'],
      ['Backspace', 'k 8 0'],
      ['Delete', 'k 127 0'],
      ['Tab', 'k 9 0'],
      ['ArrowLeft', 'k 256 0'],
      ['Shift+ArrowRight', 'k 257 1'],
      ['ArrowUp', 'k 258 0'],
      ['ArrowDown', 'k 259 0'],
      ['F1', 'k 272 0'],
      ['F10', 'k 281 0'],
      ['Control+c', 'k 3 2'],
      ['Space', 'k 32 0'],
    ];
    for (const [key, want] of keys) {
      await page.keyboard.press(key);
      await fake.waitForMessage((m) => m === want);
    }
    assert.deepEqual(fake.received.filter((m) => m.startsWith('k ')), keys.map((k) => k[1]));
    await typeCommand(page, 'line 0, 0 to 10, 10');
    await fake.waitForMessage((m) => m === 'l line 0, 0 to 10, 10');
    await typeCommand(page, '');
    await fake.waitForMessage((m) => m === 'l ');
    // Keys typed in the command line are its own.
    assert.deepEqual(fake.received.filter((m) => m.startsWith('k ')).length, keys.length);
    // Up and down walk the lines typed.
    await page.keyboard.type('draft');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.inputValue('#command'), 'line 0, 0 to 10, 10');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.inputValue('#command'), 'draft');
    // With the focus nowhere in particular, keys go to the program while the
    // pointer is over the picture, and not once it has left.
    await page.locator('#status').click();
    const [x, y] = await pixelPosition(page, 20, 20);
    await page.mouse.move(x, y);
    await page.keyboard.press('b');
    await fake.waitForMessage((m) => m === 'k 98 0');
    await page.mouse.move(x, 590);
    await page.keyboard.press('c');
    await page.locator('#picture-box').focus();
    await page.keyboard.press('d');
    await fake.waitForMessage((m) => m === 'k 100 0');
    assert.ok(!fake.received.includes('k 99 0'));
    await done(page);
  });

  test('shows the status, and once ended says so, keeps the picture and sends no more', async () => {
    const page = await fresh();
    fake.setState({ status: 'vel: locator' });
    await waitForStatus(page, 'vel: locator');
    fake.setState({ status: 'vel', ended: true });
    await waitForStatus(page, 'the program has ended');
    await fake.close();
    await clickPicture(page, 5, 5);
    assert.ok(await page.isDisabled('#command'));
    assert.equal(firstDifference(await pictureRgba(page), scaledRgba(picture, 3)), null);
    // No connection again, however long it waits for one.
    const before = fake.connections;
    await page.waitForTimeout(1500);
    assert.equal(fake.connections, before);
    assert.ok(!fake.received.some((m) => m.startsWith('p ')), fake.received.join(','));
    await page.context().close();
  });

  test('connects again when the connection is lost, and takes the whole picture sent then', async () => {
    const page = await fresh();
    const other = makePicture(40, 30, PALETTE, (x, y) => (x * y) % 16);
    fake.dropClients();
    fake.picture = other;
    fake.seq += 5;
    await fake.waitForConnections(2);
    await waitForSeq(page, fake.seq);
    assert.equal(firstDifference(await pictureRgba(page), scaledRgba(other, 3)), null);
    await clickPicture(page, 2, 2);
    await fake.waitForMessage((m) => m === 'p 1 2 2 0');
    await done(page);
  });

  test('drops a change that does not follow the frame it holds, and what follows it, until a whole picture', async () => {
    const page = await fresh();
    const a = makePicture(40, 30, PALETTE, () => 2);
    const b = makePicture(40, 30, PALETTE, () => 3);
    const all = [{ x: 0, y: 0, w: 40, h: 30 }];
    fake.sendRaw(encodeFrame({ seq: fake.seq + 2, picture: a, rects: all }));
    fake.sendRaw(encodeFrame({ seq: fake.seq + 3, picture: a, rects: all }));
    // A change whose data is not zlib.
    fake.sendRaw(encodeFrame({ seq: fake.seq + 1, picture: a, rects: [{ x: 0, y: 0, w: 4, h: 4, data: Buffer.from('nonsense') }] }));
    fake.sendRaw(encodeFrame({ seq: fake.seq + 2, picture: a, rects: all }));
    fake.sendRaw(encodeFrame({ seq: fake.seq + 7, picture: b, whole: true }));
    await waitForSeq(page, fake.seq + 7);
    assert.equal(firstDifference(await pictureRgba(page), scaledRgba(b, 3)), null);
    await done(page);
  });
});
