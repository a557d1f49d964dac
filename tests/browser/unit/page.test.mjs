// The page's pure parts, without a browser: frames read and applied in
// order, the shrink and scale of the picture, the marks laid over it, keys,
// the history and the plain console.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { deflateSync } from 'node:zlib';

import { encodeFrame, makePicture, PALETTE } from '../frames.mjs';
import {
  chooseScale,
  downloadLabel,
  FrameApplier,
  History,
  keyCode,
  markOverlay,
  parseFrame,
  picturePoint,
  PlainConsole,
  RateLimit,
  shrink,
  socketUrl,
  unpackNibbles,
} from '../../../share/browser/page.js';

const picture = makePicture(5, 3, PALETTE, (x, y) => x + 5 * y);

describe('frames', () => {
  test('are read with their palette and rectangles', () => {
    const f = parseFrame(encodeFrame({ seq: 7, picture, whole: true }));
    assert.equal(f.whole, true);
    assert.equal(f.seq, 7);
    assert.deepEqual([f.width, f.height], [5, 3]);
    assert.deepEqual([...f.palette], PALETTE);
    assert.deepEqual(f.rects.map((r) => [r.x, r.y, r.w, r.h]), [[0, 0, 5, 3]]);
    const d = parseFrame(encodeFrame({ seq: 8, picture, rects: [{ x: 1, y: 1, w: 2, h: 2 }, { x: 4, y: 0, w: 1, h: 3 }] }));
    assert.equal(d.whole, false);
    assert.equal(d.palette, null);
    assert.deepEqual(d.rects.map((r) => [r.x, r.y, r.w, r.h]), [[1, 1, 2, 2], [4, 0, 1, 3]]);
  });

  test('that are malformed are refused', () => {
    const good = encodeFrame({ seq: 1, picture, whole: true });
    const cases = {
      'not a frame': Buffer.from('T hello'),
      'cut short in the header': good.subarray(0, 8),
      'cut short in the palette': good.subarray(0, 30),
      'cut short in the data': good.subarray(0, good.length - 1),
      'bytes left over': Buffer.concat([good, Buffer.from([0])]),
      'a rectangle outside the picture': encodeFrame({ seq: 1, picture, rects: [{ x: 4, y: 0, w: 2, h: 1, data: Buffer.alloc(0) }] }),
      'a picture of no size': encodeFrame({ seq: 1, picture: { ...picture, width: 0 }, rects: [] }),
    };
    for (const [name, bytes] of Object.entries(cases)) assert.equal(parseFrame(bytes), null, name);
  });

  test('unpack two pixels a byte, the left in the high nibble, rows padded to a byte', () => {
    assert.deepEqual([...unpackNibbles(Uint8Array.from([0x12, 0x30, 0x45, 0x60]), 3, 2)], [1, 2, 3, 4, 5, 6]);
    assert.deepEqual([...unpackNibbles(Uint8Array.from([0xab, 0xcd]), 4, 1)], [10, 11, 12, 13]);
  });
});

describe('frames applied in order', () => {
  const all = (p) => [{ x: 0, y: 0, w: p.width, h: p.height }];
  const other = makePicture(5, 3, PALETTE, () => 9);
  const indices = (applier) => [...applier.picture.indices];

  test('take a whole picture, then changes onto the frame before each', async () => {
    const a = new FrameApplier();
    assert.notEqual(await a.take(encodeFrame({ seq: 3, picture, whole: true })), null);
    assert.deepEqual(indices(a), [...picture.indices]);
    const change = await a.take(encodeFrame({ seq: 4, picture: other, rects: [{ x: 1, y: 1, w: 3, h: 1 }] }));
    assert.deepEqual(change.rects.map((r) => [r.x, r.y, r.w, r.h]), [[1, 1, 3, 1]]);
    assert.deepEqual(indices(a), [0, 1, 2, 3, 4, 5, 9, 9, 9, 9, 10, 11, 12, 13, 14]);
    assert.equal(a.picture.seq, 4);
  });

  test('drop a change that skips a frame, and every change after it until a whole picture', async () => {
    const a = new FrameApplier();
    await a.take(encodeFrame({ seq: 1, picture, whole: true }));
    assert.equal(await a.take(encodeFrame({ seq: 3, picture: other, rects: all(other) })), null);
    assert.equal(await a.take(encodeFrame({ seq: 4, picture: other, rects: all(other) })), null);
    assert.deepEqual(indices(a), [...picture.indices]);
    assert.notEqual(await a.take(encodeFrame({ seq: 9, picture: other, whole: true })), null);
    assert.notEqual(await a.take(encodeFrame({ seq: 10, picture, rects: all(picture) })), null);
    assert.deepEqual(indices(a), [...picture.indices]);
  });

  test('drop changes before any whole picture, of another size, or whose data is bad', async () => {
    const a = new FrameApplier();
    assert.equal(await a.take(encodeFrame({ seq: 1, picture, rects: all(picture) })), null);
    await a.take(encodeFrame({ seq: 1, picture, whole: true }));
    const wider = makePicture(6, 3, PALETTE, () => 1);
    assert.equal(await a.take(encodeFrame({ seq: 2, picture: wider, rects: [{ x: 0, y: 0, w: 1, h: 1 }] })), null);
    const bad = { 'not zlib': Buffer.from('nonsense'), 'too little': deflateSync(Buffer.alloc(2)), 'too much': deflateSync(Buffer.alloc(9)) };
    for (const [name, data] of Object.entries(bad)) {
      await a.take(encodeFrame({ seq: 5, picture, whole: true }));
      assert.equal(await a.take(encodeFrame({ seq: 6, picture, rects: [{ x: 0, y: 0, w: 5, h: 1, data }] })), null, name);
      assert.equal(a.waitingForKey, true, name);
    }
  });

  test('are applied one after the other even when taken at once', async () => {
    const a = new FrameApplier();
    const results = await Promise.all([
      a.take(encodeFrame({ seq: 1, picture, whole: true })),
      a.take(encodeFrame({ seq: 2, picture: other, rects: [{ x: 0, y: 0, w: 1, h: 1 }] })),
      a.take(encodeFrame({ seq: 3, picture: other, rects: [{ x: 4, y: 2, w: 1, h: 1 }] })),
    ]);
    assert.ok(results.every((r) => r !== null));
    assert.equal(a.picture.indices[0], 9);
    assert.equal(a.picture.indices[14], 9);
  });

  test('keep the palette until a frame brings another', async () => {
    const a = new FrameApplier();
    await a.take(encodeFrame({ seq: 1, picture, whole: true }));
    const recoloured = { ...picture, palette: Uint32Array.from(PALETTE, (c) => c ^ 0x0f0f0f) };
    await a.take(encodeFrame({ seq: 2, picture: recoloured, rects: [], palette: true }));
    await a.take(encodeFrame({ seq: 3, picture, whole: true, palette: false }));
    assert.equal(a.picture.palette[1], PALETTE[1] ^ 0x0f0f0f);
  });
});

