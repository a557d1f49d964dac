// The built program's server met as a user and the pages meet it: who gets
// in, several pages at once, a port in use, a page that stops reading, the
// end by a signal or by ESC, and the descriptors many connections leave.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { firstDifference } from '../frames.mjs';
import {
  closeSocket,
  descriptorCount,
  launchBrowser,
  openPage,
  openSocket,
  peakMemory,
  pictureRgba,
  sanitized,
  startProgram,
  stopProgram,
  viewSkip,
  waitForOutput,
  waitForSeq,
  waitForSocket,
  waitForStatus,
} from '../harness.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

const until = async (done, what, timeoutMs = 10000) => {
  const deadline = Date.now() + timeoutMs;
  while (!done()) {
    if (Date.now() > deadline) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
};

const prompts = (s) => s.split('* ').length - 1;

const skip = await viewSkip();

describe('the browser view\'s server', { skip, timeout: 90000 }, () => {
  let browser, dir;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  const inDir = async () => {
    dir = await mkdtemp(join(tmpdir(), 'vel-browser-'));
    return { cwd: dir, env: { VEL_SIZE: '320x240' } };
  };
  const cleanUp = async (run) => {
    if (run) await stopProgram(run);
    await rm(dir, { recursive: true, force: true });
  };

  test('lets in only what holds the token, and the page\'s socket only from the page\'s own origin', async () => {
    const run = await startProgram([], { ...(await inDir()), stdin: 'ope 1\n' });
    try {
      const at = new URL(run.url);
      for (const path of ['/', '/page.js', '/ws', '/download/0', `/?token=${'0'.repeat(32)}`]) {
        const reply = await fetch(new URL(path, at.origin));
        assert.equal(reply.status, 403, path);
        assert.equal(await reply.text(), '', path);
      }
      const page = await fetch(run.url);
      assert.equal(page.status, 200);
      assert.match(await page.text(), /id="picture"/);
      await assert.rejects(openSocket(run, { origin: 'http://elsewhere.example' }), { status: 403 });
      await assert.rejects(openSocket(run, { origin: `https://${at.host}` }), { status: 403 });
      await closeSocket(await openSocket(run));
    } finally {
      await cleanUp(run);
    }
  });

  test('two pages connected before the drawing are sent the same frames and show the same picture', async () => {
    const run = await startProgram([], await inDir());
    try {
      const pages = [];
      for (let i = 0; i < 2; ++i) {
        const frames = [];
        const page = await openPage(browser, run.url, {
          width: 330,
          height: 700,
          beforeLoad: (p) =>
            p.on('websocket', (ws) =>
              ws.on('framereceived', ({ payload }) => {
                if (Buffer.isBuffer(payload) && payload[0] === 0x46) frames.push(payload);
              }),
            ),
        });
        await waitForSocket(page);
        pages.push({ page, frames });
      }
      // A frame for each step: sle holds the next change past a frame's time.
      let draw = 'ope 1\nlwi 3\n';
      for (let i = 1; i <= 6; ++i) draw += `lco ${i}\nlin ${i * 4000},1000 ${32767 - i * 4000},31000\nupd\nsle 1\n`;
      run.child.stdin.end(draw);
      for (const { page } of pages) await waitForStatus(page, 'the program has ended');
      assert.equal((await run.exited).code, 0, run.stderr());
      const [a, b] = pages;
      const seqs = (frames) => frames.map((f) => f.readUInt32LE(2));
      assert.ok(a.frames.length >= 6, `frames: ${seqs(a.frames)}`);
      assert.deepEqual(seqs(b.frames), seqs(a.frames));
      assert.ok(b.frames.every((f, i) => f.equals(a.frames[i])), 'the frames\' bytes differ');
      assert.equal(firstDifference(await pictureRgba(b.page), await pictureRgba(a.page)), null);
      for (const { page } of pages) await page.context().close();
    } finally {
      await cleanUp(run);
    }
  });

  test('a port in use is said and ends the program with status 2 before the session starts', async () => {
    const taken = createServer();
    await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
    const { port } = taken.address();
    try {
      const r = spawnSync(process.env.VEL_BINARY, ['-d', 'browser', '--listen', `127.0.0.1:${port}`], {
        input: 'ope 1\n',
        encoding: 'utf8',
        timeout: 10000,
      });
      assert.equal(r.status, 2, r.stderr);
      assert.equal(r.stderr, `vel: cannot listen on 127.0.0.1:${port}: the port is in use\n`);
      assert.equal(r.stdout, '');
    } finally {
      taken.close();
    }
  });

  test('a page that stops reading holds up neither the drawing nor the program\'s memory, and is closed', async () => {
    const where = await inDir();
    let big = join(ROOT, 'build', 'bench', 'mixed-100k.vel');
    if (!existsSync(big)) {
      big = join(dir, 'mixed-100k.vel');
      const made = spawnSync('python3', [join(ROOT, 'bench', 'generate.py'), '100000', big], { encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
    }
    // The default size, 1024x768, for the frames of a full picture.
    const run = await startProgram([], { cwd: where.cwd, stdin: 'ope 1\nupd\n' });
    let feed;
    try {
      const stuck = await openSocket(run);
      const reading = await openPage(browser, run.url, { width: 1100, height: 1000 });
      await waitForSeq(reading, 1);
      stuck._socket.pause();
      // A sanitizer's build draws the file ten or more times slower.
      const slower = sanitized(run.child.pid) ? 10 : 1;
      const before = prompts(run.stdout());
      const started = Date.now();
      run.child.stdin.write(`loa ${big}\n`);
      await waitForOutput(run, 'stdout', (s) => prompts(s) > before, 5000 * slower);
      const drawn = Date.now() - started;
      // More frames for 10 s, each changing rows across the picture.
      let i = 0;
      feed = setInterval(() => {
        ++i;
        run.child.stdin.write(`lco ${i % 16}\nlin 0,${(i * 300) % 32767} 32767,${32767 - ((i * 300) % 32767)}\nupd\n`);
      }, 100);
      const said = /^vel: a page read nothing for \d+ seconds while it had something to be sent; its connection is closed$/m;
      await waitForOutput(run, 'stderr', (s) => said.test(s), 15000);
      const seqAtClose = await reading.evaluate(() => Number(document.getElementById('picture').dataset.seq));
      await waitForSeq(reading, seqAtClose + 20);
      await until(() => Date.now() - started >= 10000, 'the feeding');
      clearInterval(feed);
      feed = undefined;
      const peak = peakMemory(run.child.pid);
      assert.ok(drawn < 3000 * slower, `the file took ${drawn} ms to draw`);
      assert.equal(run.stderr().match(new RegExp(said.source, 'gm')).length, 1, run.stderr());
      if (!sanitized(run.child.pid)) assert.ok(peak < 96 * 2 ** 20, `peak memory ${peak} bytes`);
      stuck.terminate();
      await reading.context().close();
    } finally {
      if (feed !== undefined) clearInterval(feed);
      await cleanUp(run);
    }
  });

  test('a terminating signal ends the program with 128 + its number, and the page shows the end and keeps its picture', async () => {
    const run = await startProgram([], { ...(await inDir()), stdin: 'ope 1\nfin 1\nfco 2\nbar 4000,4000 20000,20000\nupd\n' });
    try {
      const page = await openPage(browser, run.url, { width: 330, height: 700 });
      await page.waitForFunction(() => window.velPage.screen.picture?.indices.some((i) => i !== 0));
      const shown = await pictureRgba(page);
      run.child.kill('SIGTERM');
      assert.equal((await run.exited).code, 143, run.stderr());
      await waitForStatus(page, 'the program has ended');
      assert.equal(firstDifference(await pictureRgba(page), shown), null);
      await page.context().close();
    } finally {
      await cleanUp(run);
    }
  });

  test('ESC typed over the picture ends a command file, and with it the program', async () => {
    const where = await inDir();
    // 30 s of pauses, a tenth of a second each: ESC is looked for between lines.
    await writeFile(join(dir, 'slow.vel'), `ope 1\nupd\n${'sle 1\n'.repeat(300)}bar 0,0 32767,32767\nupd\n`);
    const run = await startProgram(['slow.vel'], { ...where, closeStdin: true });
    try {
      const page = await openPage(browser, run.url, { width: 330, height: 700 });
      await waitForSeq(page, 1);
      const started = Date.now();
      await page.locator('#picture-box').focus();
      await page.keyboard.press('Escape');
      assert.equal((await run.exited).code, 0, run.stderr());
      assert.ok(Date.now() - started < 10000, 'the pause ran on');
      await waitForStatus(page, 'the program has ended');
      assert.ok(await page.evaluate(() => window.velPage.screen.picture.indices.every((i) => i === 0)), 'the bar was drawn');
      await page.context().close();
    } finally {
      await cleanUp(run);
    }
  });

  test('connections opened and closed leave no descriptor behind', async () => {
    const run = await startProgram([], { ...(await inDir()), stdin: 'ope 1\nupd\n' });
    try {
      const pid = run.child.pid;
      // One first, for what the server makes once; then the count it settles
      // at (a sanitizer's runtime opens and closes files of its own).
      await closeSocket(await openSocket(run));
      const steady = async () => {
        let last = descriptorCount(pid);
        for (let same = 0; same < 5; ) {
          await new Promise((r) => setTimeout(r, 50));
          const now = descriptorCount(pid);
          same = now === last ? same + 1 : 0;
          last = now;
        }
        return last;
      };
      const before = await steady();
      for (let i = 0; i < 200; ++i) await closeSocket(await openSocket(run));
      await until(() => descriptorCount(pid) <= before, `back to ${before} descriptors`, 5000).catch((e) =>
        assert.fail(`${e.message}: ${descriptorCount(pid)} now`),
      );
    } finally {
      await cleanUp(run);
    }
  });
});
