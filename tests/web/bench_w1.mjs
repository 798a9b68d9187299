// On demand (the web_bench target): W1 through the page against the program on one CPU, in
// turns, for the bar of at most 1.2 times with the page cross-origin isolated (its threads on all
// the browser's CPUs), and the page without shared memory (one worker) beside them; then a
// 500 MB dump through the page, and a file too large for the memory a page may have, after
// which the page must still convert.
// The page's time runs from choosing the file to its outputs being offered, in a fresh page
// each round; both give the same bytes, or the benchmark fails.
import {execFileSync, spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, readFileSync, rmSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {sha256} from './dumps.mjs';
import {launchChromium, serveSite} from './harness.mjs';

const env = process.env;
const rounds = 7;
const scratch = path.join(env.DUMP2OBJ_SCRATCH, 'bench');
mkdirSync(scratch, {recursive: true});

function dump(name, vertices) {
  const file = path.join(scratch, name);
  if (!existsSync(file)) {
    execFileSync(env.DUMP2OBJ_GENERATOR, [file, String(vertices), '8', '100']);
  }
  return file;
}

// The last CPU this process may run on, as the kernel lists them ("0-3,8,10-11"): where the
// set given is not 0 to n-1, availableParallelism()-1 may lie outside it.
function ownLastCpu() {
  const status = readFileSync('/proc/self/status', 'utf8');
  const list = status.match(/^Cpus_allowed_list:\s*(\S+)$/m)[1];
  return list.split(',').at(-1).split('-').at(-1);
}

// The program on one CPU of this process's own, as taskset pins it: seconds, and its OBJ's
// digest.
function programRun(file) {
  const cpu = ownLastCpu();
  const start = process.hrtime.bigint();
  const run = spawnSync('taskset', ['-c', cpu, env.DUMP2OBJ_PROGRAM, path.basename(file)],
                        {cwd: path.dirname(file), stdio: ['ignore', 'ignore', 'inherit']});
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (run.status !== 0) throw new Error(`the program failed on ${file}`);
  const obj = path.join(path.dirname(file), `${path.basename(file).replaceAll('.', '_')}.obj`);
  const digest = sha256(readFileSync(obj));
  rmSync(obj);
  rmSync(obj.replace(/obj$/, 'mtl'));
  return {seconds, digest};
}

// A page of the site at origin; without shared, as a browser without service workers, which
// would isolate it.
async function openPage(browser, origin, shared = true) {
  const page = await browser.newPage();
  if (!shared) {
    await page.evaluateOnNewDocument(() => {
      delete Navigator.prototype.serviceWorker;
    });
  }
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(`${origin}/`, {waitUntil: 'load'});
  // The workers start with the page's first file: one small file first, so that their start
  // is not timed, nor the preview's drawing it, whose shaders the page compiles meanwhile, and a
  // second more for the large files' worker and its threads, which start beside it.
  await (await page.$('input[type=file]')).uploadFile(path.join(env.DUMP2OBJ_SOURCE, 'examples',
                                                                  'chair.txt'));
  await waitForRows(page, 1);
  await page.waitForFunction(() => document.getElementById('preview-counts').textContent !== '');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  return {page, errors};
}

// Looked at on each change of the page, so that the time ends as the outputs are offered.
function waitForRows(page, count, timeout = 10 * 60 * 1000) {
  return page.waitForFunction((expected) => {
    const rows = [...document.querySelectorAll('#files li')];
    return rows.length === expected &&
           rows.every((row) => ['done', 'problem'].includes(row.dataset.state));
  }, {timeout, polling: 'mutation'}, count);
}

// The last row's outputs: their digests (the OBJ's alone when digest), and its problems.
function lastRow(page, digest) {
  return page.evaluate(async (withDigest) => {
    const row = [...document.querySelectorAll('#files li')].at(-1);
    let objDigest = null;
    const link = row.querySelector('a[download$=".obj"]');
    if (withDigest && link) {
      const bytes = await (await fetch(link.href)).arrayBuffer();
      objDigest = [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
          .map((byte) => byte.toString(16).padStart(2, '0')).join('');
    }
    return {objDigest, links: row.querySelectorAll('a[download]').length,
            problems: [...row.querySelectorAll('.problem')].map((p) => p.textContent)};
  }, digest);
}

// Seconds from choosing file to its outputs offered, with its OBJ's digest.
async function pageRun(browser, origin, file, shared = true) {
  const {page, errors} = await openPage(browser, origin, shared);
  const input = await page.$('input[type=file]');
  const start = process.hrtime.bigint();
  await input.uploadFile(file);
  await waitForRows(page, 2);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const row = await lastRow(page, true);
  await page.close();
  if (errors.length > 0) throw new Error(errors.join('\n'));
  return {seconds, digest: row.objDigest};
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const server = await serveSite(env.DUMP2OBJ_SITE, {isolating: true});
const unisolated = await serveSite(env.DUMP2OBJ_SITE);
const browser = await launchChromium();
let failed = false;
try {
  const w1 = dump('w1.txt', 2000000);
  const sides = {
    'the program on one CPU': () => programRun(w1),
    'the page, all workers': () => pageRun(browser, server.origin, w1),
    'the page, one worker': () => pageRun(browser, unisolated.origin, w1, false),
  };
  const names = Object.keys(sides);
  const times = Object.fromEntries(names.map((name) => [name, []]));
  const digests = new Set();
  for (let round = 0; round < rounds; ++round) {
    // Each round starts with the next side, so that a change in the machine's load falls on all.
    for (let turn = 0; turn < names.length; ++turn) {
      const name = names[(round + turn) % names.length];
      const run = await sides[name]();
      times[name].push(run.seconds);
      digests.add(run.digest);
    }
  }
  const same = digests.size === 1;
  const medians = Object.fromEntries(names.map((name) => [name, median(times[name])]));
  console.log(`W1 (100 MB), ${rounds} rounds in turns, on a machine of ${os.availableParallelism()} CPUs` +
              ` (the program pinned to CPU ${ownLastCpu()}):`);
  for (const name of names) {
    console.log(`  ${name.padEnd(24)} median ${medians[name].toFixed(3)} s` +
                ` (${times[name].map((t) => t.toFixed(3)).join(' ')})`);
  }
  const program = medians[names[0]];
  const ratio = medians[names[1]] / program;
  console.log(`  all workers / program: ${ratio.toFixed(2)}, bar 1.2 ${ratio <= 1.2 ? 'met' : 'missed'};` +
              ` one worker / program: ${(medians[names[2]] / program).toFixed(2)};` +
              ` same OBJ bytes: ${same ? 'yes' : 'NO'}`);
  failed ||= !same || ratio > 1.2;

  const large = dump('d500.txt', 10000000);
  const largeProgram = programRun(large);
  const largePage = await pageRun(browser, server.origin, large);
  const sameLarge = largePage.digest === largeProgram.digest;
  console.log(`A ${(readFileSync(large).length / 1e6).toFixed(0)} MB dump: the page ` +
              `${largePage.seconds.toFixed(2)} s, the program on one CPU ` +
              `${largeProgram.seconds.toFixed(2)} s; same OBJ bytes: ${sameLarge ? 'yes' : 'NO'}`);
  failed ||= !sameLarge;

  // Beyond what a page's memory holds: 300 million entries of five zeros, 3 GB made in the
  // page from one repeated piece (so nothing is written to disk), given through the input.
  const {page: tooLarge, errors} = await openPage(browser, server.origin);
  const start = process.hrtime.bigint();
  await tooLarge.evaluate(() => {
    const piece = new Blob(['0 0 0 0 0 '.repeat(100000)]);
    const file = new File([new Blob(['Huge 300000000 ']), ...Array(3000).fill(piece)], 'huge.txt');
    const transfer = new DataTransfer();
    transfer.items.add(file);
    const input = document.querySelector('input[type=file]');
    input.files = transfer.files;
    input.dispatchEvent(new Event('change'));
  });
  await waitForRows(tooLarge, 2);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const told = await lastRow(tooLarge, false);
  // And the page goes on: the next file converts.
  await (await tooLarge.$('input[type=file]')).uploadFile(path.join(env.DUMP2OBJ_SOURCE,
                                                                      'examples', 'car.txt'));
  await waitForRows(tooLarge, 3);
  const after = await lastRow(tooLarge, false);
  const clear = told.links === 0 && told.problems[0] === 'huge.txt: out of memory';
  const goesOn = after.links === 2 && after.problems.length === 0 && errors.length === 0;
  console.log(`A 3 GB dump of 300 million entries: told after ${seconds.toFixed(1)} s: ` +
              `${JSON.stringify(told.problems)}; the next file converts: ${goesOn ? 'yes' : 'NO'}`);
  failed ||= !clear || !goesOn;
} finally {
  await browser.close();
  await server.close();
  await unisolated.close();
}
process.exit(failed ? 1 : 0);
