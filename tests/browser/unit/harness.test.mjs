// The harness's reading of a program's first words, on stand-ins for it.
import assert from 'node:assert/strict';
import { chmod, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startProgram, stopProgram } from '../harness.mjs';

let dir;
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'vel-harness-'));
});
after(async () => {
  await rm(dir, { recursive: true, force: true });
});

async function program(name, script) {
  const path = join(dir, name);
  await writeFile(path, `#!/bin/sh\n${script}\n`);
  await chmod(path, 0o755);
  return path;
}

test('finds where the view is, with the arguments and standard input the program was given', async () => {
  const binary = await program('view', 'echo "$@" >&2; echo "vel: view at http://127.0.0.1:4567/?token=ab12" >&2; cat');
  const run = await startProgram(['draw.vel'], { binary, stdin: 'typed\n', closeStdin: true });
  assert.equal(run.url, 'http://127.0.0.1:4567/?token=ab12');
  assert.equal((await run.exited).code, 0);
  assert.match(run.stderr(), /^-d browser draw\.vel\n/);
  assert.equal(run.stdout(), 'typed\n');
});

test('tells a program without a browser view from one that fails before it says where', async () => {
  const none = await program('none', 'echo "vel: no browser view: this build has no browser module; carrying on without a display" >&2; exec sleep 30');
  const run = await startProgram([], { binary: none });
  assert.match(run.noView, /^vel: no browser view: this build/);
  assert.equal((await stopProgram(run)).signal, 'SIGTERM');
  const fails = await program('fails', 'echo "vel: cannot listen" >&2; exit 2');
  await assert.rejects(startProgram([], { binary: fails }), /ended before a view line; it said: vel: cannot listen/);
});
