// The browser view's page: shows the program's picture, its crosshairs and
// echo shapes, its console, and sends the pointer, the keys and typed lines
// back. The first half is pure (frames, pixels, scale, keys, text) and is
// exported so that node's test runner can import this file; only the second
// half touches the document, and only when there is one.

// --- What the program sends ---------------------------------------------

export const FRAME_WHOLE = 1;
export const FRAME_PALETTE = 2;
export const MESSAGE_MAX = 1024;
export const MESSAGE_RATE = 200;
export const MESSAGE_BURST = 400;

// Until the program sends its palette: black on white for index 0 and 1,
// then the usual sixteen.
export const DEFAULT_PALETTE = Uint32Array.from([
  0xffffff, 0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0x00ffff, 0xffff00, 0xff00ff, 0xc0c0c0, 0x808080, 0x800000,
  0x008000, 0x000080, 0x008080, 0x808000, 0x800080,
]);

// A frame message read into its parts, the rectangles' data still
// compressed; null when it is not a well-formed frame for the picture it
// says it is (rectangles outside it, a size of nothing, bytes missing or
// left over).
export function parseFrame(message) {
  const bytes = message instanceof Uint8Array ? message : new Uint8Array(message);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 0;
  const need = (n) => at + n <= bytes.length;
  if (!need(12) || bytes[0] !== 0x46) return null;
  const flags = bytes[1];
  const seq = view.getUint32(2, true);
  const width = view.getUint16(6, true);
  const height = view.getUint16(8, true);
  at = 10;
  if (width === 0 || height === 0) return null;
  let palette = null;
  if (flags & FRAME_PALETTE) {
    if (!need(48)) return null;
    palette = new Uint32Array(16);
    for (let i = 0; i < 16; ++i) {
      palette[i] = (bytes[at + 3 * i] << 16) | (bytes[at + 3 * i + 1] << 8) | bytes[at + 3 * i + 2];
    }
    at += 48;
  }
  if (!need(2)) return null;
  const count = view.getUint16(at, true);
  at += 2;
  const rects = [];
  for (let r = 0; r < count; ++r) {
    if (!need(12)) return null;
    const x = view.getUint16(at, true);
    const y = view.getUint16(at + 2, true);
    const w = view.getUint16(at + 4, true);
    const h = view.getUint16(at + 6, true);
    const n = view.getUint32(at + 8, true);
    at += 12;
    if (!need(n) || x + w > width || y + h > height) return null;
    rects.push({ x, y, w, h, data: bytes.subarray(at, at + n) });
    at += n;
  }
  if (at !== bytes.length) return null;
  return { whole: (flags & FRAME_WHOLE) !== 0, seq, width, height, palette, rects };
}

// zlib data inflated to exactly `limit` bytes: more or less, or data that
// does not end well, throws. DecompressionStream is the browser's (and
// node's); written to whole and read whole, it takes a tenth of the time a
// stream read piece by piece takes, which a one-line change's frame of a few
// rectangles felt as 15 ms.
export async function inflate(data, limit) {
  const stream = new DecompressionStream('deflate');
  const writer = stream.writable.getWriter();
  // Bad data fails the read; the writer's own failure says the same.
  Promise.all([writer.write(data), writer.close()]).catch(() => {});
  const out = new Uint8Array(await new Response(stream.readable).arrayBuffer());
  if (out.length > limit) throw new Error('a rectangle inflates to more than its size');
  if (out.length !== limit) throw new Error('a rectangle inflates to less than its size');
  return out;
}

// h rows of (w + 1) / 2 bytes, two pixels a byte, the left one in the high
// nibble, into w * h colour indices.
export function unpackNibbles(packed, w, h) {
  const stride = (w + 1) >> 1;
  const out = new Uint8Array(w * h);
  for (let y = 0; y < h; ++y) {
    const row = y * stride;
    for (let x = 0; x < w; ++x) {
      const b = packed[row + (x >> 1)];
      out[y * w + x] = x & 1 ? b & 0x0f : b >> 4;
    }
  }
  return out;
}

// Whether a frame applies to the picture held: a whole picture always (the
// page starts afresh), a change only onto the frame just before it.
export function frameFits(held, frame) {
  if (frame.whole) return true;
  return held !== null && held.seq + 1 === frame.seq && held.width === frame.width && held.height === frame.height;
}