describe('the picture shrunk', () => {
  const W = 0xffffff, K = 0x000000, R = 0xff0000, G = 0x00ff00, P = 0xfefefe;

  test('keeps in each box the colour farthest from the background', () => {
    // A line one pixel wide in each box survives; a near-white one loses to black.
    const src = Uint32Array.from([W, W, W, W, W, R, W, W, W, W, W, K, P, W, W, W]);
    assert.deepEqual([...shrink(src, 4, 4, W, 2, 2)], [R, W, P, K]);
  });

  test('gives a tie to the box\'s first pixel and splits the source with nothing left over', () => {
    assert.deepEqual([...shrink(Uint32Array.from([R, G, G, R]), 2, 2, W, 1, 1)], [R]);
    // Five columns into two boxes: 0 and 1, then 2 to 4; the last column counts.
    assert.deepEqual([...shrink(Uint32Array.from([W, W, W, W, K]), 5, 1, W, 2, 1)], [W, K]);
  });
});

describe('the scale', () => {
  test('is the largest whole one the space holds, in device pixels, else a shrink of the same shape', () => {
    const cases = [
      // width, height, space, ratio -> scale, device size
      [[640, 480, 640, 480, 1], [1, 640, 480]],
      [[640, 480, 1279, 1000, 1], [1, 640, 480]],
      [[640, 480, 1280, 960, 1], [2, 1280, 960]],
      [[640, 480, 640, 480, 2], [2, 1280, 960]],
      [[640, 480, 2000, 500, 1], [1, 640, 480]],
      [[100, 50, 1000, 1000, 1.5], [15, 1500, 750]],
      [[640, 480, 320, 1000, 1], [0, 320, 240]],
      [[640, 480, 1000, 120, 1], [0, 160, 120]],
      [[640, 480, 0, 0, 1], [0, 1, 1]],
    ];
    for (const [[w, h, sw, sh, r], want] of cases) {
      const got = chooseScale(w, h, sw, sh, r);
      assert.deepEqual([got.scale, got.width, got.height], want, JSON.stringify([w, h, sw, sh, r]));
    }
  });

  test('maps a point of the shown picture to its pixel, held within it', () => {
    assert.deepEqual(picturePoint(0, 0, 200, 100, 100, 50), [0, 0]);
    assert.deepEqual(picturePoint(3.9, 1.99, 200, 100, 100, 50), [1, 0]);
    assert.deepEqual(picturePoint(199.9, 99.9, 200, 100, 100, 50), [99, 49]);
    assert.deepEqual(picturePoint(-5, 300, 200, 100, 100, 50), [0, 49]);
    assert.deepEqual(picturePoint(10, 10, 50, 25, 100, 50), [20, 20]);
  });
});

