// Measures one running server of this folder and prints its figures as one
// line of JSON: node client.js PORT PID
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const WebSocket = require('ws');

const [port, pid] = process.argv.slice(2).map(Number);
const delta = fs.readFileSync(path.join(__dirname, 'fixtures', 'delta.bin'));
const key = fs.readFileSync(path.join(__dirname, 'fixtures', 'key.bin'));
const ROUNDS = 1000;
const WARMUP = 100;
const EVENTS = 1000;
const EVENT_RUNS = 21;

function connect(origin = `http://127.0.0.1:${port}`) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/ws?token=bench`, 'vel', {origin, perMessageDeflate: false});
    ws.binaryType = 'nodebuffer';
    ws.once('open', () => resolve(ws));
    ws.once('unexpected-response', (request, response) => reject(new Error(`refused: ${response.statusCode}`)));
    ws.once('error', reject);
  });
}

function next(ws) {
  return new Promise((resolve) => ws.once('message', (data) => resolve(data)));
}

// The frame that answers "frame N", checked byte for byte.
async function frame(ws, bytes, others = []) {
  const all = [ws, ...others].map(next);
  ws.send(`frame ${bytes.length}`);
  const got = await Promise.all(all);
  for (const data of got) {
    if (!data.equals(bytes)) throw new Error(`a frame of ${data.length} bytes, not the ${bytes.length} published`);
  }
}

function memory() {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
  return {rss_kib: kib('VmRSS'), hwm_kib: kib('VmHWM')};
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

// Median and p90 in microseconds of ROUNDS publish requests answered.
async function roundTrips(ws, bytes) {
  const times = [];
  for (let i = 0; i < WARMUP + ROUNDS; ++i) {
    const start = process.hrtime.bigint();
    const answer = next(ws);
    ws.send(`frame ${bytes.length}`);
    const data = await answer;
    const us = Number(process.hrtime.bigint() - start) / 1000;
    if (data.length !== bytes.length || (i % 100 === 0 && !data.equals(bytes))) throw new Error('a wrong frame');
    if (i >= WARMUP) times.push(us);
  }
  times.sort((a, b) => a - b);
  return {median_us: quantile(times, 0.5), p90_us: quantile(times, 0.9)};
}

// EVENTS key presses sent back to back, then a publish request that the
// program's thread reads after all of them: messages a second, median of runs.
async function events(ws) {
  const rates = [];
  for (let run = 0; run < EVENT_RUNS; ++run) {
    const start = process.hrtime.bigint();
    const answer = next(ws);
    for (let i = 0; i < EVENTS; ++i) ws.send('k 97 0');
    ws.send(`frame ${delta.length}`);
    await answer;
    rates.push(EVENTS / (Number(process.hrtime.bigint() - start) / 1e9));
  }
  rates.sort((a, b) => a - b);
  return quantile(rates, 0.5);
}

// What a request without the token and an upgrade from another origin get.
async function refusals() {
  const plain = await new Promise((resolve, reject) => {
    http.get(`http://127.0.0.1:${port}/`, (response) => {
      let length = 0;
      response.on('data', (chunk) => (length += chunk.length));
      response.on('end', () => resolve(`${response.statusCode}, ${length} bytes`));
    }).on('error', reject);
  });
  const origin = await connect('http://example.invalid').then(
      (ws) => (ws.close(), 'let in'), (error) => error.message.replace('refused: ', ''));
  return {plain, origin};
}

async function main() {
  const first = await connect();
  await frame(first, key);
  const one = memory();
  const others = await Promise.all(Array.from({length: 19}, () => connect()));
  await frame(first, key, others);
  const twenty = memory();
  for (const ws of others) ws.close();

  const small = await roundTrips(first, delta);
  const full = await roundTrips(first, key);
  const eventRate = await events(first);
  const refused = await refusals();
  first.close();
  console.log(JSON.stringify({
    delta_bytes: delta.length, key_bytes: key.length, delta: small, key: full, events_per_s: eventRate,
    memory_1: one, memory_20: twenty, refused,
  }));
}

main().catch((error) => {
  console.error(`client: ${error.message}`);
  process.exit(1);
});