// Frames, strictly one after the other in the order they came, into the
// picture held: {seq, width, height, indices, palette}. A frame that does not
// fit, or whose data is bad, is dropped, and so is every change after it
// until the next whole picture.
export class FrameApplier {
  constructor(inflateFn = inflate) {
    this.inflate = inflateFn;
    this.picture = null;
    this.palette = DEFAULT_PALETTE;
    this.waitingForKey = false;
    this.queue = Promise.resolve();
  }

  // Resolves to what changed: {picture, rects, paletteChanged, whole}, or
  // null when the frame was dropped.
  take(message) {
    const step = this.queue.then(() => this.apply(message));
    this.queue = step.catch(() => null);
    return step;
  }

  async apply(message) {
    const frame = parseFrame(message);
    if (frame === null || (!frame.whole && (this.waitingForKey || !frameFits(this.picture, frame)))) {
      this.waitingForKey = true;
      return null;
    }
    let rects;
    try {
      rects = await Promise.all(
        frame.rects.map(async (r) => {
          const size = ((r.w + 1) >> 1) * r.h;
          const packed = size === 0 ? new Uint8Array(0) : await this.inflate(r.data, size);
          return { x: r.x, y: r.y, w: r.w, h: r.h, indices: unpackNibbles(packed, r.w, r.h) };
        }),
      );
    } catch {
      this.waitingForKey = true;
      return null;
    }
    const picture = frame.whole
      ? { seq: frame.seq, width: frame.width, height: frame.height, indices: new Uint8Array(frame.width * frame.height) }
      : this.picture;
    for (const r of rects) {
      for (let y = 0; y < r.h; ++y) {
        picture.indices.set(r.indices.subarray(y * r.w, (y + 1) * r.w), (r.y + y) * picture.width + r.x);
      }
    }
    picture.seq = frame.seq;
    if (frame.palette !== null) this.palette = frame.palette;
    picture.palette = this.palette;
    this.picture = picture;
    this.waitingForKey = false;
    return { picture, rects, paletteChanged: frame.palette !== null, whole: frame.whole };
  }
}

// --- How the picture is shown ---------------------------------------------

// How far apart two 0xRRGGBB colours are: the squared distance.
export function colourDistance(a, b) {
  const r = ((a >> 16) & 0xff) - ((b >> 16) & 0xff);
  const g = ((a >> 8) & 0xff) - ((b >> 8) & 0xff);
  const l = (a & 0xff) - (b & 0xff);
  return r * r + g * g + l * l;
}

// The picture shrunk as the window shrinks it: each pixel of the smaller
// picture stands for a box of the larger one's and takes, of the box's
// colours, the one farthest from the background (colour index 0's), so that
// lines one pixel wide and small text stay. The boxes split the source with
// nothing left over; ties go to the box's first pixel in reading order.
export function shrink(src, width, height, background, toWidth, toHeight) {
  const dst = new Uint32Array(toWidth * toHeight);
  for (let dy = 0; dy < toHeight; ++dy) {
    const y0 = Math.floor((dy * height) / toHeight);
    const y1 = Math.floor(((dy + 1) * height) / toHeight);
    for (let dx = 0; dx < toWidth; ++dx) {
      const x0 = Math.floor((dx * width) / toWidth);
      const x1 = Math.floor(((dx + 1) * width) / toWidth);
      let kept = src[y0 * width + x0];
      let farthest = colourDistance(kept, background);
      for (let y = y0; y < y1; ++y) {
        for (let x = x0; x < x1; ++x) {
          const c = src[y * width + x];
          const d = colourDistance(c, background);
          if (d > farthest) {
            farthest = d;
            kept = c;
          }
        }
      }
      dst[dy * toWidth + dx] = kept;
    }
  }
  return dst;
}

// How large the picture is drawn, in device pixels, in a space of
// spaceWidth by spaceHeight CSS pixels: the largest whole scale it fits at,
// each picture pixel then a block of exactly scale device pixels; below 1x,
// the largest size of the picture's shape the space holds (scale 0: shrunk).
export function chooseScale(width, height, spaceWidth, spaceHeight, ratio) {
  const deviceWidth = Math.max(1, Math.floor(spaceWidth * ratio));
  const deviceHeight = Math.max(1, Math.floor(spaceHeight * ratio));
  const scale = Math.min(Math.floor(deviceWidth / width), Math.floor(deviceHeight / height));
  if (scale >= 1) return { scale, width: width * scale, height: height * scale };
  if (deviceWidth * height <= deviceHeight * width) {
    return { scale: 0, width: deviceWidth, height: Math.max(1, Math.floor((height * deviceWidth) / width)) };
  }
  return { scale: 0, width: Math.max(1, Math.floor((width * deviceHeight) / height)), height: deviceHeight };
}

