// The program's side of the page's protocol, for the tests: frames made as
// the browser view makes them, and pictures to send and to compare with.
import { deflateSync } from 'node:zlib';

// A picture: width, height, indices (one colour index a pixel) and palette
// (16 colours as 0xRRGGBB).
export function makePicture(width, height, palette, paint) {
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) for (let x = 0; x < width; ++x) indices[y * width + x] = paint(x, y) & 0x0f;
  return { width, height, indices, palette: Uint32Array.from(palette) };
}

export const PALETTE = [
  0xffffff, 0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0x00ffff, 0xffff00, 0xff00ff, 0xc0c0c0, 0x808080, 0x800000,
  0x008000, 0x000080, 0x008080, 0x808000, 0x800080,
];

// The rectangle's pixels two a byte, the left one in the high nibble.
export function packNibbles(picture, x, y, w, h) {
  const stride = (w + 1) >> 1;
  const out = Buffer.alloc(stride * h);
  for (let r = 0; r < h; ++r) {
    for (let c = 0; c < w; ++c) {
      const v = picture.indices[(y + r) * picture.width + x + c];
      out[r * stride + (c >> 1)] |= c & 1 ? v : v << 4;
    }
  }
  return out;
}

// A frame message: the whole picture (whole) or the rectangles given, with
// the palette when asked. `data` overrides a rectangle's compressed bytes.
export function encodeFrame({ seq, picture, whole = false, palette = whole, rects = null }) {
  const parts = [];
  const head = Buffer.alloc(10);
  head[0] = 0x46;
  head[1] = (whole ? 1 : 0) | (palette ? 2 : 0);
  head.writeUInt32LE(seq, 2);
  head.writeUInt16LE(picture.width, 6);
  head.writeUInt16LE(picture.height, 8);
  parts.push(head);
  if (palette) {
    const p = Buffer.alloc(48);
    for (let i = 0; i < 16; ++i) {
      p[3 * i] = picture.palette[i] >> 16;
      p[3 * i + 1] = (picture.palette[i] >> 8) & 0xff;
      p[3 * i + 2] = picture.palette[i] & 0xff;
    }
    parts.push(p);
  }
  const list = rects ?? [{ x: 0, y: 0, w: picture.width, h: picture.height }];
  const count = Buffer.alloc(2);
  count.writeUInt16LE(list.length, 0);
  parts.push(count);
  for (const r of list) {
    const data = r.data ?? deflateSync(packNibbles(picture, r.x, r.y, r.w, r.h), { level: 1 });
    const h = Buffer.alloc(12);
    h.writeUInt16LE(r.x, 0);
    h.writeUInt16LE(r.y, 2);
    h.writeUInt16LE(r.w, 4);
    h.writeUInt16LE(r.h, 6);
    h.writeUInt32LE(data.length, 8);
    parts.push(h, data);
  }
  return Buffer.concat(parts);
}

// The picture as RGBA bytes at a whole scale, each pixel a scale x scale
// block: what the page must show.
export function scaledRgba(picture, scale = 1, invert = null) {
  const w = picture.width * scale;
  const h = picture.height * scale;
  const out = Buffer.alloc(w * h * 4);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const i = Math.floor(y / scale) * picture.width + Math.floor(x / scale);
      let c = picture.palette[picture.indices[i]];
      if (invert !== null && invert[i]) c ^= 0xffffff;
      const o = 4 * (y * w + x);
      out[o] = c >> 16;
      out[o + 1] = (c >> 8) & 0xff;
      out[o + 2] = c & 0xff;
      out[o + 3] = 255;
    }
  }
  return { width: w, height: h, data: out };
}

// Where two RGBA images differ first, or null when they are the same.
export function firstDifference(a, b) {
  if (a.width !== b.width || a.height !== b.height) return `size ${a.width}x${a.height}, expected ${b.width}x${b.height}`;
  for (let i = 0; i < a.data.length; i += 4) {
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2] || a.data[i + 3] !== b.data[i + 3]) {
      const p = i / 4;
      const got = [...a.data.subarray(i, i + 4)].join(',');
      const want = [...b.data.subarray(i, i + 4)].join(',');
      return `pixel ${p % a.width},${Math.floor(p / a.width)} is ${got}, expected ${want}`;
    }
  }
  return null;
}
