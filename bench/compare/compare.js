#!/usr/bin/env node
// Side-by-side timing of the vorx runtime and onnxruntime on det, rec and cls: the same input
// shapes, thread counts and fixed-seed inputs. Every round runs every case once per engine, one
// process at a time, alternating which engine goes first, so that a slow stretch of a noisy
// machine hits both engines alike. Prints a Markdown table of the median of the round medians
// and the ratio vorx / onnxruntime (below 1: vorx is faster).
//
// usage: node compare.js --vorx=BIN --ort=DIR [--rounds=5] [--runs=10] [--threads=1,4]
//                        [--only=det|rec|cls|model:NxCxHxW,...] [--models=DIR]
'use strict';
const { execFileSync, spawnSync } = require('child_process');
const os = require('os');
const path = require('path');

const CASES = [
  ['det', '1x3x736x736'],
  ['det', '1x3x960x640'],
  ['rec', '1x3x48x320'],
  ['rec', '6x3x48x320'],
  ['cls', '1x3x48x192'],
];

function fail(message) {
  console.error(`compare: ${message}`);
  process.exit(2);
}

function parseArgs(argv) {
  const opt = { vorx: null, ort: null, rounds: 5, runs: 10, threads: [1, 4], only: null, models: null };
  for (const a of argv) {
    const [key, value] = a.startsWith('--') && a.includes('=') ? [a.slice(2, a.indexOf('=')), a.slice(a.indexOf('=') + 1)] : [a, null];
    const count = (min) => {
      if (!/^[0-9]{1,4}$/.test(value) || Number(value) < min) fail(`--${key} needs a whole number of at least ${min}, got "${value}"`);
      return Number(value);
    };
    if (key === 'vorx') opt.vorx = path.resolve(value);
    else if (key === 'ort') opt.ort = path.resolve(value);
    else if (key === 'models') opt.models = path.resolve(value);
    else if (key === 'rounds') opt.rounds = count(1);
    else if (key === 'runs') opt.runs = count(10);
    else if (key === 'threads') opt.threads = value.split(',').map((t) => { if (!/^[1-9][0-9]?$/.test(t)) fail(`bad thread count "${t}"`); return Number(t); });
    else if (key === 'only') opt.only = value.split(',').filter(Boolean);
    else fail(`unknown argument "${a}"`);
  }
  if (!opt.vorx || !opt.ort) fail('needs --vorx=BIN and --ort=DIR');
  return opt;
}

// "<engine> <model> <shape> threads=<n> median_ms=<x> min_ms=<y>" to the median in ms.
function runOne(command, args, cwd, engine) {
  const r = spawnSync(command, args, { cwd, encoding: 'utf8' });
  const line = (r.stdout || '').split('\n').find((l) => l.startsWith(`${engine} `));
  const m = line && /median_ms=([0-9.]+)/.exec(line);
  if (r.status !== 0 || !m) {
    fail(`${command} ${args.join(' ')} failed (status ${r.status}):\n${r.stdout || ''}${r.stderr || ''}`);
  }
  return Number(m[1]);
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

function machine() {
  let model = os.cpus()[0] ? os.cpus()[0].model : 'unknown';
  try {
    const line = execFileSync('lscpu', { encoding: 'utf8' }).split('\n').find((l) => l.startsWith('Model name:'));
    if (line) model = line.slice('Model name:'.length).trim();
  } catch (_) { /* lscpu missing: keep Node's name */ }
  return `${model}, ${os.cpus().length} CPUs`;
}

function main() {
  const opt = parseArgs(process.argv.slice(2));
  const cases = CASES.filter(([m, s]) => !opt.only || opt.only.some((o) => o === m || o === `${m}:${s}`));
  if (cases.length === 0) fail('--only matched no case');
  const key = (c, t) => `${c[0]} ${c[1]} ${t}`;
  const times = new Map();  // key -> { vorx: [round medians], ort: [...] }
  for (const c of cases) for (const t of opt.threads) times.set(key(c, t), { vorx: [], ort: [] });

  const started = Date.now();
  for (let round = 0; round < opt.rounds; ++round) {
    let flip = round % 2;
    for (const t of opt.threads) {
      for (const c of cases) {
        const [model, shape] = c;
        const vorxArgs = [model, shape, String(t), String(opt.runs)].concat(opt.models ? [opt.models] : []);
        const ortArgs = ['ort_bench.js', String(t), String(opt.runs), `--only=${model}:${shape}`];
        const entry = times.get(key(c, t));
        const runs = [
          () => entry.vorx.push(runOne(opt.vorx, vorxArgs, undefined, 'vorx')),
          () => entry.ort.push(runOne(process.execPath, ortArgs, opt.ort, 'ort')),
        ];
        if (flip) runs.reverse();
        flip ^= 1;
        for (const run of runs) run();
      }
    }
    console.error(`compare: round ${round + 1}/${opt.rounds} done (${((Date.now() - started) / 1000).toFixed(0)} s)`);
  }

  console.log(`Machine: ${machine()}. ${opt.rounds} interleaved rounds; per round and engine, the median of ${opt.runs} runs after 3 warm-ups.`);
  console.log('Times are the median of the round medians, in ms; the ratio\'s range over the rounds in brackets.');
  console.log('');
  console.log('| model | input | threads | vorx ms | onnxruntime ms | vorx / onnxruntime |');
  console.log('|---|---|---|---|---|---|');
  for (const t of opt.threads) {
    for (const c of cases) {
      const e = times.get(key(c, t));
      const v = median(e.vorx);
      const o = median(e.ort);
      const ratios = e.vorx.map((x, i) => x / e.ort[i]);
      const range = `${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}`;
      console.log(`| ${c[0]} | ${c[1]} | ${t} | ${v.toFixed(2)} | ${o.toFixed(2)} | **${(v / o).toFixed(2)}** (${range}) |`);
    }
  }
}

main();