// A point of the shown picture (CSS pixels from its top left corner, its
// shown size cssWidth by cssHeight) as a pixel of the picture, held within.
export function picturePoint(offsetX, offsetY, cssWidth, cssHeight, width, height) {
  const clamp = (v, n) => (v < 0 ? 0 : v >= n ? n - 1 : v);
  return [
    clamp(Math.floor((offsetX * width) / cssWidth), width),
    clamp(Math.floor((offsetY * height) / cssHeight), height),
  ];
}

// Coordinates farther out than this are not drawn, as in the window.
const OVERLAY_REACH = 65536;
const withinReach = (v) => Number.isInteger(v) && v > -OVERLAY_REACH && v < OVERLAY_REACH;

// Which pixels the crosshairs and the echo shape invert (1) and which they
// leave (0), as the window does: with a shape, every pixel of it and of the
// crosshairs is inverted once, however many lines cross there; with only
// crosshairs, each inverts its row and its column, its centre once.
export function markOverlay(width, height, cross, overlay) {
  const flips = new Uint8Array(width * height);
  const mark = (x, y) => {
    if (x >= 0 && x < width && y >= 0 && y < height) flips[y * width + x] = 1;
  };
  const points = Array.isArray(cross) ? cross.filter((c) => Array.isArray(c) && withinReach(c[0]) && withinReach(c[1])) : [];
  if (overlay === null || typeof overlay !== 'object') {
    for (const [cx, cy] of points) {
      if (cy >= 0 && cy < height) for (let x = 0; x < width; ++x) flips[cy * width + x] ^= 1;
      if (cx >= 0 && cx < width) for (let y = 0; y < height; ++y) if (y !== cy) flips[y * width + cx] ^= 1;
    }
    return flips;
  }
  for (const [cx, cy] of points) {
    for (let x = 0; x < width; ++x) mark(x, cy);
    for (let y = 0; y < height; ++y) mark(cx, y);
  }
  const line = (x0, y0, x1, y1) => {
    if (![x0, y0, x1, y1].every(withinReach)) return;
    const dx = Math.abs(x1 - x0), dy = -Math.abs(y1 - y0);
    const sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    let err = dx + dy;
    for (;;) {
      mark(x0, y0);
      if (x0 === x1 && y0 === y1) return;
      const e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  };
  const path = Array.isArray(overlay.path) ? overlay.path : [];
  const n = path.length >> 1;
  for (let i = 0; i + 1 < n; ++i) line(path[2 * i], path[2 * i + 1], path[2 * i + 2], path[2 * i + 3]);
  if (overlay.closed === true && n > 2) line(path[2 * (n - 1)], path[2 * (n - 1) + 1], path[0], path[1]);
  const c = overlay.circle;
  if (Array.isArray(c) && withinReach(c[0]) && withinReach(c[1]) && Number.isInteger(c[2]) && c[2] >= 0 && c[2] < OVERLAY_REACH) {
    const [cx, cy, r] = c;
    let x = r, y = 0, err = 1 - r;
    while (x >= y) {
      for (const [px, py] of [[x, y], [y, x], [-y, x], [-x, y], [-x, -y], [-y, -x], [y, -x], [x, -y]]) mark(cx + px, cy + py);
      ++y;
      if (err < 0) {
        err += 2 * y + 1;
      } else {
        --x;
        err += 2 * (y - x) + 1;
      }
    }
  }
  return flips;
}

// The picture's colours, 0xRRGGBB a pixel.
export function pictureColours(picture) {
  const out = new Uint32Array(picture.width * picture.height);
  for (let i = 0; i < out.length; ++i) out[i] = picture.palette[picture.indices[i] & 0x0f];
  return out;
}

// 0xRRGGBB colours written into RGBA bytes, opaque.
export function writeRgba(colours, rgba) {
  for (let i = 0; i < colours.length; ++i) {
    const c = colours[i];
    rgba[4 * i] = c >> 16;
    rgba[4 * i + 1] = (c >> 8) & 0xff;
    rgba[4 * i + 2] = c & 0xff;
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

// --- What the page sends --------------------------------------------------

export const KEY_LEFT = 256;
export const KEY_F1 = 272;
export const SHIFT = 1;
export const CTRL = 2;

const NAMED_KEYS = {
  Enter: 13,
  Escape: 27,
  Backspace: 8,
  Tab: 9,
  Delete: 127,
  ArrowLeft: 256,
  ArrowRight: 257,
  ArrowUp: 258,
  ArrowDown: 259,
};

// The program's code for a key event ({key, ctrlKey, altKey, metaKey}), or 0
// for a key it does not take (left to the browser): the characters of
// ASCII, the named keys, F1 to F10, and Ctrl with a letter as its control
// character, as the window gives them.
export function keyCode(e) {
  if (e.altKey || e.metaKey) return 0;
  const named = NAMED_KEYS[e.key];
  if (named !== undefined) return named;
  const f = /^F([1-9]|10)$/.exec(e.key);
  if (f !== null) return KEY_F1 + Number(f[1]) - 1;
  if (e.key.length !== 1) return 0;
  const c = e.key.charCodeAt(0);
  if (e.ctrlKey) {
    const lower = e.key.toLowerCase().charCodeAt(0);
    return lower >= 0x61 && lower <= 0x7a ? lower - 0x60 : 0;
  }
  return c >= 0x20 && c < 0x7f ? c : 0;
}

export function modifiers(e) {
  return (e.shiftKey ? SHIFT : 0) | (e.ctrlKey ? CTRL : 0);
}

// The program's button number for a mouse event's button, 0 for others.
export function buttonNumber(button) {
  return button === 0 ? 1 : button === 1 ? 2 : button === 2 ? 3 : 0;
}

export function byteLength(text) {
  return new TextEncoder().encode(text).length;
}

// A message sent only with a token of the bucket, which fills at the rate
// the program takes (less a margin) up to its burst: what the program would
// close the connection for is not sent.
export class RateLimit {
  constructor(rate = MESSAGE_RATE * 0.8, burst = MESSAGE_BURST / 2, now = () => Date.now()) {
    this.rate = rate;
    this.burst = burst;
    this.now = now;
    this.tokens = burst;
    this.last = now();
  }

  take() {
    const t = this.now();
    this.tokens = Math.min(this.burst, this.tokens + ((t - this.last) * this.rate) / 1000);
    this.last = t;
    if (this.tokens < 1) return false;
    this.tokens -= 1;
    return true;
  }
}

// The typed lines, walked with up and down as a shell does: the line being
// typed is kept while walking and comes back below the newest.
export class History {
  constructor(limit = 500) {
    this.lines = [];
    this.limit = limit;
    this.at = 0;
    this.draft = '';
  }

  add(line) {
    if (line !== '' && this.lines[this.lines.length - 1] !== line) this.lines.push(line);
    if (this.lines.length > this.limit) this.lines.shift();
    this.at = this.lines.length;
    this.draft = '';
  }

  // The line to show after up (-1) or down (+1) from `current`, or null.
  step(direction, current) {
    const to = this.at + direction;
    if (to < 0 || to > this.lines.length) return null;
    if (this.at === this.lines.length) this.draft = current;
    this.at = to;
    return to === this.lines.length ? this.draft : this.lines[to];
  }
}

// --- The console without a terminal ---------------------------------------

// The console's text without its escape sequences, fed in pieces as they
// come (a sequence may be split between two): carriage returns start the
// line again, backspaces take a character back, other controls go, and only
// the last `limit` characters are kept.
export class PlainConsole {
  constructor(limit = 200000) {
    this.limit = limit;
    this.text = '';
    this.state = 'text';
    this.returned = false;
  }

  reset() {
    this.text = '';
    this.state = 'text';
    this.returned = false;
  }

  feed(s) {
    let out = this.text;
    let run = '';
    const flush = () => {
      out += run;
      run = '';
    };
    for (const ch of s) {
      const c = ch.codePointAt(0);
      switch (this.state) {
        case 'esc':
          this.state = ch === '[' ? 'csi' : ch === ']' ? 'osc' : c >= 0x20 && c <= 0x2f ? 'escmid' : 'text';
          continue;
        case 'escmid':
          if (c < 0x20 || c > 0x2f) this.state = 'text';
          continue;
        case 'csi':
          if (c >= 0x40 && c <= 0x7e) this.state = 'text';
          continue;
        case 'osc':
          if (c === 0x07) this.state = 'text';
          else if (c === 0x1b) this.state = 'oscesc';
          continue;
        case 'oscesc':
          this.state = ch === '\\' ? 'text' : 'osc';
          continue;
        default:
          break;
      }
      // A carriage return starts the line again once more follows on it.
      if (this.returned && ch !== '\n' && ch !== '\r') {
        flush();
        out = out.slice(0, out.lastIndexOf('\n') + 1);
      }
      this.returned = false;
      if (c === 0x1b) {
        this.state = 'esc';
      } else if (ch === '\n' || ch === '\t' || c >= 0x20) {
        if (c !== 0x7f && !(c >= 0x80 && c < 0xa0)) run += ch;
      } else if (ch === '\r') {
        this.returned = true;
      } else if (ch === '\b') {
        flush();
        if (out.length > 0 && !out.endsWith('\n')) out = out.slice(0, -1);
      }
    }
    flush();
    this.text = out.length > this.limit ? out.slice(out.length - this.limit) : out;
    return this.text;
  }
}

// The label of a download's button: the session's lines are the command file.
export function downloadLabel(name) {
  return /\.vel$/i.test(name) ? 'Command file' : name;
}

// The socket's address: this page's host, its token (or none: the cookie
// then carries it).
export function socketUrl(location) {
  const token = new URLSearchParams(location.search).get('token');
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  return scheme + location.host + '/ws' + (token !== null ? '?token=' + encodeURIComponent(token) : '');
}

// --- The page -------------------------------------------------------------

// The console's least height in lines and the pixels of one, besides the
// status line's: the picture gets what is left.
const CONSOLE_LINES = 6;
const LINE_PX = 17;
const COMMAND_PX = 28;
const ENDED_TEXT = 'the program has ended';

class Screen {
  constructor(doc) {
    this.doc = doc;
    this.box = doc.getElementById('picture-box');
    this.canvas = doc.getElementById('picture');
    this.marks = doc.getElementById('marks');
    this.stage = doc.getElementById('stage');
    this.bar = doc.getElementById('bar');
    this.context = this.canvas.getContext('2d', { alpha: false });
    this.marksContext = this.marks.getContext('2d');
    this.picture = null;
    this.colours = null;
    this.rgba = null;
    this.cross = [];
    this.overlay = null;
    this.fit = null;
  }

  // A frame applied: the picture's colours brought up to date (only the
  // changed rectangles when the palette stayed), then shown.
  update(change) {
    const p = change.picture;
    const fresh = this.picture === null || change.whole || change.paletteChanged || this.colours.length !== p.width * p.height;
    this.picture = p;
    if (fresh) {
      this.colours = pictureColours(p);
      this.rgba = new ImageData(p.width, p.height);
      writeRgba(this.colours, this.rgba.data);
    } else {
      for (const r of change.rects) {
        for (let y = r.y; y < r.y + r.h; ++y) {
          for (let x = r.x; x < r.x + r.w; ++x) {
            const i = y * p.width + x;
            const c = p.palette[p.indices[i] & 0x0f];
            this.colours[i] = c;
            this.rgba.data[4 * i] = c >> 16;
            this.rgba.data[4 * i + 1] = (c >> 8) & 0xff;
            this.rgba.data[4 * i + 2] = c & 0xff;
          }
        }
      }
    }
    this.layout();
    this.canvas.dataset.seq = String(p.seq);
  }

  setMarks(cross, overlay) {
    this.cross = Array.isArray(cross) ? cross : [];
    this.overlay = overlay !== undefined ? overlay : null;
    this.draw();
  }

  // The space the picture has: the window's width, and its height less the
  // status line and a console of a few lines.
  layout() {
    if (this.picture === null) return;
    const view = this.doc.defaultView;
    const ratio = view.devicePixelRatio || 1;
    const spaceWidth = view.innerWidth;
    const spaceHeight = view.innerHeight - this.bar.offsetHeight - CONSOLE_LINES * LINE_PX - COMMAND_PX;
    this.fit = chooseScale(this.picture.width, this.picture.height, spaceWidth, spaceHeight, ratio);
    this.ratio = ratio;
    const backingWidth = this.fit.scale > 0 ? this.picture.width : this.fit.width;
    const backingHeight = this.fit.scale > 0 ? this.picture.height : this.fit.height;
    for (const c of [this.canvas, this.marks]) {
      if (c.width !== backingWidth) c.width = backingWidth;
      if (c.height !== backingHeight) c.height = backingHeight;
      c.style.width = this.fit.width / ratio + 'px';
      c.style.height = this.fit.height / ratio + 'px';
    }
    // Whole device pixels from the left, so that every block falls on them.
    const left = Math.max(0, Math.floor((Math.floor(spaceWidth * ratio) - this.fit.width) / 2));
    this.box.style.left = left / ratio + 'px';
    this.box.style.width = this.fit.width / ratio + 'px';
    this.box.style.height = this.fit.height / ratio + 'px';
    this.stage.style.height = this.fit.height / ratio + 'px';
    this.draw();
  }

  draw() {
    if (this.picture === null || this.fit === null) return;
    const p = this.picture;
    const flips = this.cross.length > 0 || this.overlay !== null ? markOverlay(p.width, p.height, this.cross, this.overlay) : null;
    if (this.fit.scale === 0) {
      // Shrunk: the marks are inverted into the picture first, as the window does.
      let src = this.colours;
      if (flips !== null) {
        src = Uint32Array.from(this.colours);
        for (let i = 0; i < src.length; ++i) if (flips[i]) src[i] ^= 0xffffff;
      }
      const small = shrink(src, p.width, p.height, p.palette[0], this.fit.width, this.fit.height);
      const image = new ImageData(this.fit.width, this.fit.height);
      writeRgba(small, image.data);
      this.context.putImageData(image, 0, 0);
      this.marksContext.clearRect(0, 0, this.marks.width, this.marks.height);
      return;
    }
    this.context.putImageData(this.rgba, 0, 0);
    this.marksContext.clearRect(0, 0, this.marks.width, this.marks.height);
    if (flips === null) return;
    const image = new ImageData(p.width, p.height);
    for (let i = 0; i < flips.length; ++i) {
      if (!flips[i]) continue;
      const c = this.colours[i] ^ 0xffffff;
      image.data[4 * i] = c >> 16;
      image.data[4 * i + 1] = (c >> 8) & 0xff;
      image.data[4 * i + 2] = c & 0xff;
      image.data[4 * i + 3] = 255;
    }
    this.marksContext.putImageData(image, 0, 0);
  }

  // A pointer event's place as a picture pixel.
  point(e) {
    const r = this.canvas.getBoundingClientRect();
    return picturePoint(e.clientX - r.left, e.clientY - r.top, r.width, r.height, this.picture.width, this.picture.height);
  }

  // The picture at 1x as a PNG: exactly its pixels.
  png() {
    if (this.picture === null) return Promise.resolve(null);
    const c = this.doc.createElement('canvas');
    c.width = this.picture.width;
    c.height = this.picture.height;
    c.getContext('2d').putImageData(this.rgba, 0, 0);
    return new Promise((resolve) => c.toBlob(resolve, 'image/png'));
  }
}

// The console: xterm.js when it loaded, plain text otherwise.
class Console {
  constructor(doc, element) {
    this.decoder = new TextDecoder('utf-8');
    this.element = element;
    this.term = null;
    const Terminal = doc.defaultView.Terminal;
    if (typeof Terminal === 'function') {
      try {
        // The DOM renderer: the canvas one gains nothing without a GPU.
        this.term = new Terminal({ convertEol: true, fontSize: 14, fontFamily: 'monospace', scrollback: 5000, rendererType: 'dom' });
        this.term.open(element);
        element.classList.add('terminal-console');
      } catch {
        this.term = null;
        element.textContent = '';
      }
    }
    if (this.term === null) {
      this.plain = new PlainConsole();
      this.pre = doc.createElement('pre');
      this.pre.className = 'plain-console';
      element.appendChild(this.pre);
    }
  }

  write(bytes, afresh) {
    if (afresh) this.decoder = new TextDecoder('utf-8');
    const text = this.decoder.decode(bytes, { stream: true });
    if (this.term !== null) {
      if (afresh) this.term.reset();
      this.term.write(text);
      return;
    }
    if (afresh) this.plain.reset();
    this.pre.textContent = this.plain.feed(text);
    this.element.scrollTop = this.element.scrollHeight;
  }

  // The terminal's rows and columns for the space it has.
  fit() {
    if (this.term === null) return;
    if (this.cell === undefined) this.cell = this.measure();
    const cols = Math.max(20, Math.floor((this.element.clientWidth - 16) / this.cell.width));
    const rows = Math.max(2, Math.floor(this.element.clientHeight / this.cell.height));
    if (cols !== this.term.cols || rows !== this.term.rows) this.term.resize(cols, rows);
  }

  // One character cell of the terminal's font.
  measure() {
    const probe = this.element.ownerDocument.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;font:14px monospace;white-space:pre';
    probe.textContent = 'W'.repeat(20);
    this.element.ownerDocument.body.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    return { width: box.width / 20 || 8, height: box.height || 17 };
  }

  hasSelection() {
    return this.term !== null ? this.term.hasSelection() : this.element.ownerDocument.getSelection().toString() !== '';
  }
}

class Page {
  constructor(doc) {
    this.doc = doc;
    this.view = doc.defaultView;
    this.screen = new Screen(doc);
    this.console = new Console(doc, doc.getElementById('console'));
    this.status = doc.getElementById('status');
    this.command = doc.getElementById('command');
    this.exports = doc.getElementById('exports');
    this.frames = new FrameApplier();
    this.history = new History();
    this.limit = new RateLimit();
    this.socket = null;
    this.ended = false;
    this.statusText = '';
    this.downloads = '';
    this.backoff = 250;
    this.pendingMove = null;
    this.lastMove = null;
    this.pointerOver = false;
    this.keyTimer = 0;
    this.listen();
    this.layout();
    this.connect();
  }

  connect() {
    if (this.ended) return;
    const socket = new WebSocket(socketUrl(this.view.location), 'vel');
    socket.binaryType = 'arraybuffer';
    this.socket = socket;
    socket.onopen = () => {
      this.backoff = 250;
      this.showStatus();
    };
    socket.onmessage = (e) => this.receive(e.data);
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      if (this.ended) return;
      this.showStatus();
      this.view.setTimeout(() => this.connect(), this.backoff);
      this.backoff = Math.min(this.backoff * 2, 8000);
    };
  }

  receive(data) {
    if (typeof data === 'string') {
      this.state(data);
      return;
    }
    const bytes = new Uint8Array(data);
    if (bytes.length === 0) return;
    if (bytes[0] === 0x54 || bytes[0] === 0x52) {
      this.console.write(bytes.subarray(1), bytes[0] === 0x52);
    } else if (bytes[0] === 0x46) {
      this.frames.take(bytes).then((change) => {
        if (change !== null) {
          this.view.clearTimeout(this.keyTimer);
          this.keyTimer = 0;
          const before = this.screen.fit;
          this.screen.update(change);
          if (before === null || before.height !== this.screen.fit.height) this.console.fit();
        } else if (this.keyTimer === 0) {
          // The program sends a whole picture on each connection: a page left
          // without one for long asks for it by connecting again.
          this.keyTimer = this.view.setTimeout(() => this.reconnect(), 3000);
        }
      });
    }
  }

  reconnect() {
    this.keyTimer = 0;
    if (this.socket !== null && !this.ended) this.socket.close();
  }

  state(text) {
    let s;
    try {
      s = JSON.parse(text);
    } catch {
      return;
    }
    if (s === null || typeof s !== 'object') return;
    if (typeof s.status === 'string') this.statusText = s.status;
    this.screen.setMarks(s.cross, s.overlay);
    if (Array.isArray(s.downloads)) this.offer(s.downloads);
    if (s.ended === true) this.end();
    this.showStatus();
  }

  end() {
    if (this.ended) return;
    this.ended = true;
    this.command.disabled = true;
    this.view.clearTimeout(this.keyTimer);
    this.doc.body.classList.add('ended');
  }

  showStatus() {
    let text = this.statusText;
    if (this.ended) text = ENDED_TEXT;
    else if (this.socket === null || this.socket.readyState !== 1) text = text === '' ? 'connecting' : text + ' (connecting)';
    this.status.textContent = text;
  }

  offer(downloads) {
    const key = JSON.stringify(downloads);
    if (key === this.downloads) return;
    this.downloads = key;
    for (const old of this.exports.querySelectorAll('a.download')) old.remove();
    const token = new URLSearchParams(this.view.location.search).get('token');
    for (const d of downloads) {
      if (d === null || typeof d !== 'object' || !Number.isInteger(d.slot) || typeof d.name !== 'string') continue;
      const a = this.doc.createElement('a');
      a.className = 'download';
      a.href = '/download/' + d.slot + (token !== null ? '?token=' + encodeURIComponent(token) : '');
      a.download = d.name;
      a.textContent = downloadLabel(d.name);
      a.title = d.name;
      this.exports.appendChild(a);
    }
  }

  send(message, droppable = false) {
    if (this.ended || this.socket === null || this.socket.readyState !== 1) return false;
    if (byteLength(message) > MESSAGE_MAX) return false;
    if (!this.limit.take() && droppable) return false;
    this.socket.send(message);
    return true;
  }

  flushMove() {
    const m = this.pendingMove;
    this.pendingMove = null;
    if (m === null || (this.lastMove !== null && m[0] === this.lastMove[0] && m[1] === this.lastMove[1])) return;
    if (this.send(`m ${m[0]} ${m[1]}`, true)) this.lastMove = m;
  }

  keyGoesToProgram() {
    const active = this.doc.activeElement;
    if (active === this.screen.box) return true;
    return this.pointerOver && !(active instanceof this.view.HTMLInputElement || active instanceof this.view.HTMLTextAreaElement);
  }

  listen() {
    const box = this.screen.box;
    box.addEventListener('mousemove', (e) => {
      if (this.screen.picture === null) return;
      const first = this.pendingMove === null;
      this.pendingMove = this.screen.point(e);
      if (first) this.view.requestAnimationFrame(() => this.flushMove());
    });
    box.addEventListener('mouseenter', () => (this.pointerOver = true));
    box.addEventListener('mouseleave', () => (this.pointerOver = false));
    box.addEventListener('mousedown', (e) => {
      e.preventDefault();
      box.focus({ preventScroll: true });
      const b = buttonNumber(e.button);
      if (b === 0 || this.screen.picture === null) return;
      const [x, y] = this.screen.point(e);
      if (this.pendingMove !== null) this.flushMove();
      this.send(`p ${b} ${x} ${y} ${modifiers(e)}`);
      this.lastMove = [x, y];
    });
    box.addEventListener('contextmenu', (e) => e.preventDefault());
    box.addEventListener('auxclick', (e) => e.preventDefault());
    this.doc.addEventListener('keydown', (e) => {
      if (e.isComposing || !this.keyGoesToProgram()) return;
      const k = keyCode(e);
      if (k === 0) return;
      e.preventDefault();
      this.send(`k ${k} ${modifiers(e)}`);
    });
    this.command.addEventListener('keydown', (e) => this.commandKey(e));
    this.doc.getElementById('console').addEventListener('mouseup', () => {
      if (!this.console.hasSelection() && !this.command.disabled) this.command.focus();
    });
    this.doc.getElementById('export-png').addEventListener('click', () => this.exportPng());
    this.view.addEventListener('resize', () => this.layout());
    this.watchRatio();
  }

  commandKey(e) {
    if (e.isComposing) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      const line = this.command.value;
      if (byteLength('l ' + line) > MESSAGE_MAX) {
        this.status.textContent = 'the line is too long to send';
        return;
      }
      if (this.send('l ' + line)) {
        this.history.add(line);
        this.command.value = '';
      }
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      const line = this.history.step(e.key === 'ArrowUp' ? -1 : 1, this.command.value);
      if (line !== null) this.command.value = line;
    }
  }

  // A change of the device pixel ratio (a zoom) lays the picture out again.
  watchRatio() {
    const query = this.view.matchMedia(`(resolution: ${this.view.devicePixelRatio}dppx)`);
    query.addEventListener('change', () => {
      this.layout();
      this.watchRatio();
    }, { once: true });
  }

  layout() {
    this.screen.layout();
    this.console.fit();
  }

  async exportPng() {
    const blob = await this.screen.png();
    if (blob === null) return;
    const a = this.doc.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'vel.png';
    this.doc.body.appendChild(a);
    a.click();
    a.remove();
    this.view.setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
}

if (typeof document !== 'undefined') {
  const start = () => {
    window.velPage = new Page(document);
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
}