describe('the marks over the picture', () => {
  const at = (flips, w, x, y) => flips[y * w + x];

  test('invert a crosshair\'s row and column, its centre once, and undo where two cross', () => {
    const one = markOverlay(5, 5, [[1, 2]], null);
    assert.equal(one.reduce((a, b) => a + b), 9);
    assert.equal(at(one, 5, 1, 2), 1);
    const two = markOverlay(5, 5, [[1, 2], [3, 4]], null);
    assert.equal(at(two, 5, 1, 4), 0);
    assert.equal(at(two, 5, 3, 2), 0);
    assert.equal(at(two, 5, 3, 4), 1);
  });

  test('with a shape, invert each pixel once however many lines meet there', () => {
    const flips = markOverlay(5, 5, [[2, 2]], { path: [0, 0, 4, 4], closed: false, circle: null });
    assert.deepEqual([...flips].every((f) => f === 0 || f === 1), true);
    assert.equal(at(flips, 5, 2, 2), 1);
    assert.equal(at(flips, 5, 4, 4), 1);
    assert.equal(at(flips, 5, 3, 1), 0);
    const circle = markOverlay(9, 9, [], { path: [], closed: false, circle: [4, 4, 3] });
    assert.deepEqual([at(circle, 9, 7, 4), at(circle, 9, 4, 1), at(circle, 9, 4, 4)], [1, 1, 0]);
    const closed = markOverlay(5, 5, [], { path: [0, 0, 4, 0, 4, 4], closed: true, circle: null });
    assert.equal(at(closed, 5, 2, 2), 1);
  });

  test('leave out what is not a point or lies far outside', () => {
    const flips = markOverlay(4, 4, [[1], 'x', [1e9, 1], [1, 1]], { path: [0, 0, 1e9, 0], closed: 'yes', circle: [1, 1, -1] });
    assert.equal(flips.reduce((a, b) => a + b), 7);
  });
});

describe('keys', () => {
  test('are the program\'s codes, or 0 for those left to the browser', () => {
    const cases = [
      [{ key: 'a' }, 97],
      [{ key: 'A', shiftKey: true }, 65],
      [{ key: ' ' }, 32],
      [{ key: '~' }, 126],
      [{ key: 'Enter' }, 13],
      [{ key: 'Escape' }, 27],
      [{ key: 'Backspace' }, 8],
      [{ key: 'Tab' }, 9],
      [{ key: 'Delete' }, 127],
      [{ key: 'ArrowLeft' }, 256],
      [{ key: 'ArrowDown' }, 259],
      [{ key: 'F1' }, 272],
      [{ key: 'F10' }, 281],
      [{ key: 'c', ctrlKey: true }, 3],
      [{ key: 'Z', ctrlKey: true, shiftKey: true }, 26],
      [{ key: 'F11' }, 0],
      [{ key: 'é' }, 0],
      [{ key: 'Shift' }, 0],
      [{ key: '1', ctrlKey: true }, 0],
      [{ key: 'a', altKey: true }, 0],
      [{ key: 'a', metaKey: true }, 0],
    ];
    for (const [e, want] of cases) assert.equal(keyCode(e), want, JSON.stringify(e));
  });
});

describe('the command line\'s history', () => {
  test('walks back and forth, keeping the line being typed', () => {
    const h = new History();
    h.add('one');
    h.add('two');
    h.add('two');
    h.add('');
    assert.equal(h.step(-1, 'typing'), 'two');
    assert.equal(h.step(-1, 'two'), 'one');
    assert.equal(h.step(-1, 'one'), null);
    assert.equal(h.step(1, 'one'), 'two');
    assert.equal(h.step(1, 'two'), 'typing');
    assert.equal(h.step(1, 'typing'), null);
  });
});

describe('the plain console', () => {
  test('leaves out escape sequences, even split between pieces, and follows returns and backspaces', () => {
    const c = new PlainConsole();
    c.feed('a\x1b[1');
    c.feed(';31mb\x1b[0m\x1b]0;ti');
    c.feed('tle\x07c\x1b(Bd\x1b]2;x\x1b\\e\n');
    assert.equal(c.text, 'abcde\n');
    c.feed('vel> lin\x08\x08ne\r\nnext\rover\x07\x01\n');
    assert.equal(c.text, 'abcde\nvel> lne\nover\n');
    c.reset();
    assert.equal(c.feed('x'), 'x');
  });

  test('keeps only its last characters', () => {
    const c = new PlainConsole(10);
    c.feed('0123456789abcdef');
    assert.equal(c.text, '6789abcdef');
  });
});

describe('the rest', () => {
  test('the socket carries the page\'s token, or none', () => {
    assert.equal(socketUrl({ protocol: 'http:', host: '127.0.0.1:8080', search: '?token=a-b.c' }), 'ws://127.0.0.1:8080/ws?token=a-b.c');
    assert.equal(socketUrl({ protocol: 'https:', host: 'h', search: '' }), 'wss://h/ws');
  });

  test('the session\'s lines are offered as the command file', () => {
    assert.equal(downloadLabel('session.vel'), 'Command file');
    assert.equal(downloadLabel('house.pdf'), 'house.pdf');
  });

  test('the rate kept stays within the burst and refills with time', () => {
    let now = 0;
    const r = new RateLimit(100, 3, () => now);
    assert.deepEqual([r.take(), r.take(), r.take(), r.take()], [true, true, true, false]);
    now += 10;
    assert.deepEqual([r.take(), r.take()], [true, false]);
  });
});
