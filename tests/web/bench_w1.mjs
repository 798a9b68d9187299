// On demand (the web_bench target): W1 through the page against the program on one CPU, in
// turns, for the bar of at most 3 times (goal 1.5); then a 500 MB dump through the page, and a
// file too large for the memory a page may have, after which the page must still convert.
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

async function openPage(browser, origin) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(`${origin}/`, {waitUntil: 'load'});
  // The workers start with the page's first file: one small file first, so that their start
  // is not timed.
  await (await page.$('input[type=file]')).uploadFile(path.join(env.DUMP2OBJ_SOURCE, 'examples',
                                                                  'chair.txt'));
  await waitForRows(page, 1);
  return {page, errors};
}

function waitForRows(page, count, timeout = 10 * 60 * 1000) {
  return page.waitForFunction((expected) => {
    const rows = [...document.querySelectorAll('#files li')];
    return rows.length === expected &&
           rows.every((row) => ['done', 'problem'].includes(row.dataset.state));
  }, {timeout, polling: 20}, count);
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
async function pageRun(browser, origin, file) {
  const {page, errors} = await openPage(browser, origin);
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

const server = await serveSite(env.DUMP2OBJ_SITE);
const browser = await launchChromium();
let failed = false;
try {
  const w1 = dump('w1.txt', 2000000);
  const program = [];
  const page = [];
  for (let round = 0; round < rounds; ++round) {
    // Turns start with each side in turn, so that a change in the machine's load falls on both.
    const runs = round % 2 === 0 ? ['program', 'page'] : ['page', 'program'];
    for (const side of runs) {
      const run = side === 'program' ? programRun(w1) : await pageRun(browser, server.origin, w1);
      (side === 'program' ? program : page).push(run);
    }
  }
  const same = page.every((run) => run.digest === program[0].digest);
  const ratio = median(page.map((run) => run.seconds)) / median(program.map((run) => run.seconds));
  console.log(`W1 (100 MB), ${rounds} rounds in turns, on a machine of ${os.availableParallelism()} CPUs:`);
  console.log(`  the program on one CPU: median ${median(program.map((r) => r.seconds)).toFixed(3)} s` +
              ` (${program.map((r) => r.seconds.toFixed(3)).join(' ')})`);
  console.log(`  the page in Chromium:   median ${median(page.map((r) => r.seconds)).toFixed(3)} s` +
              ` (${page.map((r) => r.seconds.toFixed(3)).join(' ')})`);
  console.log(`  page / program: ${ratio.toFixed(2)}, bar 3.0 ${ratio <= 3 ? 'met' : 'missed'}, ` +
              `goal 1.5 ${ratio <= 1.5 ? 'met' : 'missed'}; same OBJ bytes: ${same ? 'yes' : 'NO'}`);
  failed ||= !same || ratio > 3;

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
}
process.exit(failed ? 1 : 0);
